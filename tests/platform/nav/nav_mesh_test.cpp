// The navigation mesh built from triangles: nearest points, paths and carving boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/nav/NavFixture.h"
#include "tests/support/HangGuard.h"

namespace km {
namespace {

class NavMeshTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLogEcho(false); }
  // Whether the mesh covers the ground point (x, 0, z).
  static bool Covered(const NavMesh& mesh, float x, float z) {
    vec3 out;
    return mesh.NearestPoint({x, 0.3f, z}, 0.4f, out);
  }
};

TEST_F(NavMeshTest, NearestPointIsOnTheMeshAndWithinTheRadius) {
  auto mesh = test::Square();
  ASSERT_NE(mesh, nullptr);
  EXPECT_GT(mesh->PolygonCount(), 0);
  // The walkable edge sits one agent radius (1) inside the 20-unit floor edge.
  struct Case { vec3 p; float radius; bool found; vec3 near; };
  const Case cases[] = {
      {{3, 1.5f, -4}, 2, true, {3, 0, -4}},   // above the floor: straight down
      {{25, 0, 0}, 7, true, {19, 0, 0}},      // beside it: the nearest edge
      {{25, 0, 0}, 5, false, {}},             // beside it, out of reach
      {{24, 0, 24}, 6, false, {}},            // inside the search box's corner, beyond the radius
      {{0, 40, 0}, 5, false, {}},             // far above
  };
  for (const Case& c : cases) {
    vec3 out(-99);
    EXPECT_EQ(mesh->NearestPoint(c.p, c.radius, out), c.found) << c.p.x << "," << c.p.y << "," << c.p.z;
    if (!c.found) continue;
    EXPECT_NEAR(out.x, c.near.x, 0.6f);
    EXPECT_NEAR(out.z, c.near.z, 0.6f);
    EXPECT_NEAR(out.y, 0, 0.45f);
    EXPECT_LE(glm::distance(out, c.p), c.radius);
  }
  vec3 out;
  EXPECT_FALSE(mesh->NearestPoint({NAN, 0, 0}, 5, out));
  EXPECT_FALSE(mesh->NearestPoint({0, 0, 0}, -1, out));
}

TEST_F(NavMeshTest, PathsAreCompletePartialOrInvalid) {
  auto mesh = test::UShape();
  ASSERT_NE(mesh, nullptr);
  NavPath path;

  // Up one arm, round the base and up the other: the corners turn the inner corners of the U.
  EXPECT_EQ(mesh->FindPath({-11, 0, 36}, {11, 0, 36}, path), NavPathStatus::Complete);
  ASSERT_GE(path.corners.size(), 4u);
  EXPECT_NEAR(path.corners.front().x, -11, 0.5f);
  EXPECT_NEAR(path.corners.back().x, 11, 0.5f);
  EXPECT_NEAR(path.corners.back().z, 36, 0.5f);
  for (const vec3& c : path.corners) EXPECT_FALSE(std::fabs(c.x) < 6 && c.z > 9.5f) << "through the gap at " << c.x << "," << c.z;
  float lowest = 1e9f;
  for (const vec3& c : path.corners) lowest = std::min(lowest, c.z);
  EXPECT_LT(lowest, 9.5f);

  // Ends off the mesh: no path at all.
  EXPECT_EQ(mesh->FindPath({0, 0, 30}, {11, 0, 36}, path), NavPathStatus::Invalid);
  EXPECT_TRUE(path.corners.empty());
  EXPECT_EQ(mesh->FindPath({-11, 0, 36}, {60, 0, 0}, path), NavPathStatus::Invalid);
  EXPECT_EQ(mesh->FindPath({-11, NAN, 36}, {11, 0, 36}, path), NavPathStatus::Invalid);

  // An island the mesh does not reach: partial, ending on our side where it comes closest.
  NavGeometry g;
  test::Floor(g, -10, -10, 10, 10);
  test::Floor(g, 30, -10, 50, 10);
  auto islands = NavMesh::Build(g);
  ASSERT_NE(islands, nullptr);
  EXPECT_EQ(islands->FindPath({0, 0, 0}, {40, 0, 0}, path), NavPathStatus::Partial);
  ASSERT_GE(path.corners.size(), 2u);
  EXPECT_NEAR(path.corners.back().x, 9, 0.6f);
  EXPECT_NEAR(path.corners.back().z, 0, 0.6f);
}

TEST_F(NavMeshTest, ASearchLongerThanTheCorridorLimitIsPartial) {
  // A road far longer than one search can hold: the search stops at its corridor limit, and a
  // path that stops short of the goal must never read as complete.
  NavGeometry g;
  test::Floor(g, -3, 0, 3, 24000);
  auto road = NavMesh::Build(g);
  ASSERT_NE(road, nullptr);
  NavPath path;
  ASSERT_EQ(road->FindPath({0, 0, 5}, {0, 0, 300}, path), NavPathStatus::Complete);  // a short way is whole
  EXPECT_EQ(road->FindPath({0, 0, 5}, {0, 0, 23990}, path), NavPathStatus::Partial);
  ASSERT_FALSE(path.corners.empty());
  EXPECT_LT(path.corners.back().z, 23000);
}

// Kept tiles make the very mesh a build makes; a kept file that is damaged, or that was built
// from other settings or for another track, or that is no regular file, is not used: the mesh is built anew (and kept again).
TEST_F(NavMeshTest, KeptTilesGiveTheSameMeshAndADamagedFileIsBuiltAgain) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("km-nav-keep-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  NavGeometry g;
  test::Floor(g, -15, 0, -7, 40);
  test::Floor(g, 7, 0, 15, 40);
  test::Floor(g, -7, 0, 7, 8);
  auto pathOf = [](const NavMesh& mesh) {
    NavPath path;
    EXPECT_EQ(mesh.FindPath({-11, 0, 36}, {11, 0, 36}, path), NavPathStatus::Complete);
    return path.corners;
  };
  auto fresh = NavMesh::Build(g);
  ASSERT_NE(fresh, nullptr);
  const std::vector<vec3> expected = pathOf(*fresh);

  auto first = NavMesh::Build(g, {}, dir);  // builds and keeps
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  const std::filesystem::path file = std::filesystem::directory_iterator(dir)->path();
  const auto size = std::filesystem::file_size(file);

  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* warning;  // nullptr: the kept tiles are used without a word
  } cases[] = {
      {"kept", [] {}, nullptr},
      {"a byte flipped", [&] {
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(size / 2));
         f.put('Z');
       }, "fails its checksum"},
      {"cut short", [&] { std::filesystem::resize_file(file, size - 9); }, "cut short"},
      {"not a tile file", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << "hello"; },
       "shorter than its header"},
      {"another track's tiles", [&] {
         const auto other = dir / "other";
         ASSERT_NE(NavMesh::Build(g, {}, other, "track 2"), nullptr);
         std::filesystem::copy_file(std::filesystem::directory_iterator(other)->path(), file,
                                    std::filesystem::copy_options::overwrite_existing);
         std::filesystem::remove_all(other);
       }, "holds the tiles of track 2"},
      {"a pipe in its place", [&] {
         std::filesystem::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         // And where this process writes the new tiles before it renames them.
         ASSERT_EQ(::mkfifo((file.string() + ".tmp" + std::to_string(::getpid())).c_str(), 0600), 0);
       }, "it is a pipe, not a regular file"},
  };
  test::HangGuard guard(120, "building over kept tiles that are no regular file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    LogCapture log;
    auto again = NavMesh::Build(g, {}, dir);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->PolygonCount(), fresh->PolygonCount());
    EXPECT_EQ(pathOf(*again), expected);
    if (c.warning) EXPECT_TRUE(log.ContainsWarning(c.warning));
    else EXPECT_FALSE(log.ContainsWarning("[nav]"));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(std::filesystem::file_size(file), size) << "the tiles were not kept again whole";
  }
  // Other settings are another build: a file of their own, this one left alone.
  NavBuildSettings coarser;
  coarser.cellSize = 0.6f;
  ASSERT_NE(NavMesh::Build(g, coarser, dir), nullptr);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
  std::filesystem::remove_all(dir);
}

TEST_F(NavMeshTest, GeometryTooWideForTheTileGridBuildsNoMeshAndSaysSo) {
  // Floors a million units apart would overflow the tile grid: refused before any allocation.
  NavGeometry g;
  test::Floor(g, -1e6f, -1e6f, -1e6f + 20, -1e6f + 20);
  test::Floor(g, 1e6f, 1e6f, 1e6f + 20, 1e6f + 20);
  LogCapture log;
  EXPECT_EQ(NavMesh::Build(g), nullptr);
  EXPECT_TRUE(log.ContainsWarning("[nav]"));
  NavGeometry bad;
  test::Floor(bad, 0, 0, NAN, 10);
  EXPECT_EQ(NavMesh::Build(bad), nullptr);
}

TEST_F(NavMeshTest, ABoxCarvesItsFootprintAndRemovingItHeals) {
  auto mesh = test::UShape();
  ASSERT_NE(mesh, nullptr);
  NavPath path;
  // A box across the base cuts the U in two.
  NavMesh::ObstacleId wall = mesh->AddBoxObstacle({0, 1, 4}, {1, 1, 6}, 0);
  ASSERT_NE(wall, 0u);
  EXPECT_TRUE(mesh->Update());
  EXPECT_FALSE(Covered(*mesh, 0, 4));
  EXPECT_EQ(mesh->FindPath({-11, 0, 36}, {11, 0, 36}, path), NavPathStatus::Partial);
  EXPECT_LT(path.corners.back().x, -1);

  ASSERT_TRUE(mesh->RemoveObstacle(wall));
  EXPECT_TRUE(mesh->Update());
  EXPECT_TRUE(Covered(*mesh, 0, 4));
  EXPECT_EQ(mesh->FindPath({-11, 0, 36}, {11, 0, 36}, path), NavPathStatus::Complete);
}

TEST_F(NavMeshTest, TurnedBoxesCarveTurnedFootprints) {
  // A 2 × 16 plank turned 45° to the right (its length from +z towards +x) covers (4, 4) and
  // (-4, -4), not (4, -4).
  auto mesh = test::Square();
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh->AddBoxObstacle({0, 1, 0}, {1, 1, 8}, 45), 0u);
  mesh->Update();
  EXPECT_FALSE(Covered(*mesh, 4, 4));
  EXPECT_FALSE(Covered(*mesh, -4, -4));
  EXPECT_TRUE(Covered(*mesh, 4, -4));
  EXPECT_TRUE(Covered(*mesh, -4, 4));
  // A path across the plank goes round one of its ends.
  NavPath path;
  EXPECT_EQ(mesh->FindPath({-6, 0, 6}, {6, 0, -6}, path), NavPathStatus::Complete);
  EXPECT_GE(path.corners.size(), 3u);
}

TEST_F(NavMeshTest, UnusableInputBuildsNoMeshAndSaysWhy) {
  LogCapture log;
  EXPECT_EQ(NavMesh::Build(NavGeometry{}), nullptr);
  EXPECT_TRUE(log.ContainsWarning("no walkable geometry"));

  NavGeometry wall;  // upright: nothing to stand on
  wall.AddTriangle({0, 0, 0}, {0, 10, 0}, {10, 0, 0});
  EXPECT_EQ(NavMesh::Build(wall), nullptr);
  EXPECT_TRUE(log.ContainsWarning("nothing in the geometry is walkable"));

  NavGeometry floor;
  test::Floor(floor, 0, 0, 10, 10);
  NavBuildSettings bad;
  bad.tileSize = 4;
  EXPECT_EQ(NavMesh::Build(floor, bad), nullptr);
  EXPECT_TRUE(log.ContainsWarning("settings out of range"));
}

TEST_F(NavMeshTest, FloorsFacingEitherWayAreWalkableAndSpanManyTiles) {
  // Wound the other way round from the fixture's floors, and 150 units across: 7 × 7 tiles.
  NavGeometry g;
  g.AddTriangle({-75, 0, -75}, {75, 0, 75}, {-75, 0, 75});
  g.AddTriangle({-75, 0, -75}, {75, 0, -75}, {75, 0, 75});
  auto mesh = NavMesh::Build(g);
  ASSERT_NE(mesh, nullptr);
  EXPECT_GE(mesh->TileCount(), 36);
  NavPath path;
  EXPECT_EQ(mesh->FindPath({-70, 0, -70}, {70, 0, 70}, path), NavPathStatus::Complete);
  EXPECT_EQ(path.corners.size(), 2u);  // a straight line across the tile seams
}

}  // namespace
}  // namespace km
