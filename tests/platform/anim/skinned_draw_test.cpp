// GPU skinning on the real renderer: a skinned arm drawn offscreen follows its bones, and every
// bike of the bike lab shows up in its close-up.
#include "tests/platform/render/RenderFixture.h"

#include "content/Game.h"
#include "platform/anim/Animator.h"
#include "platform/core/Node.h"
#include "platform/core/Scenes.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Primitives.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace km::test {
namespace {

class SkinnedDraw : public RenderTest {};

TEST_F(SkinnedDraw, TheArmIsDrawnWhereItsBonesAre) {
  Node* cam = W().CreateNode("Camera");
  auto* c = cam->Add<Camera>();
  c->clearFlags = CameraClear::SolidColor;
  c->backgroundColor = vec4(0, 0, 0, 1);
  cam->SetPosition(vec3(0, 0, -6));
  W().CreateNode("Sun")->Add<Light>()->intensity = 1.0f;
  W().FindNode("Sun")->SetEuler(vec3(30, 20, 0));
  // An arm from the shoulder at the origin along +x: the outer half follows the elbow.
  Node* figure = W().CreateNode("Figure");
  Node* shoulder = figure->CreateChild("Shoulder");
  Node* elbow = shoulder->CreateChild("Elbow");
  elbow->SetLocalPosition(vec3(1, 0, 0));
  auto* r = figure->Add<SkinnedMeshRenderer>();
  // Two boxes end to end, the inner on the shoulder bone, the outer on the elbow.
  auto box = Primitives::Box(vec3(1, 0.4f, 0.4f));
  std::vector<vec3> pos, nrm;
  std::vector<uint32_t> tris;
  std::vector<vec4> bones, weights;
  for (int part = 0; part < 2; ++part) {
    uint32_t base = static_cast<uint32_t>(pos.size());
    for (size_t i = 0; i < box->VertexCount(); ++i) {
      pos.push_back(box->Vertices()[i] + vec3(0.5f + part, 0, 0));
      nrm.push_back(box->Normals()[i]);
      bones.push_back(vec4(float(part), 0, 0, 0));
      weights.push_back(vec4(1, 0, 0, 0));
    }
    for (uint32_t t : box->Triangles()) tris.push_back(base + t);
  }
  auto mesh = std::make_shared<Mesh>("arm");
  mesh->SetVertices(pos);
  mesh->SetNormals(nrm);
  mesh->SetTriangles(tris);
  mesh->SetBoneWeights(bones, weights);
  r->mesh = mesh;
  r->SetSharedMaterial(Material::WithShader("Skinned/Lit", vec4(1, 1, 1, 1)));
  r->bones = {shoulder, elbow};
  r->CaptureBindPoses();
  figure->SetPosition(vec3(-1.5f, 0, 0));  // the arm spans x −1.5 … 0.5 on screen, the elbow at −0.5

  float span = 2.0f * 6.0f * std::tan(c->fieldOfView * 0.5f * kDeg2Rad);  // the z = 0 plane across the view
  auto lit = [&](float x, float y) {  // brightness at a point of the z = 0 plane
    int px = static_cast<int>((0.5f + x / span) * kSize), py = static_cast<int>((0.5f + y / span) * kSize);
    return Brightness(px, py);
  };
  Frame();
  EXPECT_GT(lit(0.2f, 0), 0.2f);   // the forearm lies along +x
  EXPECT_LT(lit(-0.5f, 1.0f), 0.05f);
  // Bent up at the elbow: the forearm now stands straight up from x = −0.5.
  elbow->SetLocalRotation(AngleAxis(90, kForward));
  Frame();
  EXPECT_LT(lit(0.2f, 0), 0.05f);
  EXPECT_GT(lit(-0.5f, 0.7f), 0.2f);
  EXPECT_GT(lit(-1.2f, 0), 0.2f);  // the upper arm has not moved
}

TEST_F(SkinnedDraw, EveryBikeOfTheBikeLabShowsInItsCloseUp) {
  content::RegisterGame();
  ASSERT_TRUE(W().LoadSceneNow("BikeLab"));
  // The lab's camera looks at bike k (model (k div 2) + 1, livery (k mod 2) + 1) in second k + 1.
  Steps(30);
  for (int k = 0; k < 10; ++k) {
    Steps(60);
    Draw();
    vec3 sky = Pixel(kSize / 2, kSize - 2), floor = Pixel(kSize / 2, 2);
    int bike = 0;
    for (int y = 0; y < kSize; y += 2)
      for (int x = 0; x < kSize; x += 2) {
        vec3 p = Pixel(x, y);
        if (glm::distance(p, sky) > 0.15f && glm::distance(p, floor) > 0.15f) ++bike;
      }
    float share = bike / float((kSize / 2) * (kSize / 2));
    EXPECT_GT(share, 0.08f) << "bike " << k << " hardly shows";
  }
}

}  // namespace
}  // namespace km::test
