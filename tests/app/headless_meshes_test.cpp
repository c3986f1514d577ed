// A headless host that can never draw keeps of each mesh only what physics, navigation and
// culling read; one asked for a picture keeps every stream, and so does what runs after it.
#include <gtest/gtest.h>

#include "app/HeadlessHost.h"
#include "platform/render/Mesh.h"
#include "platform/render/Primitives.h"

namespace km {
namespace {

TEST(HeadlessMeshes, OnlyAHostThatCanNeverDrawLetsTheDrawnStreamsGo) {
  struct Case {
    const char* what;
    bool screenshot;
    bool streamsKept;
  };
  for (const Case& c : {Case{"nothing to draw", false, false}, Case{"a screenshot asked for", true, true}}) {
    SCOPED_TRACE(c.what);
    {
      app::Options o;
      o.headless = true;
      o.width = o.height = 64;
      if (c.screenshot) o.screenshots.push_back({"never-written.png", 1000});
      app::HeadlessHost host;
      ASSERT_TRUE(host.Open(o));
      ASSERT_EQ(host.CanDraw(), c.screenshot) << "no offscreen GL context: the install is incomplete";
      auto box = Primitives::Box(vec3(2));
      box->SetColors(std::vector<vec4>(box->VertexCount(), vec4(1, 0, 0, 1)));
      box->RecalculateNormals();
      EXPECT_EQ(box->VertexCount(), 24u);
      EXPECT_EQ(box->TriangleCount(), 12u);
      EXPECT_EQ(box->LocalBounds().extents, vec3(1));
      EXPECT_EQ(box->Normals().size(), c.streamsKept ? 24u : 0u);
      EXPECT_EQ(box->UVs().size(), c.streamsKept ? 24u : 0u);
      EXPECT_EQ(box->Colors().size(), c.streamsKept ? 24u : 0u);
    }
    EXPECT_EQ(Primitives::Box()->Normals().size(), 24u) << "the host's choice outlived it";
  }
}

}  // namespace
}  // namespace km
