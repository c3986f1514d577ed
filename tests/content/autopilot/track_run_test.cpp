// The game's own command line rides a whole race of track 1 against the computer riders and
// reports it; a race that can
// never finish ends the run instead of holding it forever.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "content/tracks/RaceResultsLog.h"
#include "platform/core/App.h"
#include "platform/core/Report.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

// Runs the built game as a separate process, then judges it only by what it leaves behind: the
// exit status, the JSON report, the two pictures and the log.
TEST(TrackRun, HeadlessAutopilotRaceWritesStandingsLapTimesAndPictures) {
  auto dir = test::FreshDataDir("track-run");
  // The cd makes the relative report, picture, data and log names land in this test's own
  // directory. Both output streams go to run.log, which is searched below.
  std::string cmd = "cd " + dir.string() + " && " + KM_KOTAMOTO_BIN +
                    " --headless --scene GamePlay1 --autopilot --report r.json --screenshot a.png@30"
                    " --screenshot b.png@600 --data-dir data > run.log 2>&1";
  int status = std::system(cmd.c_str());
  // system() returns a wait status, not an exit code; WEXITSTATUS means something only after a
  // normal exit, so this check comes first.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(dir / "r.json");
  // With exceptions off, malformed or missing JSON yields a discarded value, which the next line
  // turns into a plain test failure.
  nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  const auto& race = report["race"];
  EXPECT_TRUE(race["final"].get<bool>());
  EXPECT_TRUE(race["playerFinished"].get<bool>());
  const int position = race["playerPosition"].get<int>();
  ASSERT_GE(position, 1);
  ASSERT_LE(position, 12);
  ASSERT_EQ(race["standings"].size(), 12u);
  // Positions count from 1 and the array from 0, so first place is element 0. The asserts above
  // keep the index in range.
  const auto& you = race["standings"][position - 1];
  EXPECT_EQ(you["name"], "You");
  EXPECT_TRUE(you["isPlayer"].get<bool>());
  EXPECT_EQ(you["lapTimes"].size(), 5u);
  EXPECT_GT(you["raceTime"].get<double>(), 100.0);
  std::set<std::string> names;
  for (const auto& rider : race["standings"]) {
    names.insert(rider["name"].get<std::string>());
    EXPECT_GE(rider["lapsCompleted"].get<int>(), 3) << rider["name"];
  }
  EXPECT_EQ(names.size(), 12u);  // every rider under a name of its own
  EXPECT_EQ(report["screenshots"], 2);
  EXPECT_GT(std::filesystem::file_size(dir / "a.png"), 10000u);
  EXPECT_GT(std::filesystem::file_size(dir / "b.png"), 10000u);
  std::ifstream log(dir / "run.log");
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("[race] You completed lap 3"), std::string::npos);
  EXPECT_NE(text.find("[race] final standings:"), std::string::npos);
  // A failed ASSERT returns before this line, so the directory and its log stay for inspection.
  std::filesystem::remove_all(dir);
}

using StuckRace = test::HeadlessWorld;

TEST_F(StuckRace, ANeverFinishingRaceEndsTheHeadlessRun) {
  content::RegisterGame();
  App::Current().headless = true;  // no autopilot: the bike never moves
  Report::Clear();
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  // The component comes with the scene, so the limit can be shortened only after loading; the ten
  // simulated seconds then run well past it.
  world->FindFirst<RaceResultsLog>()->giveUpAfter = 2;
  LogCapture log;
  Simulate(10);
  EXPECT_TRUE(App::QuitRequested());
  EXPECT_TRUE(log.ContainsWarning("has not finished after 2 s"));
  EXPECT_TRUE(Report::Data()["race"]["gaveUp"].get<bool>());
  EXPECT_FALSE(Report::Data()["race"]["playerFinished"].get<bool>());
}

// Rounding to hundredths must carry into the minutes: 59.999 s becomes 6000 hundredths, shown as
// 1:00.00 and not 0:60.00. A negative time prints as a dash, while zero is a real time.
TEST(RaceTimes, MinutesSecondsHundredths) {
  struct Case { float seconds; const char* text; };
  for (Case c : {Case{0, "0:00.00"}, Case{40.333f, "0:40.33"}, Case{201.03f, "3:21.03"}, Case{59.999f, "1:00.00"},
                 Case{-1, "-"}}) {
    EXPECT_EQ(FormatRaceTime(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
}  // namespace km
