// One whole race of track 1, headless, with the autopilot riding the player's bike: five laps,
// a win, the result logged and track 2 unlocked on the device.
#include <gtest/gtest.h>

#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "content/autopilot/Autopilot.h"
#include "content/tracks/RaceResultsLog.h"
#include "platform/core/App.h"
#include "platform/core/Report.h"
#include "platform/online/AnalyticsLog.h"
#include "platform/physics/Physics.h"
#include "platform/ui/UiText.h"
#include "profile/GameProgress.h"
#include "profile/OnlineNames.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

class TrackRace : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    RaceManager::ResetForTests();
    OnlineNames::ResetForTests();
    MobileInput::MovementLocked = false;
    Report::Clear();
    App::Current().headless = true;
    App::Current().autopilot = true;
    App::Current().firstScene = "GamePlay1";  // as `kotamoto --scene GamePlay1` starts
    content::RegisterGame();
  }
  void TearDown() override {
    Input::ClearScripted();
    Input::SetAxisSmoothing(true);
    MobileInput::MovementLocked = false;
    HeadlessWorld::TearDown();
  }
};

TEST_F(TrackRace, AutopilotWinsFiveLapsOfTrackOneAndUnlocksTrackTwo) {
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
  RaceParticipant* player = race->player.Get();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->finished);
  EXPECT_EQ(player->lapsCompleted, 5);
  EXPECT_EQ(player->finishOrder, 1);
  EXPECT_TRUE(MobileInput::MovementLocked);  // locked again behind the finish panel

  // The finish panel is up and says so.
  bool panel = false;
  for (UiText* text : world->FindAll<UiText>())
    panel |= text->text.find("You finished 1 / 1") != std::string::npos;
  EXPECT_TRUE(panel) << "no visible text says \"You finished 1 / 1\"";

  // Five laps, each a plausible time for a lap of this circuit, in the results and the report.
  auto* results = world->FindFirst<RaceResultsLog>();
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->Riders().size(), 1u);
  ASSERT_EQ(results->Riders()[0].lapTimes.size(), 5u);
  for (float lap : results->Riders()[0].lapTimes) {
    EXPECT_GT(lap, 20.0f);
    EXPECT_LT(lap, 90.0f);
  }
  const nlohmann::json& report = Report::Data()["race"];
  EXPECT_TRUE(report["final"].get<bool>());
  EXPECT_EQ(report["playerPosition"], 1);
  ASSERT_EQ(report["standings"].size(), 1u);
  EXPECT_EQ(report["standings"][0]["lapTimes"].size(), 5u);
  EXPECT_TRUE(log.Contains("[race] final standings:"));

  // The finish is recorded for analytics with the position, and track 2 is open on the device.
  EXPECT_TRUE(log.Contains("[Analytics] race_finish position=1"));
  bool stored = false;
  for (const auto& e : Analytics::ReadEvents()) stored |= e.name == "race_finish" && e.parameter == "position" && e.value == 1;
  EXPECT_TRUE(stored);
  Prefs::Reload();
  EXPECT_GE(Prefs::GetInt("UnlockedLevels", 1), 2);
  EXPECT_TRUE(GameProgress::IsUnlocked(2));
}

}  // namespace
}  // namespace km
