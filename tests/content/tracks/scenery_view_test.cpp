// The view past the barriers on every track: a look out from the road's edge meets the city,
// trees, a wall, a hill, water or the circuit again within a short way, never an empty field.
#include <gtest/gtest.h>

#include <random>

#include "content/tracks/SceneryMesh.h"
#include "content/tracks/SceneryView.h"
#include "content/tracks/TrackScenery.h"
#include "platform/core/Log.h"
#include "platform/render/Mesh.h"
#include "race/RaceLaneMarkings.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

class SceneryView : public HeadlessWorld {};

TEST_F(SceneryView, EveryLookOutFromEveryTracksRoadMeetsSomething) {
  // Looks a rider's eye takes while riding: straight out and slanting forwards and back, taken
  // between the stations the scenery was filled at.
  const float slants[] = {0.0f, 25.0f, -25.0f};
  for (int number = 1; number <= 20; ++number) {
    SCOPED_TRACE(testing::Message() << "track " << number);
    std::optional<content::TrackDef> track = content::LoadTrack(number);
    ASSERT_TRUE(track);
    const std::vector<vec3> centre = RaceLaneMarkings::BuildCurve(track->waypoints, true, 14);
    const std::vector<content::RoadFrame> frames = content::RoadFrames(centre, *track, 14);
    content::TrackTerrain terrain(*track, frames);
    content::SceneryOutline outline;
    content::BuildScenery(*world, *track, centre, frames, terrain, &outline);
    const float clear = content::RoadClearance(*track);

    int looks = 0, empty = 0;
    std::string firstEmpty;
    float next = 4.0f;
    for (const content::RoadFrame& f : frames) {
      if (f.along < next || f.bridge || content::NearRailway(*track, f.centre, content::kCrossingView)) continue;
      next = f.along + 7.0f;
      for (float side : {-1.0f, 1.0f})
        for (float slant : slants) {
          const vec3 out = glm::normalize(AngleAxis(slant * side, kUp) * (f.right * side));
          const content::ViewLook look{f.At(side * clear), out, content::kViewReach + 10, clear};
          ++looks;
          if (content::ViewDistance(outline, terrain, look) <= look.reach) continue;
          if (++empty == 1)
            firstEmpty = Str("at ", static_cast<int>(f.along), " units along, ", side < 0 ? "left" : "right", ", slant ",
                             slant);
        }
    }
    ASSERT_GT(looks, 100);
    EXPECT_EQ(empty, 0) << empty << " of " << looks << " looks end on an empty field, the first " << firstEmpty;
    world = std::make_unique<World>();
  }
}

TEST(SceneryBuildings, EveryStyleOfBuildingHasWindowsInTheWallThatFacesTheRoad) {
  for (content::DistrictStyle style : {content::DistrictStyle::ShopHouse, content::DistrictStyle::Tower,
                                       content::DistrictStyle::House, content::DistrictStyle::Warehouse,
                                       content::DistrictStyle::Mixed}) {
    SCOPED_TRACE(static_cast<int>(style));
    content::CityBlock block;
    block.style = style;
    block.size = {16, 12, 12};
    content::SceneryMesh m;
    std::mt19937 rng(5);
    content::Building(m, block, content::Placement{vec3(0), 0}, rng);
    std::shared_ptr<Mesh> mesh = m.Build("Block");
    // The wall facing the road (+z, at half the depth) carries the picture's windows, not the
    // one plain texel that stands for a painted wall.
    const std::vector<vec3>& points = mesh->Vertices();
    const std::vector<vec2>& uvs = mesh->UVs();
    bool windows = false;
    for (size_t i = 0; i < points.size(); ++i)
      windows |= std::fabs(points[i].z - 6) < 0.05f && points[i].y > 3 && uvs[i] != content::SceneryMesh::kPlainUv;
    EXPECT_TRUE(windows);
  }
}

}  // namespace
}  // namespace km::test
