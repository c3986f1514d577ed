// The whole game loop as the demo plays it, by finger taps from the garage through two races and
// back, and the menus by keys.
#include <gtest/gtest.h>

#include "app/MenuKeys.h"
#include "app/MenuTour.h"
#include "content/autopilot/Autopilot.h"
#include "content/tracks/TrackScene.h"
#include "platform/core/App.h"
#include "platform/core/Report.h"
#include "profile/GameProgress.h"
#include "tests/frontend/FrontendFixture.h"

namespace km::test {
namespace {

class GameLoop : public FrontendWorld {
 protected:
  void SetUp() override {
    FrontendWorld::SetUp();
    App::Current().headless = true;
    App::Current().autopilot = true;
    App::Current().firstScene = "Garage";
    Report::Clear();
    // A second race for the loop even while the build packages one track: track 2 rides track 1's road.
    if (!Scenes::Has("GamePlay2"))
      Scenes::Register("GamePlay2", [](World& w) { content::BuildTrackSceneFromFile(w, 1); });
    handler_ = world->AddSceneLoadedHandler([this](const std::string& name) { scenes.push_back(name); });
  }
  void TearDown() override {
    world->RemoveSceneLoadedHandler(handler_);
    FrontendWorld::TearDown();
  }
  std::vector<std::string> scenes;
  int handler_ = 0;
};

TEST_F(GameLoop, TapsRideFromTheGarageThroughTwoRacesAndBack) {
  app::MenuTour tour;
  tour.racingName = "<i>Ana";
  LogCapture log;
  ASSERT_TRUE(world->LoadSceneNow("Garage"));
  long frames = 0;
  std::vector<int> positions;
  int recordedLoad = -1;  // the scene load whose finish was recorded
  while (!tour.Finished() && frames < 60 * 60 * 20) {
    Input::BeginFrame();
    tour.BeforeFrame(*world);
    Input::UpdateAxes(1.0f / 60);
    world->RunFrame(1.0 / 60);
    tour.ShotAfterFrame(*world);
    ++frames;
    RaceManager* race = RaceManager::Instance();
    if (race && world->ScenesLoaded() != recordedLoad && race->player && race->finishPanel &&
        race->finishPanel->ActiveInHierarchy()) {
      recordedLoad = world->ScenesLoaded();
      positions.push_back(race->ComputePosition(race->player.Get()));
      EXPECT_TRUE(MobileInput::MovementLocked);  // held behind the panel
      // The player's typed name is listed as typed.
      EXPECT_EQ(race->player->displayName, "<i>Ana");
    }
  }
  ASSERT_TRUE(tour.Finished());
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(world->ActiveSceneName(), "Garage");
  ASSERT_GE(scenes.size(), 7u);
  EXPECT_EQ(scenes[0], "Garage");
  EXPECT_EQ(scenes[1], "TrackSelect");
  EXPECT_EQ(scenes[2], "Loading");
  EXPECT_EQ(scenes[3], "GamePlay1");
  EXPECT_EQ(scenes.back(), "Garage");
  EXPECT_TRUE(log.Contains("still riding, lap "));  // the standings say who is still out there

  // What is stored at the end: the name, the races started from the garage, and the progress
  // that the finishes earned (a top-three finish on track 1 opens track 2, on track 2 track 3).
  int startsFromGarage = static_cast<int>(std::count(scenes.begin(), scenes.end(), "TrackSelect"));
  Prefs::Reload();
  EXPECT_EQ(PlayerProfile::Name(), "<i>Ana");
  EXPECT_TRUE(PlayerProfile::HasPrompted());
  EXPECT_EQ(PlayerProfile::RaceCount(), startsFromGarage);
  int expected = 1;
  std::vector<std::string> races;
  for (const auto& s : scenes)
    if (GameProgress::LevelFromScene(s) > 0) races.push_back(s);
  ASSERT_EQ(races.size(), 2u);
  for (size_t i = 0; i < races.size(); ++i)
    if (positions[i] <= GameProgress::TopRankToUnlock)
      expected = std::max(expected, GameProgress::LevelFromScene(races[i]) + 1);
  EXPECT_EQ(GameProgress::UnlockedLevels(), expected);
  // The second race is the next track after a top-three finish, the same one after any other.
  EXPECT_EQ(races[1], positions[0] <= 3 ? "GamePlay2" : "GamePlay1");
}

TEST_F(GameLoop, KeysWorkEveryScreen) {
  PlayerProfile::SaveSkipped();
  ASSERT_TRUE(world->LoadSceneNow("Garage"));
  Frame();
  auto press = [&](Key key) {
    std::string pressed = "nothing";  // read now: the button may be gone with its scene
    FrameFeeding([&] {
      Input::SetKey(key, true);
      if (UiButton* b = app::HandleMenuKeys(*world)) pressed = b->GetNode().Name();
    });
    FrameFeeding([&] { Input::SetKey(key, false); });
    return pressed;
  };
  EXPECT_EQ(press(Key::Escape), "GoButton");  // the intro's only way on
  Simulate(0.5);
  EXPECT_EQ(press(Key::Escape), "Btn_ConsentNo");  // back declines sharing usage data
  Frame();
  EXPECT_EQ(press(Key::Escape), "nothing");   // the garage is the hub
  EXPECT_EQ(press(Key::Enter), "Btn_Start");
  EXPECT_EQ(world->ActiveSceneName(), "TrackSelect");
  Frame();
  EXPECT_EQ(press(Key::Escape), "BackButton");
  EXPECT_EQ(world->ActiveSceneName(), "Garage");
  Frame();
  EXPECT_EQ(press(Key::Enter), "Btn_Start");
  Frame();
  EXPECT_EQ(press(Key::Enter), "Card_1");
  EXPECT_EQ(world->ActiveSceneName(), "Loading");
}

}  // namespace
}  // namespace km::test
