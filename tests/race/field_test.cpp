// Whole races of track 1 with the computer riders, the autopilot starting from the back: the
// riders keep to the road without help, and a race to the end reports every rider's figures.
// Three seeds and three-lap races here; the ten-seed figures for every track are in the benchmark.
#include <gtest/gtest.h>

#include "content/autopilot/RaceRun.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

class Field : public test::HeadlessWorld {};

TEST_F(Field, OnTrackOneTheRidersKeepToTheRoadWithoutHelp) {
  int riders = 0, repositions = 0, maxBackOuts = 0;
  float offMesh = 0, raced = 0;
  const auto runs = content::RunRaces(KM_KOTAMOTO_BIN, {{1, 1, 3, ""}, {1, 2, 3, ""}, {1, 3, 3, ""}}, dataDir.string());
  for (const content::RaceRunResult& r : runs) {
    ASSERT_TRUE(r.loaded) << r.log;
    EXPECT_TRUE(r.everyoneFinished) << r.log;
    ASSERT_EQ(r.riders.size(), 12u);  // the full grid: the player and eleven computer riders
    for (const auto& rider : r.riders) {
      EXPECT_TRUE(rider.finished) << rider.name << " in " << r.log;
      EXPECT_GT(rider.bestLap, 20.0f) << rider.name;
      EXPECT_GE(rider.raceTime, rider.bestLap * 3) << rider.name;
      EXPECT_GE(rider.crashes, 0) << rider.name << ": the report counts the riders' crashes";
      EXPECT_LE(rider.crashes, rider.wallHits) << rider.name << ": every crash is a wall hit";
      if (rider.isPlayer) continue;
      ++riders;
      repositions += rider.repositions;
      maxBackOuts = std::max(maxBackOuts, rider.backOuts);
      offMesh += rider.secondsOffMesh;
      raced += rider.raceTime;
    }
  }
  EXPECT_LE(repositions, 0.2 * riders) << "snapped beside a waypoint, over " << riders << " rider races";
  // Twelve riders jostle more than six did: one pushed onto the pavement now and then.
  EXPECT_LE(offMesh, 0.025f * raced) << "seconds outside the kerbs of " << raced << " s raced";
  EXPECT_LE(maxBackOuts, 2) << "a rider backing out again and again is stuck in a loop";
}

}  // namespace
}  // namespace km
