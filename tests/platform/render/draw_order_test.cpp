// Meshes carried in view orders: the same picture as the order they were built in, with what
// stands behind nearer walls left unshaded.
#include "tests/platform/render/RenderFixture.h"

#include <algorithm>

#include "platform/core/Node.h"
#include "platform/render/Camera.h"
#include "platform/render/GlState.h"
#include "platform/render/Material.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"

namespace km::test {
namespace {

// Four walls facing −z, one behind the other at z = 2..5, built farthest first (the worst order
// for a camera at the origin looking along +z); the nearest is red, the others blue.
std::shared_ptr<Mesh> Walls() {
  std::vector<vec3> v;
  std::vector<vec4> c;
  std::vector<uint32_t> t;
  for (int k = 3; k >= 0; --k) {
    float z = 2.0f + static_cast<float>(k);
    auto base = static_cast<uint32_t>(v.size());
    v.insert(v.end(), {vec3(-3, -3, z), vec3(-3, 3, z), vec3(3, 3, z), vec3(3, -3, z)});
    vec4 colour = k == 0 ? vec4(1, 0, 0, 1) : vec4(0, 0, 1, 1);
    c.insert(c.end(), 4, colour);
    t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  auto mesh = std::make_shared<Mesh>("walls");
  mesh->SetVertices(v);
  mesh->SetColors(c);
  mesh->SetTriangles(t);
  return mesh;
}

float NearestZ(const Mesh& mesh, const std::vector<uint32_t>& tris, size_t triangle) {
  float z = 1e9f;
  for (int i = 0; i < 3; ++i) z = std::min(z, mesh.Vertices()[tris[triangle * 3 + i]].z);
  return z;
}
}  // namespace

TEST(ViewOrders, TrianglesComeNearestFirstForTheHeadingAndNoneIsLostOrRepeated) {
  auto mesh = Walls();
  std::vector<uint32_t> given = mesh->Triangles();
  std::vector<uint32_t> ahead = mesh->TrianglesFacing(0, vec3(0, 0, 1));
  std::vector<uint32_t> behind = mesh->TrianglesFacing(0, vec3(0.1f, -0.7f, -1));  // only the ground plane counts
  for (const auto* order : {&ahead, &behind}) {
    ASSERT_EQ(order->size(), given.size());
    std::vector<uint32_t> a = *order, b = given;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "the same triangles, each once";
  }
  for (size_t t = 1; t < given.size() / 3; ++t) {
    EXPECT_LE(NearestZ(*mesh, ahead, t - 1), NearestZ(*mesh, ahead, t)) << "looking along +z, nearest first";
    EXPECT_GE(NearestZ(*mesh, behind, t - 1), NearestZ(*mesh, behind, t)) << "looking along -z, nearest first";
  }
}

TEST_F(RenderTest, AViewOrderedMeshDrawsTheSamePictureAndShadesLessOfWhatIsHidden) {
  auto mat = Material::WithShader("Unlit/Color", vec4(1));
  Node* camNode = W().CreateNode("Camera");
  camNode->LookAt(vec3(0, 0, 1));
  auto* cam = camNode->Add<Camera>();
  cam->clearFlags = CameraClear::SolidColor;
  cam->backgroundColor = vec4(0, 0, 0, 1);
  W().System<RenderSystem>().profileMaterials = true;
  long shaded[2] = {0, 0};
  vec3 centre[2];
  for (int ordered = 0; ordered < 2; ++ordered) {
    auto mesh = Walls();
    if (ordered) mesh->SetViewOrders(8);
    auto own = mat->Clone();
    own->name = ordered ? "ordered" : "as built";
    Node* n = W().CreateNode("Walls");
    auto* r = n->Add<MeshRenderer>();
    r->mesh = mesh;
    r->SetSharedMaterial(own);
    Frame();
    centre[ordered] = Mean(kSize / 2, kSize / 2);
    shaded[ordered] = W().System<RenderSystem>().MaterialCosts().at(own->name).pixels;
    W().DestroyImmediate(n);
  }
  for (const vec3& c : centre) EXPECT_NEAR(c.r, 1.0f, 0.01f) << "the nearest wall shows either way";
  EXPECT_EQ(centre[0], centre[1]);
  if (gl::IsEs()) return;  // ES counts no samples (KM_GL=es): the picture above is what it can check
  ASSERT_GT(shaded[0], 0) << "this context counts shaded pixels";
  // Built farthest first, every wall is shaded in turn; nearest first, only the front one.
  EXPECT_GT(shaded[0], shaded[1] * 3);
}

}  // namespace km::test
