// The intro dialog (once per run) and the racing-name prompt (once per installation), as they
// open over the garage, and the names a player may type.
#include <gtest/gtest.h>

#include <fstream>

#include "app/MenuKeys.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "profile/GameSettings.h"
#include "profile/NamePromptUI.h"
#include "profile/PersonalBests.h"
#include "tests/frontend/FrontendFixture.h"

namespace km::test {
namespace {

class Dialogs : public FrontendWorld {
 protected:
  // The question on usage data is answered first unless the test is about it.
  void OpenGarage(bool usageAnswered = true) {
    if (usageAnswered && GameSettings::Analytics() == AnalyticsConsent::Unasked)
      GameSettings::SetAnalytics(AnalyticsConsent::No);
    ASSERT_TRUE(world->LoadSceneNow("Garage"));
    Frame();
  }
  IntroDialogUI* Intro() const { return world->FindFirst<IntroDialogUI>(true); }
  NamePromptUI* Prompt() const { return world->FindFirst<NamePromptUI>(true); }
  // Closes the intro as a player does and waits for it to go.
  void CloseIntro() {
    Simulate(0.6);
    ASSERT_TRUE(Tap("GoButton"));
    Simulate(0.4);
    ASSERT_EQ(Intro(), nullptr);
  }
};

TEST_F(Dialogs, TheIntroThenTheQuestionOnUsageDataThenThePrompt) {
  OpenGarage(false);
  ASSERT_NE(Intro(), nullptr);
  EXPECT_EQ(Prompt(), nullptr);  // not before the intro is gone
  // Touches behind the dim layer do nothing while the dialog is up.
  ASSERT_TRUE(Tap("Btn_Start"));
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "Garage");
  CloseIntro();
  Frame();
  ASSERT_NE(Find("AnalyticsConsentCanvas"), nullptr);
  EXPECT_EQ(Find("NamePromptCanvas"), nullptr);
  ASSERT_TRUE(Tap("Btn_Start"));  // the garage still waits
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "Garage");
  ASSERT_TRUE(Tap("Btn_ConsentYes"));
  Frame();
  EXPECT_EQ(Find("AnalyticsConsentCanvas"), nullptr);
  EXPECT_NE(Find("NamePromptCanvas"), nullptr);
  Prefs::Reload();  // as the next run reads the store
  EXPECT_EQ(GameSettings::Analytics(), AnalyticsConsent::Yes);

  // Back in the garage later in the same run: no intro, no question, the prompt (still
  // unanswered) at once.
  ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
  OpenGarage(false);
  Frame();
  EXPECT_EQ(Find("IntroDialogCanvas"), nullptr);
  EXPECT_EQ(Find("AnalyticsConsentCanvas"), nullptr);
  EXPECT_NE(Find("NamePromptCanvas"), nullptr);
}

TEST_F(Dialogs, TheIntroFadesInFasterThanItSlidesAndGoClosesOnce) {
  OpenGarage();
  IntroDialogUI* intro = Intro();
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->panelRt->anchoredPosition.y, intro->panelHome.y - 110 * (1 - IntroDialogUI::EaseOut(1 / 60.0f / 0.5f)));
  Simulate(0.32);
  EXPECT_EQ(intro->rootCg->alpha, 1.0f);                           // opaque after 0.3 s...
  EXPECT_LT(intro->panelRt->anchoredPosition.y, intro->panelHome.y);  // ...while the panel still slides
  Simulate(0.2);
  EXPECT_EQ(intro->panelRt->anchoredPosition, intro->panelHome);
  EXPECT_EQ(intro->charRt->anchoredPosition, intro->charHome);

  LogCapture log;
  intro->OnClose();
  intro->OnClose();  // a second press while closing is ignored
  Simulate(0.2);
  EXPECT_GT(intro->rootCg->alpha, 0.0f);
  EXPECT_LT(intro->rootCg->alpha, 1.0f);
  Simulate(0.2);
  EXPECT_EQ(Intro(), nullptr);
  EXPECT_EQ(Find("IntroDialogCanvas"), nullptr);
  EXPECT_EQ(world->FindAll<NamePromptUI>(true).size(), 1u);
  // Ensure twice in one scene makes one prompt.
  NamePromptUI::Ensure();
  NamePromptUI::Ensure();
  EXPECT_EQ(world->FindAll<NamePromptUI>(true).size(), 1u);
}

TEST_F(Dialogs, ThePromptIsAnsweredOncePerInstallationBySavingOrSkipping) {
  const struct { const char* how; bool save; const char* typed; bool named; } cases[] = {
      {"saved", true, "Budi", true}, {"saved empty", true, "", false}, {"skipped", false, "", false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.how);
    Prefs::DeleteAll();
    IntroDialogUI::shownThisSession = true;
    OpenGarage();
    Frame();
    ASSERT_NE(Find("NamePromptCanvas"), nullptr);
    if (c.save) {
      ASSERT_TRUE(Tap("Input"));
      FrameFeeding([&] { Input::AddText(c.typed); });
      ASSERT_TRUE(Tap("SaveButton"));
    } else {
      ASSERT_TRUE(Tap("CloseButton"));
    }
    Frame();
    EXPECT_EQ(Find("NamePromptCanvas"), nullptr);
    Prefs::Reload();  // as the next run reads the store
    EXPECT_TRUE(PlayerProfile::HasPrompted());
    EXPECT_EQ(PlayerProfile::IsNamed(), c.named);
    EXPECT_EQ(PlayerProfile::RaceDisplayName(), c.named ? c.typed : "You");
    // Answered: a later garage visit shows no prompt.
    OpenGarage();
    Frame();
    EXPECT_EQ(Find("NamePromptCanvas"), nullptr);
  }
}

TEST_F(Dialogs, ADamagedStoreAsksAgainAndKeepsTheDamagedFileAside) {
  PlayerProfile::SaveName("Sari");
  std::ofstream(Paths::DataDir() / "prefs.json", std::ios::trunc) << "\x01\x02 not json";
  Prefs::Reload();
  IntroDialogUI::shownThisSession = true;
  OpenGarage();
  Frame();
  EXPECT_NE(Find("NamePromptCanvas"), nullptr);  // nothing readable says it was answered
  bool keptAside = false;
  for (auto& entry : std::filesystem::directory_iterator(Paths::DataDir()))
    keptAside |= entry.path().filename().string().rfind("prefs.json.damaged", 0) == 0;
  EXPECT_TRUE(keptAside);
}

TEST_F(Dialogs, TheNameFieldHasTheFocusAndTakesABurstOfKeysWholeAndInOrder) {
  IntroDialogUI::shownThisSession = true;
  OpenGarage();
  Frame();
  NamePromptUI* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  UiInputField* field = prompt->input.Get();
  EXPECT_TRUE(field->IsFocused());  // no tap first
  EXPECT_EQ(UiEventDispatcher::Current()->Selected(), &field->GetNode());
  FrameFeeding([] { Input::AddText("Budi Speed"); });
  // Typed faster than the frames: two Backspaces and a letter between two frames, then a held
  // Backspace repeating twice and more letters, all within one frame each.
  FrameFeeding([] {
    for (int i = 0; i < 2; ++i) {
      Input::SetKey(Key::Backspace, true);
      Input::SetKey(Key::Backspace, false);
    }
    Input::AddText("X");
  });
  EXPECT_EQ(field->Text(), "Budi SpeX");
  FrameFeeding([] {
    Input::SetKey(Key::Backspace, true);
    Input::RepeatKey(Key::Backspace);
    Input::RepeatKey(Key::Backspace);
    Input::SetKey(Key::Backspace, false);
    Input::AddText("ed");
    Input::SetKey(Key::Home, true);
    Input::AddText("A");
  });
  EXPECT_EQ(field->Text(), "ABudi Sed");
  // The last letters and Enter in one frame: Enter presses SAVE before the field's own tick.
  FrameFeeding([&] {
    Input::SetKey(Key::End, true);
    Input::AddText("!");
    Input::SetKey(Key::Enter, true);
    app::HandleMenuKeys(*world);
  });
  EXPECT_EQ(Prompt(), nullptr);
  EXPECT_EQ(PlayerProfile::Name(), "ABudi Sed!");
}

TEST_F(Dialogs, TypedNamesAreDataShownLiterallyAndStoredClean) {
  const struct { const char* typed; const char* field; const char* stored; } cases[] = {
      {"<b>Bos</b>", "<b>Bos</b>", "<b>Bos<b>"},        // markup is text; "/" is not kept online
      {"Ri\x01" "da\x1b", "Rida", "Rida"},               // control characters never reach the field
      {"Kilat\xF0\x9F\x8F\x8D", "Kilat\xF0\x9F\x8F\x8D", "Kilat\xF0\x9F\x8F\x8D"},  // an emoji stays whole
      {"Abcdefghijkl", "Abcdefghij", "Abcdefghij"},      // 10 characters at most
      {"     ", "     ", ""},                            // only blanks: no name
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.typed);
    Prefs::DeleteAll();
    IntroDialogUI::shownThisSession = true;
    OpenGarage();
    Frame();
    ASSERT_TRUE(Tap("Input"));
    FrameFeeding([&] { Input::AddText(c.typed); });
    NamePromptUI* prompt = Prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->input->Text(), c.field);
    UiText* shown = prompt->input->textComponent.Get();
    EXPECT_FALSE(shown->richText);
    EXPECT_EQ(shown->text, c.field);
    ASSERT_TRUE(Tap("SaveButton"));
    EXPECT_EQ(PlayerProfile::Name(), c.stored);
    EXPECT_EQ(PlayerProfile::IsNamed(), std::string(c.stored).size() > 0);
  }
}

TEST_F(Dialogs, ANameOthersMayNotSeeIsNotSavedAndThePromptSaysWhyInThePlayersLanguage) {
  const std::string both = std::string(NamePromptUI::ID_REFUSED) + "  \u00B7  " + NamePromptUI::EN_REFUSED;
  const struct { const char* typed; TextLanguage language; std::string line; } cases[] = {
      {"Cassandra", TextLanguage::Both, ""},  // the letters of a word inside an ordinary name
      {"Asuka", TextLanguage::English, ""},
      {"k0nt0l", TextLanguage::English, NamePromptUI::EN_REFUSED},
      {"  @njing ", TextLanguage::Indonesian, NamePromptUI::ID_REFUSED},
      {"f u c k", TextLanguage::Both, both},
      {"Sh1t.#", TextLanguage::English, NamePromptUI::EN_REFUSED},  // as the profile would clean it
      {"BABI", TextLanguage::Indonesian, NamePromptUI::ID_REFUSED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Prefs::DeleteAll();
    GameSettings::SetLanguage(c.language);
    IntroDialogUI::shownThisSession = true;
    OpenGarage();
    Frame();
    ASSERT_TRUE(Tap("Input"));
    FrameFeeding([&] { Input::AddText(c.typed); });
    LogCapture log;
    ASSERT_TRUE(Tap("SaveButton"));
    Frame();
    if (c.line.empty()) {
      EXPECT_EQ(Find("NamePromptCanvas"), nullptr);
      EXPECT_EQ(PlayerProfile::Name(), c.typed);
      continue;
    }
    ASSERT_NE(Prompt(), nullptr) << "a refused name leaves the prompt open";
    EXPECT_FALSE(PlayerProfile::HasPrompted());
    EXPECT_EQ(PlayerProfile::Name(), "");
    EXPECT_TRUE(log.Contains("[NamePrompt] a racing name was not saved"));
    bool said = false;
    for (UiText* t : world->FindAll<UiText>()) said |= t->text == c.line;
    EXPECT_TRUE(said);
  }
  // After a refusal another name is taken as usual.
  Prompt()->input->SetText("Rossa");
  ASSERT_TRUE(Tap("SaveButton"));
  Frame();
  EXPECT_EQ(Find("NamePromptCanvas"), nullptr);
  EXPECT_EQ(PlayerProfile::Name(), "Rossa");
}

TEST_F(Dialogs, ANameSavedBeforeNamesWereCheckedIsAskedForAgainAtTheNextGarageVisit) {
  const struct { const char* how; TextLanguage language; std::string line; const char* typed; bool save; } cases[] = {
      {"renamed", TextLanguage::English, NamePromptUI::EN_REFUSED, "Rossa", true},
      {"refused again, then renamed", TextLanguage::Indonesian, NamePromptUI::ID_REFUSED, "k0nt0l", true},
      {"closed", TextLanguage::English, NamePromptUI::EN_REFUSED, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Prefs::DeleteAll();
    GameSettings::SetLanguage(c.language);
    Prefs::SetString(PlayerProfile::K_NAME, "k0nt0l");
    Prefs::SetInt(PlayerProfile::K_NAMED, 1);
    Prefs::SetInt(PlayerProfile::K_PROMPTED, 1);
    PlayerProfile::RecordRace();
    PersonalBests::Submit(2, 100.0f, 30.0f);
    IntroDialogUI::shownThisSession = true;
    OpenGarage();
    Frame();
    ASSERT_NE(Find("NamePromptCanvas"), nullptr) << "answered long ago, but with a name others may not see";
    bool said = false;
    for (UiText* t : world->FindAll<UiText>()) said |= t->text == c.line;
    EXPECT_TRUE(said) << "the reason is there before anything is typed";
    if (c.save) {
      ASSERT_TRUE(Tap("Input"));
      FrameFeeding([&] { Input::AddText(c.typed); });
      ASSERT_TRUE(Tap("SaveButton"));
      Frame();
      if (Prompt()) {  // the same name again is refused again, and another is taken
        EXPECT_EQ(PlayerProfile::Name(), "k0nt0l");
        Prompt()->input->SetText("Rossa");
        ASSERT_TRUE(Tap("SaveButton"));
        Frame();
      }
    } else {
      ASSERT_TRUE(Tap("CloseButton"));
      Frame();
    }
    EXPECT_EQ(Find("NamePromptCanvas"), nullptr);
    Prefs::Reload();  // as the next run reads the store
    EXPECT_EQ(PlayerProfile::Name(), c.save ? "Rossa" : "");
    EXPECT_EQ(PlayerProfile::HasPublicName(), c.save);
    EXPECT_FALSE(PlayerProfile::NameRefused());
    EXPECT_EQ(PlayerProfile::RaceCount(), 1);
    EXPECT_FLOAT_EQ(PersonalBests::For(2).bestLap, 30.0f);
    OpenGarage();
    Frame();
    EXPECT_EQ(Find("NamePromptCanvas"), nullptr) << "answered for good";
  }
}

}  // namespace
}  // namespace km::test
