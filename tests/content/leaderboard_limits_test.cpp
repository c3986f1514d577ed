// The fastest times the game and the server allow on each track follow the tracks as shipped
// and the fastest motor, so a track or a bike that changes cannot leave the limit behind.
#include <gtest/gtest.h>

#include "bikes/ArcadeBikeController.h"
#include "content/bikes/BikePrefab.h"
#include "content/tracks/TrackData.h"
#include "platform/online/Leaderboard.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using namespace km::online;

TEST(Leaderboard, EachTracksLimitFollowsItsRacePath) {
  for (int track = 1; track <= kLeaderboardTracks; ++track) {
    SCOPED_TRACE(track);
    auto def = km::content::LoadTrack(track);
    ASSERT_TRUE(def);
    TrackBound bound = LeaderboardTrackBound(track);
    EXPECT_EQ(bound.laps, def->laps);
    EXPECT_LE(bound.lapLength, def->PathLength());
    EXPECT_GT(bound.lapLength, def->PathLength() - 1.0);
    EXPECT_EQ(FastestRaceMs(track), FastestLapMs(track) * def->laps);
    EXPECT_EQ(LeaderboardTrack(LeaderboardNode(track)), track);
  }
  for (const char* node : {"leaderboard0", "leaderboard21", "leaderboard07", "leaderboard", "users", "leaderboard1x"})
    EXPECT_EQ(LeaderboardTrack(node), 0) << node;
  EXPECT_EQ(FastestLapMs(0), 0);
}

class LeaderboardBikes : public km::test::HeadlessWorld {};

TEST_F(LeaderboardBikes, NoMotorIsFasterThanTheLimitAssumes) {
  km::Node* bike = km::content::BuildPlayerBike(*world);
  auto* controller = bike->Get<ArcadeBikeController>();
  ASSERT_TRUE(controller);
  EXPECT_LE(controller->MaxSpeed, kFastestBikeSpeed);
}

}  // namespace
