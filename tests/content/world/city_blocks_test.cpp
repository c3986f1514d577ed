// The city around a circuit: buildings stand clear of the road and of one another.
#include <gtest/gtest.h>

#include "content/tracks/CityBlocks.h"
#include "platform/core/Log.h"
#include "race/RaceLaneMarkings.h"

namespace km::content {
namespace {

TEST(CityBlocks, TrackOneIsLinedWithBuildingsThatKeepOffTheRoad) {
  SetLogEcho(false);
  auto track = LoadTrack(1);
  ASSERT_TRUE(track.has_value());
  auto centre = RaceLaneMarkings::BuildCurve(track->waypoints, true, 14);
  auto blocks = PlanCityBlocks(centre, *track);
  EXPECT_GE(blocks.size(), 40u);
  const float clear = track->roadWidth * 0.5f + track->kerbWidth + track->city.setback;
  // Checked against a finer line than the one the plan used: the road between samples too.
  auto fine = RaceLaneMarkings::BuildCurve(track->waypoints, true, 40);
  for (size_t i = 0; i < blocks.size(); ++i) {
    float nearest = 1e9f;
    for (const vec3& p : fine) nearest = std::min(nearest, DistanceToFootprint(blocks[i], p));
    EXPECT_GE(nearest, clear - 0.5f) << "block " << i;
    EXPECT_GE(blocks[i].size.y, track->city.minHeight);
    EXPECT_LE(blocks[i].size.y, track->city.maxHeight * 1.3f);  // back rows stand taller
    // No block's centre lies inside another.
    for (size_t j = 0; j < blocks.size(); ++j)
      if (i != j) {
        EXPECT_GT(DistanceToFootprint(blocks[j], blocks[i].centre), 0.0f) << i << " in " << j;
      }
  }
  // The same data always gives the same city.
  auto again = PlanCityBlocks(centre, *track);
  ASSERT_EQ(again.size(), blocks.size());
  EXPECT_EQ(again.front().centre, blocks.front().centre);
}

TEST(CityBlocks, FootprintDistance) {
  CityBlock b;
  b.centre = {10, 0, 0};
  b.size = {4, 10, 2};
  b.yaw = 90;  // the frontage now runs along z
  EXPECT_EQ(DistanceToFootprint(b, {10, 5, 0}), 0.0f);
  EXPECT_NEAR(DistanceToFootprint(b, {13, 0, 0}), 2.0f, 1e-4f);  // depth 2 now lies along x
  EXPECT_NEAR(DistanceToFootprint(b, {10, 0, 5}), 3.0f, 1e-4f);
}

}  // namespace
}  // namespace km::content
