// Menus by keys and pads: the arrows move a visible focus to the spatial neighbour, wrap at the
// ends of a column or row, Enter presses what has the focus, and a dialog keeps the keys to itself.
#include <gtest/gtest.h>

#include "app/MenuKeys.h"
#include "frontend/GarageManager.h"
#include "frontend/SettingsPanel.h"
#include "profile/GameProgress.h"
#include "profile/GameSettings.h"
#include "profile/PlayerProfile.h"
#include "tests/frontend/FrontendFixture.h"

namespace km::test {
namespace {

class MenuFocus : public FrontendWorld {
 protected:
  // One key press as the hosts deliver it: down on one frame, up on the next. Returns the name
  // of what has the focus afterwards ("nothing" when none).
  std::string Press(Key key) {
    FrameFeeding([&] {
      Input::SetKey(key, true);
      app::HandleMenuKeys(*world);
    });
    FrameFeeding([&] { Input::SetKey(key, false); });
    return FocusName();
  }
  // A key held down for `seconds`, the menus reading it every frame.
  void Hold(Key key, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i)
      FrameFeeding([&] {
        if (i == 0) Input::SetKey(key, true);
        app::HandleMenuKeys(*world);
      });
    FrameFeeding([&] { Input::SetKey(key, false); });
  }
  std::string FocusName() const {
    UiFocus* focus = UiFocus::Find(*world);
    UiSelectable* s = focus ? focus->Focused() : nullptr;
    return s ? s->GetNode().Name() : "nothing";
  }
  // The ring is drawn around the focused control.
  void ExpectRingAround(const std::string& name) {
    UiFocus* focus = UiFocus::Find(*world);
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(focus->RingShown());
    UiBox ring = focus->Ring()->ScreenBox(), control = Get<UiRect>(name)->ScreenBox();
    EXPECT_LT(ring.min.x, control.min.x);
    EXPECT_LT(ring.min.y, control.min.y);
    EXPECT_GT(ring.max.x, control.max.x);
    EXPECT_GT(ring.max.y, control.max.y);
  }
};

TEST_F(MenuFocus, GarageArrowsWalkThePanelAndEnterPressesTheFocusedButton) {
  OpenAnsweredGarage();
  // The first arrow only shows the focus, on the screen's main button.
  EXPECT_EQ(Press(Key::Down), "Btn_Start");
  ExpectRingAround("Btn_Start");
  // Up the column: rows in order, then the motor arrows (ties go to the one read first).
  const char* column[] = {"Row_ENGINE", "Row_EXHAUST", "Row_WHEELS", "Arrow_<"};
  for (const char* expected : column) EXPECT_EQ(Press(Key::Up), expected);
  EXPECT_EQ(Press(Key::Right), "Arrow_>");
  EXPECT_EQ(Press(Key::Up), "Btn_Settings");
  // Down from the bottom wraps to the top of the same column; up from the top wraps back.
  EXPECT_EQ(Press(Key::Down), "Arrow_>");
  for (int i = 0; i < 4; ++i) Press(Key::Down);
  EXPECT_EQ(FocusName(), "Btn_Start");
  EXPECT_EQ(Press(Key::Down), "Btn_Settings");
  EXPECT_EQ(Press(Key::Up), "Btn_Start");
  // The pad's d-pad moves the same way; Enter presses whatever has the focus.
  EXPECT_EQ(Press(Key::PadUp), "Row_ENGINE");
  Press(Key::Up);
  Press(Key::Up);
  EXPECT_EQ(FocusName(), "Row_WHEELS");
  Press(Key::Enter);
  EXPECT_EQ(world->FindFirst<GarageManager>()->wheelIdx, 2);
  ExpectRingAround("Row_WHEELS");
  // A tap elsewhere takes the selection: the ring goes, as a finger needs none.
  ASSERT_TRUE(Tap("Row_EXHAUST"));
  Frame();
  EXPECT_FALSE(UiFocus::Find(*world)->RingShown());
}

TEST_F(MenuFocus, SettingsPanelKeepsTheKeysAndLeftRightStepTheRows) {
  OpenAnsweredGarage();
  EXPECT_EQ(Press(Key::Up), "Btn_Start");
  Press(Key::Down);  // wraps to the gear
  ASSERT_EQ(FocusName(), "Btn_Settings");
  Press(Key::Enter);
  ASSERT_NE(SettingsPanel::Current(), nullptr);
  EXPECT_EQ(FocusName(), "Set_Music") << "the keys carry on in the panel";
  // Only the panel is reachable now: nothing of the garage behind it.
  for (UiSelectable* s : UiFocus::Reachable(*world))
    EXPECT_NE(s->GetNode().GetInParent<UiCanvas>()->GetNode().Name(), "GarageCanvas") << s->GetNode().Name();
  // Left and right step the focused row and leave the focus on it; the arrows on it are passed by.
  EXPECT_EQ(Press(Key::Left), "Set_Music");
  EXPECT_EQ(GameSettings::MusicVolume(), 90);
  // Held, a step repeats after a moment: the volume sweeps down, then all the way back up.
  Hold(Key::Left, 0.3);
  EXPECT_EQ(GameSettings::MusicVolume(), 80) << "no repeat before the delay";
  Hold(Key::Left, 2);
  EXPECT_EQ(GameSettings::MusicVolume(), 0);
  Hold(Key::PadRight, 1.5);
  EXPECT_EQ(GameSettings::MusicVolume(), 100);
  Press(Key::Left);
  EXPECT_EQ(GameSettings::MusicVolume(), 90);
  EXPECT_EQ(Press(Key::Down), "Set_Effects");
  EXPECT_EQ(Press(Key::Right), "Set_Effects");
  EXPECT_EQ(GameSettings::EffectsVolume(), 100) << "stops at the top";
  EXPECT_EQ(Press(Key::Down), "Set_Quality");
  EXPECT_EQ(Press(Key::Up), "Set_Effects");
  EXPECT_EQ(Press(Key::Up), "Set_Music");
  EXPECT_EQ(Press(Key::Up), "Btn_SettingsClose");
  // Escape is the panel's way back, and the focus returns to the gear that opened it.
  Press(Key::Escape);
  Frame();
  EXPECT_EQ(SettingsPanel::Current(), nullptr);
  EXPECT_EQ(FocusName(), "Btn_Settings");
  // The reset question answers Escape with CANCEL, never with the reset.
  Prefs::SetInt(GameProgress::KEY, 4);
  Press(Key::Enter);
  ASSERT_NE(SettingsPanel::Current(), nullptr);
  SettingsPanel::Current()->AskReset();
  EXPECT_EQ(FocusName(), "Btn_ResetCancel");
  EXPECT_EQ(Press(Key::Right), "Btn_ResetConfirm");
  Press(Key::Escape);
  EXPECT_FALSE(SettingsPanel::Current()->Confirming());
  EXPECT_EQ(GameProgress::UnlockedLevels(), 4);
}

TEST_F(MenuFocus, TrackSelectGridWrapsItsRowsAndScrollsTheFocusIntoView) {
  GameProgress::UnlockedLevels(20);
  ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
  Frames(2);
  Press(Key::Down);
  // The first arrow lands on the highest open track that the build holds; start from card 1.
  UiFocus::Find(*world)->Focus(Get<UiButton>("Card_1"));
  const char* row[] = {"Card_2", "Card_3", "Card_4", "Card_5", "Card_1"};
  for (const char* expected : row) EXPECT_EQ(Press(Key::Right), expected);
  EXPECT_EQ(Press(Key::Left), "Card_5");
  EXPECT_EQ(Press(Key::Up), "Card_20") << "a column wraps too";
  UiFocus::Find(*world)->Focus(Get<UiButton>("Card_1"));
  EXPECT_EQ(Press(Key::Up), "BackButton") << "above the grid's first column sits the way back";
  Press(Key::Down);
  EXPECT_EQ(FocusName(), "Card_1");
  // Down the first column to the last row, which starts out of the scrolled view.
  UiRect* view = Get<UiRect>("Viewport");
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->ScreenBox().Contains(Get<UiRect>("Card_16")->ScreenBox().Centre()));
  for (const char* expected : {"Card_6", "Card_11", "Card_16"}) EXPECT_EQ(Press(Key::Down), expected);
  UiBox card = Get<UiRect>("Card_16")->ScreenBox(), shown = view->ScreenBox();
  EXPECT_GE(card.min.y, shown.min.y - 0.5f);
  EXPECT_LE(card.max.y, shown.max.y + 0.5f);
  ExpectRingAround("Card_16");
}

TEST_F(MenuFocus, DialogsKeepTheKeysAndTheNamePromptTakesANameFromThem) {
  ASSERT_TRUE(world->LoadSceneNow("Garage"));
  Frame();
  // The intro dialog: GO is all the keys can reach.
  EXPECT_EQ(Press(Key::Right), "GoButton");
  EXPECT_EQ(UiFocus::Reachable(*world).size(), 1u);
  EXPECT_EQ(Press(Key::Down), "GoButton");
  Press(Key::Enter);
  Simulate(0.5);
  // The question on usage data: the first arrow shows NO THANKS, the answer that shares nothing.
  ASSERT_NE(Find("AnalyticsConsentCanvas"), nullptr);
  EXPECT_EQ(UiFocus::Reachable(*world).size(), 2u);
  EXPECT_EQ(Press(Key::Right), "Btn_ConsentNo");
  EXPECT_EQ(Press(Key::Right), "Btn_ConsentYes");
  EXPECT_EQ(Press(Key::Left), "Btn_ConsentNo");
  app::HandleBackKey(*world);  // the phone's back key declines, and never reaches the garage behind
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "Garage");
  EXPECT_EQ(GameSettings::Analytics(), AnalyticsConsent::No);
  ASSERT_NE(Find("NamePromptCanvas"), nullptr);
  // The name prompt: the first arrow shows SAVE; up reaches the field, which takes typing at once.
  EXPECT_EQ(Press(Key::Down), "SaveButton");
  EXPECT_EQ(Press(Key::Up), "Input");
  auto* field = Get<UiInputField>("Input");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->IsFocused());
  FrameFeeding([] { Input::AddText("Budi"); });
  EXPECT_EQ(Press(Key::Left), "Input") << "left moves the caret, not the focus";
  FrameFeeding([] { Input::AddText("x"); });
  EXPECT_EQ(field->Text(), "Budxi");
  EXPECT_EQ(Press(Key::Right), "Input");
  EXPECT_EQ(Press(Key::Up), "CloseButton");
  EXPECT_FALSE(field->IsFocused());
  EXPECT_EQ(Press(Key::Down), "Input");
  // Enter saves what was typed.
  Press(Key::Enter);
  Frame();
  EXPECT_EQ(Find("NamePromptCanvas"), nullptr);
  EXPECT_EQ(PlayerProfile::Name(), "Budxi");
  // The phone's back key is the screens' way back too.
  ASSERT_TRUE(Tap("Btn_Start"));
  ASSERT_TRUE(FramesUntilScene("TrackSelect", 5));
  Frame();
  app::HandleBackKey(*world);
  EXPECT_TRUE(FramesUntilScene("Garage", 5));
}

TEST_F(MenuFocus, EnterOnTheQuestionOnUsageDataSharesNothingAndStartsNoRace) {
  IntroDialogUI::shownThisSession = true;
  ASSERT_TRUE(world->LoadSceneNow("Garage"));
  Frames(2);
  ASSERT_NE(Find("AnalyticsConsentCanvas"), nullptr);
  Press(Key::Enter);  // before any arrow: nothing has the focus yet
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "Garage");
  EXPECT_EQ(GameSettings::Analytics(), AnalyticsConsent::No);
  EXPECT_NE(Find("NamePromptCanvas"), nullptr);
}

}  // namespace
}  // namespace km::test
