// The headless demo as a developer starts it: the executable plays the loop from the garage by
// taps, two races, and ends in the garage; the report lists the scenes and each race's result.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/MenuTour.h"
#include "tests/support/GameProcess.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

TEST(DemoRun, HeadlessAutopilotPlaysTheLoopFromTheGarageAndReportsIt) {
  auto dir = test::FreshDataDir("demo-loop");
  const std::string report = (dir / "r.json").string(), shot = (dir / "g.png").string();
  std::string cmd = std::string(KM_KOTAMOTO_BIN) + " --headless --autopilot --seed 5 --data-dir " + dir.string() +
                    " --report " + report + " --screenshot " + shot + "@30 > " + (dir / "out.txt").string() + " 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(report);
  ASSERT_TRUE(in);
  auto json = nlohmann::json::parse(in);
  auto scenes = json["scenesVisited"];
  ASSERT_GE(scenes.size(), 7u);
  EXPECT_EQ(scenes.front(), "Garage");
  EXPECT_EQ(scenes[1], "TrackSelect");
  EXPECT_EQ(scenes[2], "Loading");
  EXPECT_EQ(scenes.back(), "Garage");
  EXPECT_EQ(json["lastScene"], "Garage");
  ASSERT_EQ(json["races"].size(), 2u);
  for (const auto& race : json["races"]) {
    EXPECT_TRUE(race["final"].get<bool>());
    EXPECT_TRUE(race["playerFinished"].get<bool>());
    EXPECT_GE(race["playerPosition"].get<int>(), 1);
  }
  EXPECT_TRUE(std::filesystem::exists(shot));  // the garage at frame 30
  std::ifstream out(dir / "out.txt");
  std::string text((std::istreambuf_iterator<char>(out)), {});
  EXPECT_NE(text.find("scene \"TrackSelect\""), std::string::npos);  // each scene printed as it opens
  std::filesystem::remove_all(dir);
}

// A player with every track open: the card of track 20 lies below the grid's view, so the tour
// drags the grid as a player would until it shows, and races it.
TEST(DemoRun, WithEveryTrackOpenTheTourScrollsToTheLastCardAndRacesIt) {
  auto dir = test::FreshDataDir("demo-all-open");
  std::filesystem::create_directories(dir / "data");
  std::ofstream(dir / "data" / "prefs.json") << R"({"version": 1, "values": {"UnlockedLevels": {"type": "int", "value": 20}}})";
  test::GameProcess game({"--headless", "--autopilot", "--seed", "5", "--data-dir", (dir / "data").string(), "--report",
                          (dir / "r.json").string()});
  ASSERT_EQ(game.Wait(600), 0) << game.Output();
  EXPECT_NE(game.Output().find("[tour] drag from"), std::string::npos) << game.Output();
  std::ifstream in(dir / "r.json");
  auto json = nlohmann::json::parse(in);
  const auto& scenes = json["scenesVisited"];
  EXPECT_NE(std::find(scenes.begin(), scenes.end(), "GamePlay20"), scenes.end()) << scenes.dump();
  EXPECT_EQ(json["tour"]["failed"], "");
  std::filesystem::remove_all(dir);
}

// A tour that cannot go on (here: a build that holds no track to race) says why and ends the run
// with a status of its own, instead of tapping on for fifteen minutes and reporting success.
TEST(DemoRun, ATourThatCannotGoOnSaysWhyAndFails) {
  auto dir = test::FreshDataDir("demo-no-tracks");
  const auto assets = dir / "assets";
  std::filesystem::create_directories(assets);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KM_KOTAMOTO_BIN).parent_path() / "assets"))
    if (entry.path().filename() != "tracks") std::filesystem::create_directory_symlink(entry.path(), assets / entry.path().filename());
  ::setenv("KOTAMOTO_ASSETS", assets.c_str(), 1);
  test::GameProcess game({"--headless", "--autopilot", "--data-dir", (dir / "data").string()});
  ::unsetenv("KOTAMOTO_ASSETS");
  EXPECT_EQ(game.Wait(600), app::kTourFailed) << game.Output();
  EXPECT_NE(game.Output().find("[tour] cannot go on: no track of this build is unlocked"), std::string::npos) << game.Output();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace km
