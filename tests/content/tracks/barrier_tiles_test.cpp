// The barriers are drawn in ground tiles: every stretch of them lies in some tile, and a tile
// out of the camera's view is not drawn.
#include <gtest/gtest.h>

#include "content/tracks/TrackData.h"
#include "content/tracks/TrackRoad.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "race/RaceLaneMarkings.h"

namespace km::test {

TEST(BarrierTiles, EveryStretchIsInATileAndTilesOutOfViewAreNotDrawn) {
  auto track = content::LoadTrack(1);
  ASSERT_TRUE(track);
  World world;
  const std::vector<vec3> centre = RaceLaneMarkings::BuildCurve(track->waypoints, true, 14);
  const std::vector<content::RoadFrame> frames = content::RoadFrames(centre, *track, 14);
  content::BuildRoad3D(world, *track, frames);
  std::vector<MeshRenderer*> tiles = world.FindNode("Barriers")->GetAllInChildren<MeshRenderer>();
  ASSERT_GT(tiles.size(), 1u);
  const float clear = content::RoadClearance(*track);
  int outside = 0;
  for (const content::RoadFrame& f : frames)
    for (float side : {-1.0f, 1.0f}) {
      const vec3 p = f.At(clear * side) + kUp * 0.5f;
      bool in = false;
      for (MeshRenderer* r : tiles) {
        Bounds b = r->WorldBounds();
        b.extents += vec3(0.5f);
        in |= b.Contains(p);
      }
      outside += in ? 0 : 1;
    }
  EXPECT_EQ(outside, 0) << "stretches of barrier in no tile";

  // A camera on the road looking along it sees some tiles, never all of them.
  Node* cam = world.CreateNode("Camera");
  cam->SetPosition(frames[0].centre + kUp * 2.0f);
  cam->LookAt(frames[0].centre + frames[0].forward * 10.0f + kUp * 2.0f);
  cam->Add<Camera>()->farClip = 120;
  world.RunFrame(1.0 / 60.0);
  int seen = 0;
  for (MeshRenderer* r : tiles) seen += r->IsVisible() ? 1 : 0;
  EXPECT_GT(seen, 0);
  EXPECT_LT(seen, static_cast<int>(tiles.size()));
}

}  // namespace km::test
