// The ground is left out only where the road's surface covers it: the middle of the road off its
// bridges, never under a bridge (the land and the railway below are seen from the side) and never
// past the pavement.
#include <gtest/gtest.h>

#include "content/tracks/TrackData.h"
#include "content/tracks/TrackRoad.h"
#include "content/tracks/TrackTerrain.h"
#include "race/RaceLaneMarkings.h"

namespace km::test {
namespace {

TEST(TerrainGround, LeftOutUnderTheRoadOnlyAndNeverUnderABridge) {
  for (int number : {1, 7}) {
    SCOPED_TRACE(testing::Message() << "track " << number);
    std::optional<content::TrackDef> track = content::LoadTrack(number);
    ASSERT_TRUE(track);
    const std::vector<vec3> centre = RaceLaneMarkings::BuildCurve(track->waypoints, true, 14);
    const std::vector<content::RoadFrame> frames = content::RoadFrames(centre, *track, 14);
    const content::TrackTerrain terrain(*track, frames);
    const float clear = content::RoadClearance(*track);
    // A patch of ground two units across round a point.
    auto patchAt = [&](const vec3& p) {
      return terrain.UnderRoad(p + vec3(-1, 0, -1), p + vec3(1, 0, -1), p + vec3(0, 0, 1));
    };
    int bridges = 0, covered = 0;
    for (const content::RoadFrame& f : frames) {
      bridges += f.bridge ? 1 : 0;
      const bool under = patchAt(f.centre);
      covered += under ? 1 : 0;
      if (f.bridge) {
        EXPECT_FALSE(under) << "under the bridge at " << f.along;
      }
      for (float side : {-1.0f, 1.0f}) EXPECT_FALSE(patchAt(f.At(side * (clear + 0.5f)))) << "past the pavement at " << f.along;
    }
    EXPECT_GT(covered, static_cast<int>(frames.size()) / 2) << "most of the road hides the ground under it";
    if (number == 7) {
      EXPECT_GT(bridges, 0) << "track 7 has its bridges";
    }
  }
}

}  // namespace
}  // namespace km::test
