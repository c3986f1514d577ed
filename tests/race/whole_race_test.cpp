// One whole race of track 1, headless, with the autopilot riding the player's bike against the
// eleven computer riders: five laps, the result logged, and track 2 unlocked on the device only
// for a place in the top three.
#include <gtest/gtest.h>

#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "content/autopilot/Autopilot.h"
#include "content/tracks/RaceResultsLog.h"
#include "platform/core/App.h"
#include "platform/core/Random.h"
#include "platform/core/Report.h"
#include "platform/online/AnalyticsLog.h"
#include "platform/physics/Physics.h"
#include "platform/ui/UiText.h"
#include "profile/GameProgress.h"
#include "profile/OnlineNames.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "race/RacePause.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

class TrackRace : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Report::Clear();
    App::Current().headless = true;
    App::Current().autopilot = true;
    App::Current().firstScene = "GamePlay1";  // as `kotamoto --scene GamePlay1` starts
    content::RegisterGame();
  }
  void TearDown() override {
    Input::ClearScripted();
    Input::SetAxisSmoothing(true);
    HeadlessWorld::TearDown();
  }
};

TEST_F(TrackRace, AutopilotRidesFiveLapsAgainstElevenComputerRiders) {
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  LogCapture log;
  // The race ends the run by itself a few seconds after the finish; 15 minutes is a broken race.
  const int limit = 60 * 60 * 15;
  int frames = 0;
  while (!App::QuitRequested() && frames < limit) {
    Frame();
    ++frames;
  }
  ASSERT_TRUE(App::QuitRequested()) << "the race did not end within " << limit << " frames";

  RaceManager* race = RaceManager::Instance();
  ASSERT_NE(race, nullptr);
  ASSERT_EQ(race->participants.size(), 12u);
  RaceParticipant* player = race->player.Get();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->finished);
  EXPECT_EQ(player->lapsCompleted, 5);
  EXPECT_GE(player->finishOrder, 1);
  const int position = race->ComputePosition(player);
  ASSERT_GE(position, 1);
  ASSERT_LE(position, 12);
  // Riders who finished first rank ahead, riders still racing behind.
  EXPECT_EQ(position, player->finishOrder);
  EXPECT_TRUE(MobileInput::MovementLocked);  // locked again behind the finish panel

  // The finish panel is up and says so.
  const std::string finishLine = "You finished " + std::to_string(position) + " / 12";
  bool panel = false;
  for (UiText* text : world->FindAll<UiText>()) panel |= text->text.find(finishLine) != std::string::npos;
  EXPECT_TRUE(panel) << "no visible text says \"" << finishLine << "\"";

  // Five plausible laps for the player; every computer rider has lapped the circuit too.
  auto* results = world->FindFirst<RaceResultsLog>();
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->Riders().size(), 12u);
  for (const auto& rider : results->Riders()) {
    ASSERT_TRUE(rider.participant);
    const bool isPlayer = rider.participant->isPlayer;
    EXPECT_GE(rider.lapTimes.size(), isPlayer ? 5u : 3u) << rider.name;
    for (float lap : rider.lapTimes) {
      EXPECT_GT(lap, 20.0f) << rider.name;
      EXPECT_LT(lap, 90.0f) << rider.name;
    }
  }
  const nlohmann::json& report = Report::Data()["race"];
  EXPECT_TRUE(report["final"].get<bool>());
  EXPECT_EQ(report["playerPosition"], position);
  ASSERT_EQ(report["standings"].size(), 12u);
  EXPECT_TRUE(log.Contains("[race] final standings:"));

  // The finish is recorded for analytics with the position; track 2 opens only for the top three.
  EXPECT_TRUE(log.Contains("[Analytics] race_finish position=" + std::to_string(position)));
  bool stored = false;
  for (const auto& e : Analytics::ReadEvents())
    stored |= e.name == "race_finish" && e.parameter == "position" && e.value == position;
  EXPECT_TRUE(stored);
  Prefs::Reload();
  EXPECT_EQ(GameProgress::IsUnlocked(2), position <= 3);
}

TEST_F(TrackRace, APauseMidRaceLeavesEveryRiderWhereTheRaceWithoutItWouldBe) {
  // The same seeded start twice, once with a pause of a few frames half a minute in: when the
  // race has run as long in game time, every bike stands where it stood in the unpaused race.
  // The autopilot's inputs go straight to the bike: smoothed on real time, they would settle
  // while paused, as a player's thumbs would.
  Input::SetAxisSmoothing(false);
  auto positions = [&](int pausedFrames) {
    world = std::make_unique<World>();
    Random::Seed(11);
    EXPECT_TRUE(world->LoadSceneNow("GamePlay1"));
    for (int i = 0; i < 600 && !(RaceManager::Instance() && RaceManager::Instance()->RaceStarted()); ++i) Frame();
    Simulate(8.0);
    if (pausedFrames > 0) {
      App::Post(App::AppEvent::FocusLost);
      EXPECT_EQ(RacePause::Instance()->state(), RacePause::State::Paused);
      Frames(pausedFrames);
      RacePause::Instance()->Resume();
      while (RacePause::Instance()->state() != RacePause::State::Running) Frame();
    }
    Simulate(4.0);
    std::vector<vec3> at;
    for (const auto& p : RaceManager::Instance()->participants) at.push_back(p->GetNode().Position());
    return at;
  };
  const std::vector<vec3> straight = positions(0), paused = positions(7);
  ASSERT_EQ(paused.size(), straight.size());
  for (size_t i = 0; i < straight.size(); ++i)
    EXPECT_EQ(paused[i], straight[i]) << "rider " << i << " is " << glm::distance(paused[i], straight[i]) << " away";
}

}  // namespace
}  // namespace km
