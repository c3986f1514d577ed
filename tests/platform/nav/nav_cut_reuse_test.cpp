// Moving cuts: a tile whose cells come out as at an earlier rebuild takes that rebuild's polygons
// back, and the mesh is then the one a fresh build of the same cuts gives.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/nav/NavFixture.h"

namespace km {
namespace {

struct Pose {
  vec3 centre;
  float yaw;
};

// What the mesh answers over the whole floor: nearest points on a grid and a few long paths.
std::vector<vec3> Answers(const NavMesh& mesh) {
  std::vector<vec3> out;
  for (float x = -29; x <= 29; x += 1.5f)
    for (float z = -29; z <= 29; z += 1.5f) {
      vec3 p(-1000);
      mesh.NearestPoint({x, 0.3f, z}, 2.0f, p);
      out.push_back(p);
    }
  // Ends off every line through the tiles' corners: a path along such a line may take either
  // tile, as the order of the mesh's links says, and that order follows the history of rebuilds.
  const vec3 ends[] = {{-27.3f, 0, -25.9f}, {26.1f, 0, 27.7f}, {-25.2f, 0, 26.6f}, {27.4f, 0, -23.8f}, {1.3f, 0, -27.1f}};
  for (const vec3& a : ends)
    for (const vec3& b : ends) {
      NavPath path;
      mesh.FindPath(a, b, path);
      out.push_back(vec3(static_cast<float>(path.status), static_cast<float>(path.corners.size()), 0));
      out.insert(out.end(), path.corners.begin(), path.corners.end());
    }
  return out;
}

TEST(NavCutReuse, TilesTakenBackGiveTheMeshAFreshBuildOfTheSameCutsGives) {
  SetLogEcho(false);
  // A 60 × 60 floor: 3 × 3 tiles of 24 units. A car-sized box drives across it and back, through
  // the middle tile's corner and on into the next tiles, with a fixed box standing in one tile.
  NavGeometry floor;
  test::Floor(floor, -30, -30, 30, 30);
  auto moving = NavMesh::Build(floor);
  ASSERT_NE(moving, nullptr);
  const vec3 half(1.0f, 1.0f, 2.5f);
  const Pose standing{{18, 1, -18}, 30};
  ASSERT_NE(moving->AddBoxObstacle(standing.centre, half, standing.yaw), 0u);
  std::vector<Pose> route;
  for (float x = -26; x <= 26; x += 1.3f) route.push_back({{x, 1, 0.4f * x + 3}, 68});
  for (float x = 26; x >= -26; x -= 2.6f) route.push_back({{x, 1, 0.4f * x + 3}, 248});

  NavMesh::ObstacleId car = 0;
  for (const Pose& at : route) {
    if (car) {
      ASSERT_TRUE(moving->RemoveObstacle(car));
    }
    car = moving->AddBoxObstacle(at.centre, half, at.yaw);
    ASSERT_NE(car, 0u);
    ASSERT_TRUE(moving->Update());
    ASSERT_TRUE(moving->IsCutComplete(car));

    auto fresh = NavMesh::Build(floor);
    ASSERT_NE(fresh, nullptr);
    fresh->AddBoxObstacle(standing.centre, half, standing.yaw);
    fresh->AddBoxObstacle(at.centre, half, at.yaw);
    ASSERT_TRUE(fresh->Update());
    ASSERT_EQ(moving->PolygonCount(), fresh->PolygonCount()) << "car at " << at.centre.x;
    ASSERT_EQ(Answers(*moving), Answers(*fresh)) << "car at " << at.centre.x;
  }
  // The car's bounds reach into tiles its cells leave alone, and the tiles it has left go back
  // to their uncut cells: both are taken back rather than built.
  EXPECT_GT(moving->TilesReusedForCuts(), 10);
  EXPECT_GT(moving->TilesBuiltForCuts(), 10);

  // Gone, the car leaves the mesh as the standing box alone makes it.
  ASSERT_TRUE(moving->RemoveObstacle(car));
  ASSERT_TRUE(moving->Update());
  auto standingOnly = NavMesh::Build(floor);
  standingOnly->AddBoxObstacle(standing.centre, half, standing.yaw);
  ASSERT_TRUE(standingOnly->Update());
  EXPECT_EQ(Answers(*moving), Answers(*standingOnly));
}

}  // namespace
}  // namespace km
