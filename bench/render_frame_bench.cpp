// Frame time of a busy scene on the software renderer, offscreen at 1280 × 720: 200,000
// triangles of lit shapes under a sky with fog and 12 tyre-smoke emitters, with shadows on and
// off; and the time to warm up the race shader list. Each figure is printed as a counter with
// its unit in the name (ms), median and worst of 300 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/GlContext.h"
#include "bench/OffscreenGl.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Gl.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderWarmup.h"
#include "platform/render/Sky.h"

using namespace km;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// A lower bound, since BuildScene adds whole shapes until it is reached and so ends at or slightly
// above it.
constexpr long kTriangles = 200000;
constexpr int kFrames = 300;

bool OpenContext(app::GlContext& gl) {
  return bench::OpenOffscreenGl(gl, "render bench", kWidth, kHeight);
}

void AddSmoke(World& world, const vec3& at, std::shared_ptr<Material> material) {
  Node* n = world.CreateNode("TireSmokeFX");
  n->SetPosition(at);
  n->SetEuler(vec3(-20, 180, 0));
  auto* e = n->Add<ParticleEmitter>();
  e->startLifetime = FloatRange(0.6f, 1.0f);
  e->startSpeed = FloatRange(2.0f, 3.5f);
  e->startSize = FloatRange(0.7f, 1.6f);
  e->startRotation = FloatRange(0, 6.28f);
  e->gravityModifier = 0.02f;
  // At 70 a second with lives of 0.6 to 1.0 s, about 56 particles would be alive on average (70 ×
  // 0.8), so this cap is what limits the smoke's cost.
  e->maxParticles = 45;
  e->rateOverTime = 70;
  e->coneAngle = 22;
  e->coneRadius = 0.08f;
  e->simulationSpace = SimulationSpace::World;
  e->sizeOverLifetimeEnabled = true;
  e->sizeOverLifetime = Curve::Smooth({{0, 0.6f}, {0.18f, 1}, {1, 1.5f}});
  e->colorOverLifetimeEnabled = true;
  e->colorOverLifetime.alphaKeys = {{0, 0}, {0.08f, 1}, {0.6f, 1}, {1, 0}};
  e->sortingFudge = 5;
  e->material = std::move(material);
}

// A street of shapes ahead of the camera, out to about 140 units, until the scene holds 200,000
// triangles.
long BuildScene(World& world) {
  Environment& env = world.System<RenderSystem>().GetEnvironment();
  env.sky = Sky::Preset(SkyPreset::ClearDay);
  env.RefreshAmbient();
  env.fog = true;
  // Seen from the camera at z = -12, the last row of shapes at z = 140 is about 152 units away:
  // beyond fogStart, but short of fogEnd and the far clip of 400.
  env.fogStart = 40;
  env.fogEnd = 220;
  Node* sun = world.CreateNode("Sun");
  sun->SetEuler(vec3(50, -35, 0));
  sun->Add<Light>();
  Node* cam = world.CreateNode("Camera");
  cam->SetPosition(vec3(0, 6, -12));
  cam->SetEuler(vec3(12, 0, 0));
  cam->Add<Camera>()->farClip = 400;

  long triangles = 0;
  auto add = [&](std::shared_ptr<Mesh> mesh, const vec3& at, const vec4& colour) {
    Node* n = world.CreateNode("Shape");
    n->SetPosition(at);
    auto* r = n->Add<MeshRenderer>();
    r->SetSharedMaterial(Material::WithShader("Lit", colour));
    // Counted before the move below empties the pointer. A shared mesh counts again for each node
    // that uses it.
    triangles += static_cast<long>(mesh->TriangleCount());
    r->mesh = std::move(mesh);
  };
  add(Primitives::Plane(400, 400, 8), vec3(0, 0, 100), vec4(0.4f, 0.5f, 0.35f, 1));
  auto ball = Primitives::Sphere(1.2f, 32, 24);
  auto block = Primitives::Box(vec3(3, 6, 3));
  auto post = Primitives::Cylinder(0.6f, 4.0f, 32);
  // Each row has five columns a side at x = ±6 to ±22, 36 rows run 4 units apart, and every 360
  // shapes a new layer starts 2.5 higher. For i = 365: odd gives the right side, 182 % 5 = 2 gives
  // x = 14, 36 % 36 = 0 gives z = 0, layer 1 gives y = 2.5, and 365 % 3 = 2 picks a post. The loop
  // ends only because each shape adds triangles.
  for (int i = 0; triangles < kTriangles; ++i) {
    float side = (i % 2 == 0) ? -1.0f : 1.0f;
    float x = side * (6.0f + static_cast<float>((i / 2) % 5) * 4.0f);
    float z = static_cast<float>((i / 10) % 36) * 4.0f;
    float y = static_cast<float>(i / 360) * 2.5f;
    // The added 1.2, 3 and 2 are half of each shape's height, so the lowest layer stands on the
    // ground at y = 0.
    switch (i % 3) {
      case 0: add(ball, vec3(x, 1.2f + y, z), vec4(0.8f, 0.3f, 0.3f, 1)); break;
      case 1: add(block, vec3(x, 3.0f + y, z), vec4(0.7f, 0.7f, 0.75f, 1)); break;
      default: add(post, vec3(x, 2.0f + y, z), vec4(0.9f, 0.85f, 0.3f, 1)); break;
    }
  }
  auto smoke = Material::WithShader("Sprite/Default");
  // Four across and three deep, between the inner columns of shapes: i = 7 lands at x = 4.9, z =
  // 10. All twelve share one material.
  for (int i = 0; i < 12; ++i) AddSmoke(world, vec3(-5.0f + (i % 4) * 3.3f, 0.4f, 4.0f + (i / 4) * 6.0f), smoke);
  return triangles;
}

void FrameTime(benchmark::State& state, bool shadows) {
  app::GlContext gl;
  if (!OpenContext(gl)) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  // Quality is shared state, so it is reset first to leave shadows as the only difference between
  // the two variants, and reset again at the end so later benchmarks don't inherit it.
  Quality::ResetForTests();
  Quality::Current().shadows = shadows;
  std::vector<double> ms;
  long triangles = 0;
  long drawn = 0;
  for (auto _ : state) {
    World world;
    triangles = BuildScene(world);
    for (int i = 0; i < 30; ++i) world.RunFrame(1.0 / 60.0);  // smoke up to its steady count
    // Assigned, not appended: a second iteration would replace these times. The library's own time
    // also includes building the scene and the 30 frames above, so the counters hold the frame
    // figures.
    ms = bench::TimedDrawnFrames(world, kFrames, kWidth, kHeight);
    drawn = world.System<RenderSystem>().Stats().triangles;
  }
  std::sort(ms.begin(), ms.end());
  // With 300 sorted times this is index 150, the upper of the two middle values.
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.counters["scene_triangles"] = static_cast<double>(triangles);
  state.counters["drawn_triangles_per_frame"] = static_cast<double>(drawn);
  state.SetLabel(shadows ? "frame ms, 1280x720, 200k tris, shadows+fog+12 smoke, 300 frames"
                         : "frame ms, 1280x720, 200k tris, NO shadows, fog+12 smoke, 300 frames");
  Quality::ResetForTests();
}

void BM_RenderFrame_Shadows(benchmark::State& state) { FrameTime(state, true); }
void BM_RenderFrame_NoShadows(benchmark::State& state) { FrameTime(state, false); }

// Each round opens a new context, so every variant really compiles and links again.
void BM_ShaderWarmup_RaceWarmup(benchmark::State& state) {
  auto list = ShaderVariantCollection::Load("Shaders/RaceWarmup");
  if (!list) {
    state.SkipWithError("no Shaders/RaceWarmup resource");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    app::GlContext gl;
    if (!OpenContext(gl)) {
      state.SkipWithError("no offscreen GL context");
      return;
    }
    state.ResumeTiming();
    ms.push_back(list->WarmUp());
    state.PauseTiming();
    // Closed while the timer is paused, so teardown stays out of the measured time.
    gl.Close();
    // The timer must be running again before the next round's PauseTiming.
    state.ResumeTiming();
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.counters["variants"] = static_cast<double>(list->variants.size());
  state.SetLabel("ms to compile and link every variant of Shaders/RaceWarmup");
}

}  // namespace

BENCHMARK(BM_RenderFrame_Shadows)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrame_NoShadows)->Iterations(1)->Unit(benchmark::kMillisecond);
// Five rounds give five times, so the median is the third smallest.
BENCHMARK(BM_ShaderWarmup_RaceWarmup)->Iterations(5)->Unit(benchmark::kMillisecond);
