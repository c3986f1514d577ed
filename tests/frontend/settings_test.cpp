// The settings: stored under their own keys and read back after a restart, a damaged value read
// as its default with a log line, each one changing the running game, and the progress reset
// that asks first.
#include <gtest/gtest.h>

#include <fstream>

#include "bikes/MobileControls.h"
#include "frontend/GarageManager.h"
#include "frontend/SettingsApply.h"
#include "frontend/SettingsPanel.h"
#include "fx/BgmManager.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Prefs.h"
#include "platform/render/QualityStepper.h"
#include "profile/GameProgress.h"
#include "profile/GameSettings.h"
#include "profile/PersonalBests.h"
#include "race/RaceDifficulty.h"
#include "tests/platform/audio/AudioTestClips.h"
#include "tests/frontend/FrontendFixture.h"

namespace km::test {
namespace {

// Changes each setting and checks two things: what the store holds afterwards and what the running
// game does at once. A test opens the one SettingsPanel, by tapping the garage's gear or through
// SettingsPanel::Open, and changes values with taps or Step. It then reads the result from
// GameSettings, the audio mixer, AutoQuality, the touch controls or the texts on screen. Prefs is
// the state they share, and Restart reloads it from the file, so checks after it see only what was
// really written. The path helpers find elements from a named canvas downwards, since child names
// such as Prev repeat from row to row.
class Settings : public FrontendWorld {
 protected:
  // The garage as a returning player sees it, with the panel open over it by its gear button.
  SettingsPanel* OpenFromGarage() {
    OpenAnsweredGarage();
    // A failed tap gives null, so callers assert on the result before they use the panel.
    if (!TapPath("GarageCanvas/Panel/Btn_Settings")) return nullptr;
    return SettingsPanel::Current();
  }
  void Restart() { Prefs::Reload(); }  // a new process reads the file the last one flushed
  // "Top/child/grandchild": the first element found by name, then down its children.
  Node* At(const std::string& path) const {
    // "SettingsCanvas/Panel/Set_Music" splits into the top "SettingsCanvas" and the rest
    // "Panel/Set_Music". A path without a slash gives npos: the first substr then takes the whole
    // string, and the test below returns the top itself, because npos + 1 would wrap to 0.
    size_t slash = path.find('/');
    Node* top = Find(path.substr(0, slash));
    return top && slash != std::string::npos ? top->FindChild(path.substr(slash + 1)) : top;
  }
  // True means only that an active element was there and a tap was sent to its centre, not that
  // the element under the finger took it. Callers must check the effect themselves.
  bool TapPath(const std::string& path) {
    Node* n = At(path);
    UiRect* rt = n ? n->Get<UiRect>() : nullptr;
    if (!rt || !n->ActiveInHierarchy()) return false;
    TapAt(rt->ScreenBox().Centre());
    return true;
  }
  std::string TextAt(const std::string& path) const {
    Node* n = At(path);
    UiText* t = n ? n->Get<UiText>() : nullptr;
    return t ? t->text : "<none>";
  }
};

TEST_F(Settings, ChangesSurviveARestartAndTheDifficultyKeepsItsOwnKey) {
  SettingsPanel* panel = OpenFromGarage();
  ASSERT_NE(panel, nullptr);
  // Through the panel's own arrows, as a finger would.
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Set_Music/Prev"));
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Set_Music/Prev"));
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Set_Effects/Prev"));
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Set_Quality/Next"));    // Auto → Low
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Set_Difficulty/Next")); // Normal → Hard
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Set_Steering"));        // a tap on the row steps it too
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Set_Language/Prev"));   // Both → Indonesian
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Set_Analytics/Next"));  // the first-run no → yes
  EXPECT_EQ(panel->ValueText(SettingsPanel::Row::Analytics), "ON");
  EXPECT_EQ(TextAt("SettingsCanvas/Panel/Set_Music/Text"), "M\u2009U\u2009S\u2009I\u2009C");
  EXPECT_EQ(panel->ValueText(SettingsPanel::Row::Music), "80%");
  UiRect* bar = At("SettingsCanvas/Panel/Set_Music/Level")->Get<UiRect>();
  EXPECT_NEAR(bar->GetNode().FindChild("Fill")->Get<UiRect>()->Size().x, 0.8f * bar->Size().x, 0.01f);

  Restart();
  EXPECT_EQ(GameSettings::MusicVolume(), 80);
  EXPECT_EQ(GameSettings::EffectsVolume(), 90);
  EXPECT_EQ(GameSettings::Quality(), QualitySetting::Low);
  EXPECT_EQ(RaceDifficulty::Get(), Difficulty::Hard);
  EXPECT_EQ(Prefs::GetString(RaceDifficulty::kPrefKey), "Hard");
  EXPECT_EQ(GameSettings::Steering(), SteeringSide::Right);
  EXPECT_EQ(GameSettings::Language(), TextLanguage::Indonesian);
  EXPECT_EQ(GameSettings::Analytics(), AnalyticsConsent::Yes);

  // Volumes stop at their ends; choices wrap.
  for (int i = 0; i < 12; ++i) panel->Step(SettingsPanel::Row::Music, +1);
  EXPECT_EQ(GameSettings::MusicVolume(), 100);
  for (int i = 0; i < 12; ++i) panel->Step(SettingsPanel::Row::Music, -1);
  EXPECT_EQ(GameSettings::MusicVolume(), 0);
  panel->Step(SettingsPanel::Row::Quality, -1);
  EXPECT_EQ(GameSettings::Quality(), QualitySetting::Auto);
  panel->Step(SettingsPanel::Row::Quality, -1);
  EXPECT_EQ(GameSettings::Quality(), QualitySetting::High);
}

TEST_F(Settings, DamagedValuesReadAsDefaultsWithALogLineAndStayUntilChanged) {
  struct Case {
    const char* key;
    std::string json;  // the value as the file holds it
  };
  const Case cases[] = {{GameSettings::kMusicKey, R"({"type": "int", "value": 250})"},
                        {GameSettings::kEffectsKey, R"({"type": "string", "value": "loud"})"},
                        {GameSettings::kQualityKey, R"({"type": "string", "value": "Ultra"})"},
                        {GameSettings::kSteeringKey, R"({"type": "int", "value": 1})"},
                        {GameSettings::kLanguageKey, R"({"type": "string", "value": ""})"},
                        {GameSettings::kAnalyticsKey, R"({"type": "string", "value": "Maybe"})"}};
  {
    std::ofstream f(dataDir / "prefs.json");
    f << R"({"version": 1, "values": {)";
    for (size_t i = 0; i < std::size(cases); ++i) f << (i ? "," : "") << "\"" << cases[i].key << "\":" << cases[i].json;
    f << "}}";
  }
  Restart();
  LogCapture log;
  EXPECT_EQ(GameSettings::MusicVolume(), 100);
  EXPECT_EQ(GameSettings::EffectsVolume(), 100);
  EXPECT_EQ(GameSettings::Quality(), QualitySetting::Auto);
  EXPECT_EQ(GameSettings::Steering(), SteeringSide::Left);
  EXPECT_EQ(GameSettings::Language(), TextLanguage::Both);
  EXPECT_EQ(GameSettings::Analytics(), AnalyticsConsent::No);  // asked, answer unreadable: never a yes
  for (const Case& c : cases) EXPECT_TRUE(log.ContainsWarning(c.key)) << c.key;
  // Reading repaired nothing behind the player's back; changing a setting replaces its value.
  EXPECT_EQ(Prefs::GetInt(GameSettings::kMusicKey), 250);
  GameSettings::SetMusicVolume(30);
  Restart();
  EXPECT_EQ(GameSettings::MusicVolume(), 30);
  EXPECT_EQ(Prefs::GetString(GameSettings::kQualityKey), "Ultra");

  // A file damaged as a whole: every setting at its default, and the game goes on.
  { std::ofstream(dataDir / "prefs.json") << "{\"km_music_volume\": 4"; }
  Restart();
  EXPECT_EQ(GameSettings::MusicVolume(), 100);
  EXPECT_EQ(GameSettings::Language(), TextLanguage::Both);
}

TEST_F(Settings, VolumesReachTheMixerAtOnce) {
  SettingsApply::Bootstrap();  // as at start-up: the stored volumes are applied
  auto* ear = world->CreateNode("Ear")->Add<AudioListener>();
  (void)ear;
  auto* engine = world->CreateNode("Engine")->Add<AudioSource>();
  engine->clip = Tone(440, 0.5f);
  engine->volume = 0.8f;
  auto* music = world->CreateNode("Music")->Add<AudioSource>();
  music->clip = engine->clip;
  music->volume = 0.5f;
  music->bus = AudioBus::Music;
  AudioMixer& mixer = world->System<AudioMixer>();
  // With both volumes at 100 each source is heard at its own volume, which makes these two the
  // baseline for the products below.
  EXPECT_NEAR(mixer.Heard(*engine).left, 0.8f, 1e-4f);
  EXPECT_NEAR(mixer.Heard(*music).left, 0.5f, 1e-4f);

  SettingsPanel* panel = SettingsPanel::Open();
  ASSERT_NE(panel, nullptr);
  for (int i = 0; i < 6; ++i) panel->Step(SettingsPanel::Row::Music, -1);  // 40 %
  panel->Step(SettingsPanel::Row::Effects, -1);                             // 90 %
  // What is heard is the source's volume times its bus volume: 0.5 × 0.4 = 0.2 for the music, 0.8
  // × 0.9 = 0.72 for the engine. No frame runs between the steps and these checks, so the change
  // cannot wait for an update.
  EXPECT_NEAR(mixer.Heard(*music).left, 0.5f * 0.4f, 1e-4f);
  EXPECT_NEAR(mixer.Heard(*music).right, 0.5f * 0.4f, 1e-4f);
  EXPECT_NEAR(mixer.Heard(*engine).left, 0.8f * 0.9f, 1e-4f);
  // The game's music player is on the music volume.
  BgmManager::Bootstrap();
  ASSERT_TRUE(BgmManager::instance);
  EXPECT_EQ(BgmManager::instance->src->bus, AudioBus::Music);
}

TEST_F(Settings, AFixedQualityPinsTheLevelAndAutoLetsTheStepperChoose) {
  AutoQuality::BeginRace();
  SettingsPanel* panel = SettingsPanel::Open();
  ASSERT_NE(panel, nullptr);
  panel->Step(SettingsPanel::Row::Quality, +1);  // Low, at once, mid-race
  const int low = AutoQuality::LevelNamed("low");
  // The level is used as an index into the ladder below, so a negative one has to end the test
  // here.
  ASSERT_GE(low, 0);
  EXPECT_EQ(AutoQuality::Level(), low);
  EXPECT_FLOAT_EQ(Quality::Current().renderScale, QualityStepper::Ladder()[static_cast<size_t>(low)].renderScale);
  // Slow frames change nothing while the level is pinned...
  const int decision = QualityStepper::kSettleFrames + QualityStepper::kWindowFrames;
  // At 50 ms a frame (20 per second) this is just enough frames for one decision of the stepper,
  // so an unpinned level would have moved.
  for (int i = 0; i < decision; ++i) AutoQuality::AddFrame(0.050f);
  EXPECT_EQ(AutoQuality::Level(), low);
  // ...and step it down once Auto hands the choice back.
  panel->Step(SettingsPanel::Row::Quality, -1);
  // -1 means that no level is pinned.
  EXPECT_EQ(AutoQuality::Held(), -1);
  for (int i = 0; i < decision; ++i) AutoQuality::AddFrame(0.050f);
  // Higher indices are lower quality. Auto carries on from the level that was pinned, so one
  // decision lands exactly one below "low".
  EXPECT_EQ(AutoQuality::Level(), low + 1);
  panel->Step(SettingsPanel::Row::Quality, -1);  // High
  EXPECT_EQ(AutoQuality::Level(), AutoQuality::LevelNamed("high"));
}

TEST_F(Settings, SteeringOnTheRightMirrorsTheTouchControlsNowAndInLaterScenes) {
  auto buildControls = [](World& w) { w.CreateNode("MobileControls")->Add<MobileControls>(); };
  Scenes::Register("TouchOnly", buildControls);
  SettingsApply::Bootstrap();
  ASSERT_TRUE(world->LoadSceneNow("TouchOnly"));
  Frame();
  // Looks the button up anew on each call, so the same checks read the layout before the step,
  // after it and in the reloaded scene.
  auto box = [&](const char* name) { return At(std::string("MobileControlsCanvas/") + name)->Get<UiRect>()->ScreenBox(); };
  const float half = Screen::Width() * 0.5f;
  EXPECT_LT(box("Btn_TurnLeft").max.x, half);
  EXPECT_GT(box("Btn_Gas").min.x, half);

  SettingsPanel* panel = SettingsPanel::Open();
  ASSERT_NE(panel, nullptr);
  panel->Step(SettingsPanel::Row::Steering, +1);
  for (const char* steer : {"Btn_TurnLeft", "Btn_TurnRight"}) EXPECT_GT(box(steer).min.x, half) << steer;
  for (const char* pedal : {"Btn_Gas", "Btn_Brake"}) EXPECT_LT(box(pedal).max.x, half) << pedal;
  // The groups change sides, but this is no plain reflection: that would put "<" to the right of
  // ">". Only the pedals reverse their order, which keeps the gas nearest the edge.
  EXPECT_LT(box("Btn_TurnLeft").max.x, box("Btn_TurnRight").min.x) << "\"<\" stays left of \">\"";
  EXPECT_LT(box("Btn_Gas").max.x, box("Btn_Brake").min.x) << "gas keeps the outer place";
  // The mirror keeps the same margins from the edges.
  EXPECT_NEAR(Screen::Width() - box("Btn_TurnRight").max.x, box("Btn_Gas").min.x, 0.5f);
  panel->Close();

  // A scene loaded later starts on the player's side.
  ASSERT_TRUE(world->LoadSceneNow("TouchOnly"));
  Frame();
  EXPECT_GT(box("Btn_TurnLeft").min.x, half);
  EXPECT_TRUE(world->FindFirst<MobileControls>()->SteeringOnRight());
}

TEST_F(Settings, LanguageChoosesTheLinesOfTheTwoLanguageTexts) {
  struct Case {
    TextLanguage language;
    std::string main, second;
  };
  // A tip holds the Indonesian line first and the English one second. Both shows them in that
  // order, while a single language takes the main line and leaves the second empty.
  const Case cases[] = {{TextLanguage::Both, LoadingScreen::Tips[2].first, LoadingScreen::Tips[2].second},
                        {TextLanguage::English, LoadingScreen::Tips[2].second, ""},
                        {TextLanguage::Indonesian, LoadingScreen::Tips[2].first, ""}};
  LoadingScreen::Target = "GamePlay1";
  for (const Case& c : cases) {
    GameSettings::SetLanguage(c.language);
    ASSERT_TRUE(world->LoadSceneNow("Loading"));
    Frame();
    LoadingScreen* screen = world->FindFirst<LoadingScreen>();
    ASSERT_NE(screen, nullptr);
    // Asking for a fixed tip keeps the check independent of the one the screen chose for itself.
    screen->ShowTip(2);
    EXPECT_EQ(screen->TipId(), c.main) << GameSettings::Name(c.language);
    EXPECT_EQ(screen->TipEn(), c.second) << GameSettings::Name(c.language);
  }
  // The intro line goes through the same place.
  GameSettings::SetLanguage(TextLanguage::English);
  PlayerProfile::SaveSkipped();
  ASSERT_TRUE(world->LoadSceneNow("Garage"));
  Frame();
  bool found = false;
  // If the dialog is missing the loop is skipped, found stays false and the test fails without a
  // crash.
  if (Node* panel = At("IntroDialogCanvas/Panel"))
    for (UiText* t : panel->GetAllInChildren<UiText>())
      if (t->text == IntroDialogUI::EN_TEXT) found = true;
  EXPECT_TRUE(found);
}

TEST_F(Settings, ResetProgressAsksFirstAndKeepsNameAndSettings) {
  Prefs::SetInt(GameProgress::KEY, 7);
  // The first and last of each list as well as one between: a loop that stops short shows there.
  const int skins[] = {2, 3, PlayerProfile::BikeCount};
  const int tracks[] = {1, 2, GameProgress::TotalLevels};
  for (int motor : skins) Prefs::SetInt("skin" + std::to_string(motor), GarageManager::SOLD);
  Prefs::SetString(PlayerProfile::K_OWNED, "1,3");
  for (int track : tracks) PersonalBests::Submit(track, 91.5f, 17.25f);
  GameSettings::SetMusicVolume(60);
  RaceDifficulty::Set(Difficulty::Easy);
  ASSERT_NE(OpenFromGarage(), nullptr);
  PlayerProfile::SaveName("Rina");
  PlayerProfile::RecordRace();

  // RESET PROGRESS only asks; CANCEL leaves everything.
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Btn_ResetProgress"));
  EXPECT_TRUE(SettingsPanel::Current()->Confirming());
  TapPath("SettingsCanvas/Panel/Set_Music/Prev");
  EXPECT_EQ(GameSettings::MusicVolume(), 60) << "the panel under the question takes no taps";
  ASSERT_TRUE(TapPath("SettingsCanvas/ResetConfirm/Box/Btn_ResetCancel"));
  EXPECT_FALSE(SettingsPanel::Current()->Confirming());
  Restart();
  EXPECT_EQ(GameProgress::UnlockedLevels(), 7);
  EXPECT_TRUE(GarageManager::IsMotorSold(3));

  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Btn_ResetProgress"));
  ASSERT_TRUE(TapPath("SettingsCanvas/ResetConfirm/Box/Btn_ResetConfirm"));
  bool said = false;
  for (UiText* t : At("SettingsCanvas/Panel")->GetAllInChildren<UiText>()) said = said || t->text == "PROGRESS RESET";
  EXPECT_TRUE(said);
  Restart();
  EXPECT_EQ(GameProgress::UnlockedLevels(), 1);
  for (int motor : skins) EXPECT_FALSE(GarageManager::IsMotorSold(motor)) << "motor " << motor;
  EXPECT_EQ(PlayerProfile::OwnedBikes(), std::vector<int>{1});
  for (int track : tracks) {
    EXPECT_LT(PersonalBests::For(track).raceTime, 0) << "track " << track;
    EXPECT_LT(PersonalBests::For(track).bestLap, 0) << "track " << track;
  }
  EXPECT_EQ(PlayerProfile::Name(), "Rina");
  EXPECT_TRUE(PlayerProfile::HasPrompted());
  EXPECT_EQ(PlayerProfile::RaceCount(), 1);
  EXPECT_EQ(GameSettings::MusicVolume(), 60);
  EXPECT_EQ(RaceDifficulty::Get(), Difficulty::Easy);
}

TEST_F(Settings, ClosingRunsTheCallbackOnceAndAPanelOpensOnlyOnce) {
  OpenAnsweredGarage();
  int closed = 0;
  SettingsPanel* first = SettingsPanel::Open([&] { ++closed; });
  // The second Open returns the panel already there and drops its own callback. Had that one run,
  // closed would have gained 100, so the check for 1 below catches both a wrong callback and a
  // repeated one.
  EXPECT_EQ(SettingsPanel::Open([&] { closed += 100; }), first);
  Frame();
  ASSERT_TRUE(TapPath("SettingsCanvas/Panel/Btn_SettingsDone"));
  Frame();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(Find("SettingsCanvas"), nullptr);
  // Left open when the scene goes: the opener still hears of it.
  SettingsPanel::Open([&] { ++closed; });
  // Loading a scene takes the open panel down without any tap on it, and its callback must still
  // run once, from 1 to 2.
  ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
  Frame();
  EXPECT_EQ(closed, 2);
}

}  // namespace
}  // namespace km::test
