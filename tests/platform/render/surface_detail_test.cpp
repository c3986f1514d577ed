// Surfaces repeated over a whole track vary by world position where quality allows, and keep
// today's plain look below it; facade windows and the skyline's light up only after dark.
#include "tests/platform/render/RenderFixture.h"

#include <cmath>

#include "content/tracks/TrackArt.h"
#include "content/world/WorldDressing.h"
#include "platform/core/Node.h"
#include "platform/render/Camera.h"
#include "platform/render/Environment.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sky.h"
#include "platform/render/Texture.h"

namespace km::test {
namespace {

class SurfaceDetail : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Node* sun = W().CreateNode("Sun");
    sun->SetRotation(LookRotation(glm::normalize(vec3(0.3f, -1, 0.4f))));
    sun->Add<Light>()->shadows = LightShadows::None;
    Env().ambientSky = Env().ambientEquator = Env().ambientGround = vec3(0.3f);
    Node* n = W().CreateNode("Camera");
    cam_ = n->Add<Camera>();
    cam_->clearFlags = CameraClear::SolidColor;
    cam_->backgroundColor = vec4(0, 0, 0, 1);
    cam_->farClip = 500;
  }
  Environment& Env() { return W().System<RenderSystem>().GetEnvironment(); }
  MeshRenderer* Add(std::shared_ptr<Mesh> mesh, const vec3& at, const quat& turn, std::shared_ptr<Material> m) {
    Node* n = W().CreateNode("Surface");
    n->SetPose(at, turn);
    auto* r = n->Add<MeshRenderer>();
    r->mesh = std::move(mesh);
    r->SetSharedMaterial(std::move(m));
    return r;
  }
  float Spread() const {  // standard deviation of brightness over the middle of the picture
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = kSize / 4; y < kSize * 3 / 4; y += 2)
      for (int x = kSize / 4; x < kSize * 3 / 4; x += 2) {
        double b = Brightness(x, y);
        sum += b, sq += b * b, ++n;
      }
    double mean = sum / n;
    return static_cast<float>(std::sqrt(std::max(sq / n - mean * mean, 0.0)));
  }
  Camera* cam_ = nullptr;
};

TEST_F(SurfaceDetail, APlainPictureVariesByPositionOnlyWhereQualityAllows) {
  // A picture of one flat colour repeated over a square 120 units wide: whatever varies in the
  // picture comes from the surface detail.
  auto flat = std::make_shared<Texture>(4, 4, true, "Flat");
  flat->wrap = TextureWrap::Repeat;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) flat->SetPixel(x, y, vec4(0.6f, 0.6f, 0.6f, 1));
  flat->Apply();
  Add(Primitives::Plane(120, 120, 1, vec2(30)), vec3(0), kIdentity,
      content::art::DetailTextured(flat, vec2(1), {0.15f, 0.1f, 40.0f}));
  cam_->GetNode().SetPosition({0, 90, 0});
  cam_->GetNode().LookAt(vec3(0, 0, 0.01f));
  Frame();
  const float detailed = Spread();
  Quality::Current().surfaceDetail = false;  // low quality: the plain lit surface of before
  Frame();
  const float plain = Spread();
  EXPECT_GT(detailed, 0.01f);
  EXPECT_LT(plain, 0.005f);
}

TEST_F(SurfaceDetail, WindowsOfFacadesAndOfTheSkylineLightUpOnlyAfterDark) {
  // A facade of 4-unit windows and a skyline tower's face of window cells, side by side, facing
  // the camera.
  const quat facing = LookRotation(kUp, vec3(0, 0, -1));  // the plane's top (+y) turned to the camera
  Add(Primitives::Plane(16, 16, 1, vec2(4)), vec3(-9, 0, 20), facing,
      content::art::DetailTextured(content::art::FacadeWithWindows(), vec2(1), {0.09f, 0.05f, 37.0f, 1.0f}));
  auto skyline = Material::WithShader("Sky/Skyline", vec4(1));
  skyline->SetColor("_Detail", vec4(0, 0, 64, 1));
  skyline->SetColor("_Haze", vec4(0.0001f, 1, -100, 0));
  MeshRenderer* tower = Add(Primitives::Plane(16, 16, 1, vec2(5)), vec3(9, 0, 20), facing, skyline);
  tower->mesh->SetColors(std::vector<vec4>(tower->mesh->Vertices().size(), vec4(0.5f, 0.5f, 0.55f, 1)));
  cam_->GetNode().SetPosition({0, 0, 0});
  cam_->GetNode().LookAt(vec3(0, 0, 20));
  cam_->fieldOfView = 70;
  W().CreateNode("Ambience")->Add<content::SkyLighting>();
  for (SkyPreset preset : kAllSkyPresets) {
    SCOPED_TRACE(Sky::PresetName(preset));
    Env().sky = Sky::Preset(preset);
    Frame();
    const std::vector<unsigned char> asLit = pixels_;
    const float nightLights = Env().nightLights;
    // The same light without the windows: whatever is brighter now was a lit window.
    Env().nightLights = 0;
    Draw();
    int facadeLit = 0, skylineLit = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        size_t i = (static_cast<size_t>(y) * kSize + x) * 4;
        const float before = (asLit[i] + asLit[i + 1] + asLit[i + 2]) / (3 * 255.0f);
        if (before > Brightness(x, y) + 0.15f) ++(x < kSize / 2 ? facadeLit : skylineLit);
      }
    Env().nightLights = nightLights;
    if (preset == SkyPreset::Dusk || preset == SkyPreset::Night) {
      EXPECT_GT(facadeLit, 100);
      EXPECT_GT(skylineLit, 50);
    } else {
      EXPECT_EQ(facadeLit, 0);
      EXPECT_EQ(skylineLit, 0);
    }
  }
}

}  // namespace
}  // namespace km::test
