// The look of the 3D picture on small fixed scenes drawn offscreen: the edge pass, linear light
// and its one sRGB encode, shade under a blue sky, particles meeting the ground, and the race
// camera's field of view by speed. Measured, not compared with stored pictures.
#include "tests/platform/render/RenderFixture.h"

#include <cmath>

#include "fx/RaceCameraFeel.h"
#include "platform/core/Node.h"
#include "platform/render/Camera.h"
#include "platform/render/ColorSpace.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/PostProcess.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

namespace km::test {
namespace {

// The two ways a picture leaves the renderer: the edge pass (Medium and High), and straight to
// the screen with the shaders encoding (Low).
struct Path {
  const char* name;
  bool edgeSmoothing;
};
const Path kPaths[] = {{"edge pass", true}, {"straight to the screen", false}};

class Look : public RenderSceneTest {
 protected:
  void Use(const Path& p) {
    Quality::Current().edgeSmoothing = p.edgeSmoothing;
    Quality::Current().softParticles = p.edgeSmoothing;
    Quality::Current().renderScale = 1;
  }
};

// How far the bar's centre in each pixel row strays from a straight line fitted through all of
// them (pixels, root mean square): hard stair steps stray by up to half a pixel, smoothed edges less.
float RowCentreScatter(const std::vector<float>& centres) {
  double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
  for (size_t y = 0; y < centres.size(); ++y) {
    if (centres[y] < 0) continue;
    n += 1;
    sy += y;
    sx += centres[y];
    syy += double(y) * y;
    sxy += double(y) * centres[y];
  }
  double slope = (n * sxy - sy * sx) / (n * syy - sy * sy), offset = (sx - slope * sy) / n;
  double sq = 0;
  for (size_t y = 0; y < centres.size(); ++y)
    if (centres[y] >= 0) sq += std::pow(centres[y] - (offset + slope * y), 2);
  return static_cast<float>(std::sqrt(sq / n));
}

TEST_F(Look, TheEdgePassSmoothsStairStepsAndLeavesFlatAreasAlone) {
  // A thin white bar leaning 25 degrees off the vertical over a flat blue-grey background: hard
  // edges step a pixel sideways every second or third row.
  const vec4 background(0.25f, 0.35f, 0.5f, 1);
  AddCamera(vec3(0), vec3(0, 0, 1), background);
  MeshRenderer* bar = AddShape(Primitives::Box(vec3(0.2f, 30, 0.01f)), vec3(0, 0, 10),
                               Material::WithShader("Unlit/Color", vec4(1)));
  bar->GetNode().SetEuler(vec3(0, 0, 25));
  float scatter[2], partial[2];
  std::vector<unsigned char> flat[2];
  for (int i = 0; i < 2; ++i) {
    Use(kPaths[i]);
    Frame();
    std::vector<float> centres(kSize, -1);
    int between = 0;
    for (int y = 8; y < kSize - 8; ++y) {
      double sum = 0, weighted = 0;
      for (int x = 64; x < 192; ++x) {
        // How much of the pixel is bar: 0 on the background, 1 on white.
        float cover = Clamp01((Pixel(x, y).r - background.r) / (1 - background.r));
        sum += cover;
        weighted += cover * x;
        between += cover > 0.1f && cover < 0.9f ? 1 : 0;
      }
      if (sum > 0.5) centres[y] = static_cast<float>(weighted / sum);
    }
    scatter[i] = RowCentreScatter(centres);
    partial[i] = static_cast<float>(between);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < 48; ++x) flat[i].push_back(static_cast<unsigned char>(std::lround(Pixel(x, y).b * 255)));
  }
  EXPECT_LT(scatter[0], 0.6f * scatter[1]) << "smoothed " << scatter[0] << " px, hard " << scatter[1] << " px";
  EXPECT_GT(partial[0], 3 * partial[1] + 40) << "edge pixels between bar and background";
  // Far from the bar the picture is the background, untouched and the same on both paths.
  unsigned char want = static_cast<unsigned char>(std::lround(background.b * 255));
  for (int i = 0; i < 2; ++i)
    for (unsigned char v : flat[i]) ASSERT_NEAR(v, want, 1) << kPaths[i].name;
}

TEST_F(Look, AuthoredColoursShowAsAuthoredAndLightAddsUpLinearly) {
  struct Case {
    vec3 colour;
  };
  const Case cases[] = {{vec3(0.5f)}, {vec3(0.2f, 0.6f, 0.9f)}, {vec3(1, 0.05f, 0)}, {vec3(0.02f)}};
  AddCamera(vec3(0), vec3(0, 0, 1));
  auto mat = Material::WithShader("Unlit/Color");
  AddShape(Primitives::Box(vec3(20, 20, 0.1f)), vec3(0, 0, 5), mat);
  for (const Path& p : kPaths) {
    Use(p);
    for (const Case& c : cases) {
      mat->color = vec4(c.colour, 1);
      Frame();
      vec3 got = Mean(128, 128);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.colour[k], 2.5f / 255) << p.name << " channel " << k;
    }
  }
  // A white surface turned 60 degrees from a white sun gets half the light: half in linear
  // light, which the screen shows as about 0.735, not the 0.5 of sums made on encoded values.
  W().FindNode("Shape")->SetActive(false);
  AddSun(vec3(0, 0, 1))->color = vec3(1);  // white, travelling along +z
  Env().ambientSky = Env().ambientEquator = Env().ambientGround = vec3(0);
  MeshRenderer* plane = AddShape(Primitives::Box(vec3(20, 20, 0.1f)), vec3(0, 0, 5), Material::WithShader("Lit", vec4(1)));
  plane->GetNode().SetEuler(vec3(0, 60, 0));
  float want = color::LinearToSrgb(color::ToneCurve(0.5f));
  EXPECT_NEAR(want, 0.735f, 0.003f);
  for (const Path& p : kPaths) {
    Use(p);
    Frame();
    EXPECT_NEAR(Mean(128, 128).g, want, 0.02f) << p.name;
  }
  // Light beyond white rolls off instead of clipping: twice the light is still below white.
  Light::Sun()->intensity = 4;
  for (const Path& p : kPaths) {
    Use(p);
    Frame();
    float twice = Mean(128, 128).g;
    EXPECT_GT(twice, 0.95f) << p.name;
    EXPECT_NEAR(twice, color::LinearToSrgb(color::ToneCurve(2.0f)), 0.02f) << p.name;
  }
}

TEST_F(Look, AWhiteSurfaceInShadowUnderABlueSkyStaysGrey) {
  Light* sun = AddSun(vec3(1, -1, 0));
  sun->shadowStrength = 1;
  Env().ambientSky = vec3(0.40f, 0.55f, 0.85f);  // a clear blue sky
  Env().ambientEquator = vec3(0.55f, 0.6f, 0.7f);
  Env().ambientGround = vec3(0.3f, 0.28f, 0.25f);
  AddShape(Primitives::Plane(60, 60), vec3(0), Material::WithShader("Lit", vec4(1)));
  AddShape(Primitives::Box(vec3(2)), vec3(0, 3, 0), Material::WithShader("Lit", vec4(0.5f, 0.2f, 0.2f, 1)));
  AddCamera(vec3(0, 14, -10), vec3(1.5f, 0, 0));
  for (const Path& p : kPaths) {
    Use(p);
    Frame();
    vec3 shade = ColourAt(vec3(3, 0, 0)), open = ColourAt(vec3(-4, 0, 0));
    float warm = std::max(shade.r, shade.g);
    EXPECT_GT(glm::length(open), glm::length(shade) + 0.3f) << p.name << ": it is a shadow";
    EXPECT_GT(warm, 0.3f) << p.name << ": grey, not black";
    EXPECT_LE(shade.b, warm * 1.15f) << p.name << ": shade " << shade.r << ", " << shade.g << ", " << shade.b;
    EXPECT_GE(shade.b, warm) << p.name << ": still cooled by the sky";
  }
}

TEST_F(Look, SmokeMeetingTheGroundFadesOverADepthBand) {
  AddShape(Primitives::Plane(60, 60), vec3(0), Material::WithShader("Unlit/Color", vec4(0.2f, 0.2f, 0.2f, 1)));
  AddCamera(vec3(0, 3.5f, -6), vec3(0, 0.2f, 0));
  Node* e = W().CreateNode("Smoke");
  e->SetPosition(vec3(0, -0.4f, 0));
  auto* smoke = e->Add<ParticleEmitter>();
  smoke->rateOverTime = 0;
  smoke->startSpeed = FloatRange(0);
  smoke->coneRadius = 0;
  smoke->startSize = FloatRange(3.0f);
  smoke->startLifetime = FloatRange(100);
  smoke->material = Material::WithShader("Particles/AlphaBlended", vec4(1));
  Steps(1);
  smoke->Emit(1);
  int fadeRows[2], top[2];
  for (int i = 0; i < 2; ++i) {
    Use(kPaths[i]);
    Frame();
    // Down the middle column: white smoke above, the grey ground below, and between them either
    // a hard line or a fade.
    fadeRows[i] = 0;
    top[i] = 0;
    for (int y = 0; y < kSize; ++y) {
      float v = Pixel(128, y).g;
      if (v > 0.25f && v < 0.9f) ++fadeRows[i];
      if (v >= 0.97f) ++top[i];
    }
  }
  EXPECT_GE(fadeRows[0], 6) << "soft";
  EXPECT_LE(fadeRows[1], 2) << "hard";
  EXPECT_GT(top[0], 30) << "the smoke clear of the ground is not faded";
  EXPECT_GT(top[1], 30);
}

TEST_F(Look, ThePostPassCompilesForPhonesToo) {
  std::string head = "#version 300 es\nprecision highp float;\n", error;
  unsigned p = Shader::CompileProgram(head + EdgeSmoothingPass::VertexSource(),
                                      head + color::GlslFunctions() + EdgeSmoothingPass::FragmentSource(), &error);
  EXPECT_NE(p, 0u) << error;
  if (p) glDeleteProgram(p);
}

TEST(RaceCameraFeel, TheViewWidensAFewDegreesWithSpeed) {
  struct Case {
    float speed, maxSpeed, fov;
  };
  // Base 60, up to 7 more, from 30 % of top speed.
  const Case cases[] = {
      {0, 40, 60},      {12, 40, 60},  // standing, and up to where the widening starts
      {26, 40, 63.5f},                 // half-way through the range: half the extra, smoothly
      {40, 40, 67},     {80, 40, 67},  // top speed and beyond
      {-40, 40, 67},                   // backwards as fast
      {30, 0, 60},                     // a bike with no top speed set: no change
  };
  for (const Case& c : cases)
    EXPECT_NEAR(RaceCameraFeel::FieldOfViewForSpeed(60, 7, 0.3f, c.speed, c.maxSpeed), c.fov, 0.01f)
        << c.speed << " of " << c.maxSpeed;
}

}  // namespace
}  // namespace km::test
