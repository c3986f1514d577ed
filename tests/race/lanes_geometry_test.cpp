// The racing line: the smoothed curve through the race path and the dashes cut from it.
#include <gtest/gtest.h>

#include <cmath>

#include "race/RaceLaneMarkings.h"

namespace {
using km::vec3;

const std::vector<vec3> kSquare = {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}};

float CurveLength(const std::vector<vec3>& c) {
  float total = 0;
  for (size_t i = 1; i < c.size(); ++i) total += glm::distance(c[i - 1], c[i]);
  return total;
}

TEST(LaneCurve, ClosedSquareHas57PointsThroughEveryWaypoint) {
  auto curve = RaceLaneMarkings::BuildCurve(kSquare, true, 14);
  ASSERT_EQ(curve.size(), 57u);
  for (size_t w = 0; w < kSquare.size(); ++w) {
    EXPECT_NEAR(glm::distance(curve[w * 14], kSquare[w]), 0.0f, 1e-4f) << "waypoint " << w;
  }
  EXPECT_EQ(curve.back(), curve.front());
}

TEST(LaneCurve, OpenPathStopsOnePointShortAndStillBendsAtItsEnds) {
  auto curve = RaceLaneMarkings::BuildCurve(kSquare, false, 14);
  ASSERT_EQ(curve.size(), 42u);
  // The last point is the last sample of the third segment, not the last waypoint.
  EXPECT_GT(glm::distance(curve.back(), kSquare[3]), 1.0f);
  EXPECT_NEAR(glm::distance(curve.back(), km::CatmullRom(kSquare[1], kSquare[2], kSquare[3], kSquare[0], 13.0f / 14)),
              0.0f, 1e-4f);
  // The first segment's leading neighbour wraps to the last waypoint, so it leaves the straight line.
  EXPECT_GT(std::fabs(curve[3].x), 0.5f);
}

TEST(LaneCurve, FewerThanTwoSamplesPerSegmentCountAsTwo) {
  for (int samples : {-3, 0, 1, 2}) {
    SCOPED_TRACE(samples);
    EXPECT_EQ(RaceLaneMarkings::BuildCurve(kSquare, true, samples).size(), 9u);
  }
  EXPECT_TRUE(RaceLaneMarkings::BuildCurve({{1, 2, 3}}, true, 14).empty());
}

TEST(LaneDashes, ADashEverySixUnitsThreeLongHalfWideAndLifted) {
  auto curve = RaceLaneMarkings::BuildCurve(kSquare, true, 14);
  auto dashes = RaceLaneMarkings::BuildDashes(curve, 3, 3, 0.5f, 0.1f);
  const float total = CurveLength(curve);
  EXPECT_EQ(dashes.DashCount(), static_cast<size_t>(std::floor((total - 3) / 6)) + 1);
  ASSERT_EQ(dashes.triangles.size(), dashes.DashCount() * 6);
  for (size_t d = 0; d < dashes.DashCount(); ++d) {
    const vec3* q = &dashes.corners[d * 4];
    SCOPED_TRACE(d);
    EXPECT_NEAR(glm::distance(q[0], q[1]), 0.5f, 1e-3f);            // across
    EXPECT_NEAR(glm::distance(q[0], q[3]), 3.0f, 0.05f);            // along (chord of a 3-unit arc)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(q[c].y, 0.1f, 1e-5f);   // flat path, lifted
    // Both triangles face up, and the right edge (Q1) lies to the right of travel.
    for (int t = 0; t < 2; ++t) {
      const uint32_t* tri = &dashes.triangles[d * 6 + t * 3];
      vec3 n = glm::cross(dashes.corners[tri[1]] - dashes.corners[tri[0]], dashes.corners[tri[2]] - dashes.corners[tri[0]]);
      EXPECT_GT(n.y, 0.0f);
    }
    vec3 travel = q[3] - q[0];
    EXPECT_GT(glm::cross(km::kUp, travel).x * (q[1] - q[0]).x + glm::cross(km::kUp, travel).z * (q[1] - q[0]).z, 0.0f);
  }
  // On the first straight the dashes start six units apart.
  vec3 start0 = (dashes.corners[0] + dashes.corners[1]) * 0.5f;
  vec3 start1 = (dashes.corners[4] + dashes.corners[5]) * 0.5f;
  EXPECT_NEAR(glm::distance(start0, start1), 6.0f, 0.05f);
}

TEST(LaneDashes, DegenerateLengthsEndAndBuildNothing) {
  auto curve = RaceLaneMarkings::BuildCurve(kSquare, true, 14);
  // Zero dash and gap: the walk steps by a tenth and every dash has no length.
  EXPECT_EQ(RaceLaneMarkings::BuildDashes(curve, 0, 0, 0.5f, 0.1f).DashCount(), 0u);
  // A curve shorter than one dash.
  std::vector<vec3> tiny = {{0, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(RaceLaneMarkings::BuildDashes(tiny, 3, 3, 0.5f, 0.1f).DashCount(), 0u);
  // A vertical line has no direction on the ground: skipped rather than a broken quad.
  std::vector<vec3> shaft = {{0, 0, 0}, {0, 50, 0}};
  EXPECT_EQ(RaceLaneMarkings::BuildDashes(shaft, 3, 3, 0.5f, 0.1f).DashCount(), 0u);
}

}  // namespace
