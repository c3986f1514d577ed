// Boxes wider than a tile: cut whole, whichever way they are turned, and healed whole when they
// go; a box that cannot fit says so.
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "tests/platform/nav/NavFixture.h"

namespace km {
namespace {

// Points on a 9 × 9 grid inside a box of `size` centred on the origin and turned `yaw` degrees.
int WalkableInside(const NavMesh& mesh, float size, float yaw) {
  int walkable = 0;
  const quat turn = AngleAxis(yaw, kUp);
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < 9; ++k) {
      const vec3 local(-0.45f * size + i * 0.1125f * size, 0.3f, -0.45f * size + k * 0.1125f * size);
      vec3 out;
      walkable += mesh.NearestPoint(turn * local, 0.4f, out);
    }
  return walkable;
}

TEST(NavBigBoxes, ABoxOverManyTilesIsCutWholeAndHealsWhole) {
  SetLogEcho(false);
  // 24-unit tiles: a 40 × 40 box spans up to 3 × 3 of them, turned even more.
  auto mesh = test::Square(45);
  ASSERT_NE(mesh, nullptr);
  for (float yaw : {0.0f, 30.0f, 45.0f}) {
    SCOPED_TRACE(yaw);
    const NavMesh::ObstacleId id = mesh->AddBoxObstacle(vec3(0, 1, 0), vec3(20, 1, 20), yaw);
    ASSERT_NE(id, 0u);
    EXPECT_GT(mesh->PieceCount(id), 1);
    mesh->Update();
    EXPECT_TRUE(mesh->IsCutComplete(id));
    EXPECT_EQ(WalkableInside(*mesh, 40, yaw), 0);
    vec3 out;
    EXPECT_TRUE(mesh->NearestPoint({0, 0.3f, 35}, 0.4f, out));  // beyond the box the floor stays
    ASSERT_TRUE(mesh->RemoveObstacle(id));
    mesh->Update();
    EXPECT_EQ(WalkableInside(*mesh, 40, yaw), 81);
  }
}

TEST(NavBigBoxes, ABoxNeedingMoreObstaclesThanTheMeshHoldsIsRefusedWithALogLine) {
  SetLogEcho(false);
  NavGeometry g;
  test::Floor(g, -100, -100, 100, 100);
  NavBuildSettings s;
  s.maxObstacles = 8;
  auto mesh = NavMesh::Build(g, s);
  ASSERT_NE(mesh, nullptr);
  LogCapture log;
  EXPECT_EQ(mesh->AddBoxObstacle(vec3(0), vec3(90, 1, 90), 0), 0u);
  EXPECT_TRUE(log.ContainsWarning("more than the mesh holds"));
  // Small boxes still fit until the obstacles run out; the one too many is refused and logged once.
  for (int i = 0; i < 8; ++i) EXPECT_NE(mesh->AddBoxObstacle(vec3(i * 10.0f - 40, 0, 0), vec3(1), 0), 0u);
  EXPECT_EQ(mesh->AddBoxObstacle(vec3(50, 0, 0), vec3(1), 0), 0u);
  EXPECT_TRUE(log.ContainsWarning("no room for more obstacles"));
}

}  // namespace
}  // namespace km
