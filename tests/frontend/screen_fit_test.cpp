// Every screen of the game, walked as a player meets it, at the three screen shapes phones come
// in and in each language setting: no text runs out of its box, its panel or the screen, and no
// two texts are drawn over each other.
#include <gtest/gtest.h>

#include "content/ads/HouseAds.h"
#include "frontend/GarageManager.h"
#include "frontend/SettingsPanel.h"
#include "platform/ads/AdService.h"
#include "platform/ads/AdSettings.h"
#include "platform/core/Prefs.h"
#include "profile/GameSettings.h"
#include "profile/NamePromptUI.h"
#include "profile/PersonalBests.h"
#include "race/RacePause.h"
#include "tests/frontend/FrontendFixture.h"
#include "tests/support/ScreenFit.h"

namespace km::test {
namespace {

struct Shape {
  const char* name;
  int width, height;
};
const Shape kShapes[] = {{"16x9", 1920, 1080}, {"19_5x9", 2340, 1080}, {"4x3", 1440, 1080}};
const TextLanguage kLanguages[] = {TextLanguage::English, TextLanguage::Indonesian, TextLanguage::Both};

class ScreenFit : public FrontendWorld, public testing::WithParamInterface<std::tuple<Shape, TextLanguage>> {
 protected:
  void SetUp() override {
    FrontendWorld::SetUp();
    Prefs::DeleteAll();
    GameSettings::SetLanguage(std::get<1>(GetParam()));
    Screen::SetSize(std::get<0>(GetParam()).width, std::get<0>(GetParam()).height);
  }
  void TearDown() override {
    Screen::SetSize(1280, 720);
    FrontendWorld::TearDown();
  }
  // `texts`: at least how many texts the screen shows (so a screen that failed to open fails).
  void ExpectFits(const std::string& screen, size_t texts) {
    UiLayout::UpdateAllNow();
    ScreenCheck check = CheckScreen(*world);
    EXPECT_GE(check.textsSeen, texts) << screen;
    for (const std::string& misfit : check.misfits) ADD_FAILURE() << screen << ": " << misfit;
  }
  UiButton* Button(const std::string& name) { return Get<UiButton>(name); }
};

TEST_P(ScreenFit, TheFrontEndFromTheIntroToTheLoadingScreen) {
  PersonalBests::Submit(1, 3599.9f, 599.9f);  // the longest times a card shows
  ASSERT_TRUE(world->LoadSceneNow("Garage"));
  Simulate(0.8);
  ExpectFits("intro dialog", 15);
  ASSERT_TRUE(Tap("GoButton"));
  Simulate(0.6);
  ExpectFits("usage data question", 18);
  ASSERT_TRUE(Tap("Btn_ConsentNo"));
  Frame();
  ASSERT_NE(world->FindFirst<NamePromptUI>(), nullptr);
  ExpectFits("name prompt, empty", 20);
  FrameFeeding([] { Input::AddText("WWWWWWWWWW"); });  // the widest name it takes
  ExpectFits("name prompt, a full name", 20);
  NamePromptUI* prompt = world->FindFirst<NamePromptUI>();
  prompt->input->SetText("k0nt0l");
  ASSERT_TRUE(Tap("SaveButton"));  // refused: the line under the title says why
  Frame();
  ExpectFits("name prompt, a refused name", 20);
  prompt->input->SetText("WWWWWWWWWW");
  ASSERT_TRUE(Tap("SaveButton"));
  Frame();

  GarageManager* garage = world->FindFirst<GarageManager>();
  ASSERT_NE(garage, nullptr);
  for (int motor = 1; motor <= 10; ++motor) {
    Simulate(0.3);  // past the name's pop
    ExpectFits("garage, motor " + std::to_string(motor), 15);
    garage->SelectMotor(+1);
  }
  SettingsPanel::Open();
  Simulate(0.5);
  ExpectFits("settings", 40);
  ASSERT_TRUE(Tap("Btn_ResetProgress"));
  Simulate(0.3);
  ExpectFits("settings, asking before a reset", 40);
  ASSERT_TRUE(Tap("Btn_ResetCancel"));
  Simulate(0.3);
  SettingsPanel::Current()->Close();
  Simulate(0.5);

  ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
  Frame();
  ExpectFits("track select", 25);
  ASSERT_TRUE(Tap("Card_20"));  // locked: the hint names the track before
  Simulate(0.5);
  ExpectFits("track select, the hint of a locked card", 25);

  LoadingScreen::Target = "GamePlay1";
  ASSERT_TRUE(world->LoadSceneNow("Loading"));
  Frame();
  LoadingScreen* loading = world->FindFirst<LoadingScreen>();
  ASSERT_NE(loading, nullptr);
  for (int tip = 0; tip < LoadingScreen::TipCount; ++tip) {
    loading->ShowTip(tip);
    ExpectFits("loading, tip " + std::to_string(tip + 1), 3);
  }
}

TEST_P(ScreenFit, TheRaceFromTheCountdownToTheFinishAndTheAdverts) {
  PlayerProfile::SaveName("WWWWWWWWWW");
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  Frame();
  ExpectFits("countdown", 20);
  RaceManager* race = RaceManager::Instance();
  ASSERT_NE(race, nullptr);
  for (int i = 0; i < 60 * 8 && !race->RaceStarted(); ++i) Frame();
  Simulate(1.5);
  ExpectFits("racing", 20);

  RacePause* pause = RacePause::Instance();
  ASSERT_NE(pause, nullptr);
  ASSERT_TRUE(pause->Pause());
  Simulate(0.5);
  ExpectFits("paused", 25);
  pause->OpenSettings();
  Simulate(0.5);
  ExpectFits("settings over the race", 50);
  SettingsPanel::Current()->Close();
  Simulate(0.5);
  ASSERT_TRUE(Tap("Btn_PauseResume"));
  Simulate(3);

  RaceParticipant* player = race->player.Get();
  ASSERT_NE(player, nullptr);
  // The player crosses the line last of twelve, on a track that unlocks the next one.
  player->lapsCompleted = race->totalLaps;
  player->finishTime = Time::SinceSceneLoad();
  player->finished = true;
  race->OnParticipantFinished(player);
  Simulate(0.5);
  ASSERT_TRUE(race->FinishShown());
  ExpectFits("finish panel", 40);

  // The house network's own posters, quick to load and to close.
  ads::AdService::SetHouseAds(&content::MakeHouseAds);
  ads::AdService& ads = world->System<ads::AdService>();
  ads::AdSettings settings;
  settings.latency = 0.1f;
  settings.closeAfter = 1;
  settings.rewardSeconds = 1;
  settings.autoClose = true;
  ads.Configure(settings);
  ads.Initialise();
  for (ads::AdUnit* unit : {&ads.Interstitial(), &ads.Rewarded()}) {
    Simulate(0.5);
    unit->Load();
    for (int i = 0; i < 120 && !unit->IsLoaded(); ++i) Frame();
    ASSERT_TRUE(unit->IsLoaded());
    unit->Show();
    Simulate(0.5);
    ExpectFits(unit == &ads.Interstitial() ? "interstitial advert" : "rewarded advert", 45);
    Simulate(3);
  }
  ads::AdService::SetHouseAds(nullptr);
}

std::string CaseName(const testing::TestParamInfo<std::tuple<Shape, TextLanguage>>& info) {
  const char* language[] = {"Both", "English", "Indonesian"};
  return std::string(std::get<0>(info.param).name) + "_" + language[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryShapeAndLanguage, ScreenFit,
                         testing::Combine(testing::ValuesIn(kShapes), testing::ValuesIn(kLanguages)), CaseName);

}  // namespace
}  // namespace km::test
