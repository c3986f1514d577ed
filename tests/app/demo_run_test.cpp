// The headless demo as a developer starts it: the executable plays the loop from the garage by
// taps, two races, and ends in the garage; the report lists the scenes and each race's result.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace km
