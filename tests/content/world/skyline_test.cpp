// The distant skyline of every track: by the track's setting, beyond the play area and within
// the race camera's reach, and none of it in the way of physics or the riders' navigation.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/Game.h"
#include "content/tracks/TrackData.h"
#include "content/tracks/TrackRoad.h"
#include "content/tracks/TrackScene.h"
#include "content/tracks/TrackTerrain.h"
#include "content/world/Skyline.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/nav/Navigation.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "race/RaceLaneMarkings.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

using content::SkylineSetting;

struct SkylineVertices {
  std::vector<vec3> silhouettes, ground;  // colour alpha 1: own haze; 0: the scene's fog
};

SkylineVertices Collect(Node& skyline) {
  SkylineVertices v;
  for (MeshRenderer* r : skyline.GetAllInChildren<MeshRenderer>()) {
    const Mesh& m = *r->mesh;
    for (size_t i = 0; i < m.Vertices().size(); ++i)
      (m.Colors()[i].a > 0.5f ? v.silhouettes : v.ground).push_back(r->GetNode().TransformPoint(m.Vertices()[i]));
  }
  return v;
}

float Flat(const vec3& a, const vec3& b) { return glm::length(vec2(a.x - b.x, a.z - b.z)); }

class Skyline : public test::HeadlessWorld {};

TEST_F(Skyline, EveryTrackHasOneByItsSettingBeyondThePlayAreaAndWithinSight) {
  const std::vector<int> coast{2, 17}, hills{6, 11, 14, 18};
  for (int number = 1; number <= 20; ++number) {
    SCOPED_TRACE(number);
    auto track = content::LoadTrack(number);
    ASSERT_TRUE(track);
    const SkylineSetting want = std::count(coast.begin(), coast.end(), number) ? SkylineSetting::Coast
                                : std::count(hills.begin(), hills.end(), number) ? SkylineSetting::Hills
                                                                                 : SkylineSetting::City;
    EXPECT_EQ(content::SkylineSettingOf(*track), want);

    const auto centre = RaceLaneMarkings::BuildCurve(track->waypoints, true, 14);
    const auto frames = content::RoadFrames(centre, *track, 14);
    content::TrackTerrain terrain(*track, frames);
    World w;
    Node* skyline = content::BuildSkyline(w, *track, terrain);
    ASSERT_NE(skyline, nullptr);
    const auto renderers = skyline->GetAllInChildren<MeshRenderer>();
    EXPECT_GE(renderers.size(), 4u) << "in pieces, so the ones behind the camera are left out";
    for (MeshRenderer* r : renderers) {
      EXPECT_FALSE(r->castShadows);
      EXPECT_FALSE(r->receiveShadows);
    }
    EXPECT_TRUE(skyline->GetAllInChildren<Collider>().empty());

    const SkylineVertices v = Collect(*skyline);
    ASSERT_FALSE(v.silhouettes.empty());
    float nearest = 1e9f, furthest = 0, tallest = 0;
    for (const vec3& p : v.silhouettes) {
      tallest = std::max(tallest, p.y);
      for (const vec3& wp : track->waypoints) {
        nearest = std::min(nearest, Flat(p, wp));
        furthest = std::max(furthest, glm::distance(p, wp));
      }
    }
    EXPECT_GT(nearest, 400.0f) << "far beyond the play area";
    EXPECT_LT(furthest, content::kRaceCameraFarClip - 50) << "inside the race camera's far plane from anywhere on the track";
    EXPECT_GT(tallest, 40.0f) << "standing clear of the horizon";
    if (want == SkylineSetting::City) {  // over the track's own blocks, which hide most of it
      EXPECT_GT(tallest, std::min(4.0f * track->city.maxHeight, 300.0f)) << "blocks up to " << track->city.maxHeight;
    }
    // The far ground starts where the terrain ends: it never covers the land the track is on.
    vec2 lo, hi;
    terrain.Extent(lo, hi);
    for (const vec3& p : v.ground) {
      const bool inside = p.x > lo.x + 0.01f && p.x < hi.x - 0.01f && p.z > lo.y + 0.01f && p.z < hi.y - 0.01f;
      ASSERT_FALSE(inside) << p.x << ", " << p.z;
    }
  }
}

TEST_F(Skyline, NothingOfItCollidesOrJoinsTheNavigationMesh) {
  content::RegisterGame();
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  Frame();
  Node* skyline = world->FindNode("Skyline");
  ASSERT_NE(skyline, nullptr);
  NavMesh* nav = world->System<NavSystem>().Mesh();
  ASSERT_NE(nav, nullptr);
  const SkylineVertices v = Collect(*skyline);
  int probed = 0;
  for (size_t i = 0; i < v.silhouettes.size(); i += 97) {
    const vec3 p = v.silhouettes[i];
    if (p.y < 10) continue;
    ++probed;
    // Straight down onto a tower's roof or a hill's ridge: nothing is there to hit above the
    // plain, and no walkable surface lies anywhere near it.
    RaycastHit hit;
    const bool hitSomething = Physics::Raycast(p + vec3(0, 60, 0), -kUp, hit, 60 + p.y - 1.0f);
    EXPECT_FALSE(hitSomething) << "at " << p.x << ", " << p.y << ", " << p.z;
    vec3 onMesh;
    EXPECT_FALSE(nav->NearestPoint(vec3(p.x, 0, p.z), 60.0f, onMesh));
  }
  EXPECT_GT(probed, 5);
}

}  // namespace
}  // namespace km
