// The racing line as a scene object: one mesh, one unlit material, rebuilt in place.
#include <gtest/gtest.h>

#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "race/RaceLaneMarkings.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

using LaneMarkingsScene = test::HeadlessWorld;

// Lays out a closed square route, 100 units a side, as children W0 to W3 in travel order. The name
// is a parameter so that a test can build a path the marker would not find under "RacePath".
Node* MakePath(World& world, const char* name) {
  Node* path = world.CreateNode(name);
  const vec3 corners[] = {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}};
  for (int i = 0; i < 4; ++i) path->CreateChild(Str("W", i))->SetPosition(corners[i]);
  return path;
}

TEST_F(LaneMarkingsScene, BuildsOneUnlitMeshInItsOwnSpace) {
  MakePath(*world, "RacePath");
  Node* marker = world->CreateNode("LaneMarkings");
  // The marker sits at height 2 while the path stays at 0, so vertices written in world space
  // would show up as 0.1 instead of -1.9 in the height check below.
  marker->SetPosition({0, 2, 0});
  auto* lanes = marker->Add<RaceLaneMarkings>();
  // Set after Add and before the first frame: the material check at the end passes only if the
  // build waits for that frame and does not run inside Add.
  lanes->color = {1, 0.9f, 0.2f, 1};
  Frame();
  Node* child = marker->FindChild(RaceLaneMarkings::ChildName);
  ASSERT_NE(child, nullptr);
  auto* renderer = child->Get<MeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(renderer->mesh, nullptr);
  EXPECT_EQ(renderer->mesh->name, "LaneDashes");
  EXPECT_EQ(renderer->mesh->IndexFormatUsed(), IndexFormat::UInt32);
  // Each dash has four corners of its own, so more than 200 vertices means more than 50 dashes
  // around the square.
  EXPECT_GT(renderer->mesh->VertexCount(), 200u);
  EXPECT_TRUE(renderer->mesh->Normals().empty());
  // The path lies at height 0 and the marker at 2: local heights are 0.1 − 2.
  EXPECT_NEAR(renderer->mesh->Vertices()[0].y, -1.9f, 1e-4f);
  EXPECT_FALSE(renderer->castShadows);
  EXPECT_FALSE(renderer->receiveShadows);
  auto material = renderer->SharedMaterial();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->shader, Shader::Find("Unlit/Color"));
  EXPECT_EQ(material->color, vec4(1, 0.9f, 0.2f, 1));

  // A rebuild replaces the line rather than adding a second one.
  lanes->dashLength = 6;
  lanes->BuildMarkings();
  // The children are counted a frame after the rebuild, so an old line whose removal waits for the
  // end of the frame is not taken for a second one.
  Frame();
  int lines = 0;
  // FindChild would return a single match and hide a duplicate, so every child is compared and
  // each match adds 1.
  for (Node* c : marker->Children()) lines += c->Name() == RaceLaneMarkings::ChildName;
  EXPECT_EQ(lines, 1);
  EXPECT_LT(marker->FindChild(RaceLaneMarkings::ChildName)->Get<MeshRenderer>()->mesh->VertexCount(),
            renderer ? 10000u : 0u);
}

// No node here is called "RacePath", so the line can only come from pathParent. It has to be
// assigned before the first frame, when the markings are built.
TEST_F(LaneMarkingsScene, AnExplicitParentWinsOverTheNamedPath) {
  Node* other = MakePath(*world, "ShortcutPath");
  auto* lanes = world->CreateNode("LaneMarkings")->Add<RaceLaneMarkings>();
  lanes->pathParent = other;
  LogCapture log;
  Frame();
  EXPECT_FALSE(log.ContainsWarning("RaceLaneMarkings"));
  EXPECT_NE(lanes->GetNode().FindChild(RaceLaneMarkings::ChildName), nullptr);
}

TEST_F(LaneMarkingsScene, WarnsOnceAndBuildsNothingWithoutAPath) {
  struct Case { const char* name; int waypoints; };
  // A count of -1 creates no path node at all, while 1 creates a path with too few waypoints for a
  // curve. Both must end in the same warning.
  for (Case c : {Case{"no path", -1}, Case{"one waypoint", 1}}) {
    SCOPED_TRACE(c.name);
    // A fresh world per case keeps the previous case's markings, and any path it made, out of the
    // lookup and the warning count.
    world = std::make_unique<World>();
    if (c.waypoints >= 0) {
      Node* path = world->CreateNode("RacePath");
      for (int i = 0; i < c.waypoints; ++i) path->CreateChild("W");
    }
    auto* lanes = world->CreateNode("LaneMarkings")->Add<RaceLaneMarkings>();
    LogCapture log;
    // Three frames with a count of exactly one show that a failed build is not tried, or reported,
    // again on each frame.
    Frames(3);
    EXPECT_EQ(log.Count("RaceLaneMarkings: race path tidak ditemukan / kurang waypoint."), 1);
    EXPECT_TRUE(log.ContainsWarning("tidak ditemukan"));
    EXPECT_EQ(lanes->GetNode().ChildCount(), 0u);
  }
}

}  // namespace
}  // namespace km
