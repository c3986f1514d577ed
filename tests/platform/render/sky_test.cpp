// The sky presets drawn offscreen: each shows a sky with its sun where its light comes from,
// clouds where it has them, stars only after dark, and fog that meets the sky at the horizon.
#include "tests/platform/render/RenderFixture.h"

#include <cmath>
#include <vector>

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

namespace km::test {
namespace {

class SkyRender : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Node* n = W().CreateNode("Camera");
    cam_ = n->Add<Camera>();
    cam_->clearFlags = CameraClear::Sky;
    cam_->farClip = 1000;
  }
  Environment& Env() { return W().System<RenderSystem>().GetEnvironment(); }
  void Look(const vec3& direction, float fov) {
    cam_->fieldOfView = fov;
    cam_->GetNode().SetRotation(LookRotation(glm::normalize(direction), std::abs(direction.y) > 0.99f ? kForward : kUp));
  }
  // Pixels brighter than the pixels three away on all four sides: points of light, not the edge
  // of a cloud.
  int PointsOfLight(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const float b = Brightness(x, y) - 0.1f;
        if (b > Brightness(x - 3, y) && b > Brightness(x + 3, y) && b > Brightness(x, y - 3) && b > Brightness(x, y + 3)) ++n;
      }
    return n;
  }
  // Mean over rows y0..y1 of the standard deviation of brightness along each row: a gradient
  // barely changes along a row, clouds do.
  float Spread(int y0, int y1) const {
    double total = 0;
    int rows = 0;
    for (int y = y0; y < y1; y += 4, ++rows) {
      double sum = 0, sq = 0;
      int n = 0;
      for (int x = 0; x < kSize; x += 2) {
        double b = Brightness(x, y);
        sum += b, sq += b * b, ++n;
      }
      double mean = sum / n;
      total += std::sqrt(std::max(sq / n - mean * mean, 0.0));
    }
    return static_cast<float>(total / rows);
  }
  Camera* cam_ = nullptr;
};

TEST_F(SkyRender, EveryPresetHasItsSunWhereItsLightComesFromCloudsAndStarsOnlyAtNight) {
  for (SkyPreset preset : kAllSkyPresets) {
    SCOPED_TRACE(Sky::PresetName(preset));
    const SkyGradient g = Sky::PresetGradient(preset);
    Env().sky = Sky::Preset(preset);
    EXPECT_LT(glm::distance(glm::normalize(g.sunDirection), -g.LightDirection()), 1e-5f);

    // Towards the sun: the middle of the picture is the brightest part of it.
    Look(g.sunDirection, 40);
    Frame();
    const float sun = Brightness(kSize / 2, kSize / 2), aside = Brightness(kSize / 8, kSize / 2);
    if (g.sunSize > 0) {
      EXPECT_GT(sun, aside + 0.1f) << "a disc where the sun direction points";
    }

    // Straight up: a sky, not a blank; with clouds the picture varies, stars only at night.
    Look(kUp, 70);
    Frame();
    vec3 mean = Mean(kSize / 2, kSize / 2, 40);
    EXPECT_GT(mean.r + mean.g + mean.b, 0.02f) << "not blank";
    if (g.cloudCover > 0.3f) {
      EXPECT_GT(Spread(0, kSize), 0.01f) << "clouds";
    }
    const int stars = PointsOfLight(20, 20, kSize - 20, kSize - 20);
    if (preset == SkyPreset::Night) {
      EXPECT_GT(stars, 10);
    } else if (g.stars == 0) {
      EXPECT_EQ(stars, 0);
    }
  }
}

TEST_F(SkyRender, WithoutCloudsTheSkyIsThePlainGradient) {
  SkyGradient g = Sky::PresetGradient(SkyPreset::ClearDay);
  g.sunGlow = g.sunSize = 0;
  Env().sky = Sky::Make(g, "Clouds");
  Look(vec3(0, 0.6f, 1), 70);
  Frame();
  const float cloudy = Spread(kSize / 2, kSize);
  g.cloudCover = 0;
  Env().sky = Sky::Make(g, "Clear");
  Frame();
  EXPECT_LT(Spread(kSize / 2, kSize), 0.01f);
  EXPECT_GT(cloudy, Spread(kSize / 2, kSize) + 0.02f);
}

// The cheapest level looks nothing up a pixel: its clouds come baked into the dome's vertex
// colours, and they are the same clouds the lookups draw, only softer.
TEST_F(SkyRender, TheCheapestLevelShowsTheSameCloudsFromItsDome) {
  for (SkyPreset preset : {SkyPreset::ClearDay, SkyPreset::Overcast}) {
    SCOPED_TRACE(Sky::PresetName(preset));
    SkyGradient g = Sky::PresetGradient(preset);
    g.cloudSpeed = 0;  // the lookups' clouds drift by the clock; the dome's stand still
    g.sunGlow = g.sunSize = 0;
    Env().sky = Sky::Make(g, "Still");
    Look(vec3(0.3f, 0.35f, 1), 70);
    std::vector<float> lookup, dome;
    for (bool cheap : {false, true}) {
      Quality::Current().skyClouds = !cheap;
      Quality::Current().cloudDetail = false;
      Frame();
      std::vector<float>& out = cheap ? dome : lookup;
      for (int y = kSize / 2; y < kSize; y += 2)
        for (int x = 0; x < kSize; x += 2) out.push_back(Brightness(x, y));
    }
    // Brightness against brightness over the upper half: the same shapes in the same places.
    double ma = 0, mb = 0;
    for (size_t i = 0; i < dome.size(); ++i) ma += lookup[i], mb += dome[i];
    ma /= dome.size(), mb /= dome.size();
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < dome.size(); ++i)
      ab += (lookup[i] - ma) * (dome[i] - mb), aa += (lookup[i] - ma) * (lookup[i] - ma), bb += (dome[i] - mb) * (dome[i] - mb);
    EXPECT_GT(ab / std::sqrt(aa * bb + 1e-12), 0.6) << "the dome's clouds follow the lookups' clouds";
    EXPECT_GT(Spread(kSize / 2, kSize), 0.01f) << "clouds on the dome, not a plain gradient";
    EXPECT_NEAR(mb, ma, 0.05) << "as bright overall";
  }
}

// The track's lighting follows the sky drawn: the sun's direction, colour and strength, the fog
// colour; and something fogged out far away meets the sky at the horizon without a seam.
TEST_F(SkyRender, TheSceneFollowsEachSkyAndFarFogMeetsItsHorizon) {
  Node* sunNode = W().CreateNode("Sun");
  Light* sun = sunNode->Add<Light>();
  sunNode->SetRotation(LookRotation(vec3(0, -1, 0.01f)));
  auto* lighting = W().CreateNode("Ambience")->Add<content::SkyLighting>();
  Env().fog = true;
  Env().fogStart = 10;
  Env().fogEnd = 100;
  // A wall far past the fog's end, its top on the horizon line, in the lower half of the view.
  Node* wall = W().CreateNode("Wall");
  wall->SetPosition({0, -100, 400});
  auto* r = wall->Add<MeshRenderer>();
  r->mesh = Primitives::Box({2000, 200, 1});
  r->SetSharedMaterial(Material::WithShader("Lit", vec4(0.2f, 0.6f, 0.2f, 1)));
  for (SkyPreset preset : kAllSkyPresets) {
    SCOPED_TRACE(Sky::PresetName(preset));
    const SkyGradient g = Sky::PresetGradient(preset);
    Env().sky = Sky::Preset(preset);
    // Looking away from the sun, level.
    vec3 away = -vec3(g.sunDirection.x, 0, g.sunDirection.z);
    cam_->GetNode().SetPosition(vec3(0));
    wall->SetPosition(vec3(0, -100, 0) + glm::normalize(away) * 400.0f);
    wall->SetRotation(LookRotation(glm::normalize(away)));
    Look(away, 50);
    Frame();
    EXPECT_NEAR(glm::distance(sun->Direction(), g.LightDirection()), 0, 1e-3f);
    EXPECT_EQ(sun->color, g.lightColor);
    EXPECT_FLOAT_EQ(sun->intensity, g.lightIntensity);
    EXPECT_EQ(vec3(Env().fogColor), g.horizon);
    // The horizon is the middle row: just below it the fogged wall, just above it the sky.
    const vec3 fogged = Mean(kSize / 2, kSize / 2 - 4, 1), sky = Mean(kSize / 2, kSize / 2 + 1, 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(fogged[i], g.horizon[i], 0.015f) << "channel " << i;
      EXPECT_NEAR(sky[i], fogged[i], 0.08f) << "channel " << i;  // the gradient leaves the horizon steeply
    }
  }
  (void)lighting;
}

}  // namespace
}  // namespace km::test
