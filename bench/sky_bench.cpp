// What the sky and the distant skyline cost per frame on the software renderer, offscreen at
// 1280 × 720: the sky alone over the whole screen (the camera looking a little up, nothing else
// drawn) per preset at each quality (median and worst of 120 frames), and a race seen from the
// rider's camera with the sky's and the skyline's own share of its frame. Run with
// LP_NUM_THREADS=2 for a phone-like figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/GlContext.h"
#include "bench/OffscreenGl.h"
#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "platform/core/App.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Gl.h"
#include "platform/render/QualityStepper.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Sky.h"

using namespace km;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kFrames = 120;

bool OpenContext(app::GlContext& gl) {
  return bench::OpenOffscreenGl(gl, "sky bench", kWidth, kHeight);
}

void SkyFrame(benchmark::State& state, SkyPreset preset, bool cloudDetail, bool plain = false) {
  app::GlContext gl;
  if (!OpenContext(gl)) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  Quality::ResetForTests();
  Quality::Current().cloudDetail = cloudDetail;
  Quality::Current().skyClouds = !plain;
  // The sky's own cost: without the edge pass over the whole scene, which it would share with
  // everything else drawn.
  Quality::Current().edgeSmoothing = false;
  Quality::Current().multisamples = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    World world;
    world.System<RenderSystem>().GetEnvironment().sky = Sky::Preset(preset);
    Node* cam = world.CreateNode("Camera");
    cam->SetPosition(vec3(0, 2, 0));
    cam->SetEuler(vec3(-10, 30, 0));  // a little up: sky, clouds and the glow of a low sun
    cam->Add<Camera>()->clearFlags = CameraClear::Sky;
    for (int i = 0; i < 5; ++i) world.RunFrame(1.0 / 60.0);
    glViewport(0, 0, kWidth, kHeight);
    world.Draw();  // compiles the sky's program outside the timing
    glFinish();
    ms = bench::TimedDrawnFrames(world, kFrames, kWidth, kHeight);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.SetLabel(std::string("frame ms, 1280x720 of sky only, ") + Sky::PresetName(preset) +
                 (plain ? ", no clouds or stars (low)" : cloudDetail ? ", fine clouds (high)" : ", one cloud lookup (medium)"));
  Quality::ResetForTests();
}

}  // namespace

BENCHMARK_CAPTURE(SkyFrame, ClearDay_High, SkyPreset::ClearDay, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SkyFrame, ClearDay_Medium, SkyPreset::ClearDay, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SkyFrame, ClearDay_Low, SkyPreset::ClearDay, false, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SkyFrame, Overcast_Medium, SkyPreset::Overcast, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SkyFrame, Night_High, SkyPreset::Night, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SkyFrame, Night_Medium, SkyPreset::Night, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SkyFrame, Night_Low, SkyPreset::Night, false, true)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

// A race seen from the rider's camera on a track, 8 seconds after the start: what the sky and the
// skyline cost of the whole frame (each timed on its own by finishing the renderer around it).
void TrackView(benchmark::State& state, int track, int level) {
  app::GlContext gl;
  if (!OpenContext(gl)) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  Quality::ResetForTests();
  ApplyQualityLevel(QualityStepper::Ladder()[static_cast<size_t>(level)], Quality::Current().shadowDistance);
  content::RegisterGame();
  App::Current().autopilot = true;
  double sky = 0, skyline = 0, frame = 0;
  const int frames = 60;
  for (auto _ : state) {
    World world;
    world.LoadSceneNow("GamePlay" + std::to_string(track));
    for (int i = 0; i < 60 * 8; ++i) world.RunFrame(1.0 / 60.0);
    RenderSystem& rs = world.System<RenderSystem>();
    std::vector<double> whole = bench::TimedDrawnFrames(world, frames, kWidth, kHeight);
    std::sort(whole.begin(), whole.end());
    frame = whole[whole.size() / 2];
    rs.profileMaterials = true;
    for (int i = 0; i < frames; ++i) {
      world.RunFrame(1.0 / 60.0);
      glViewport(0, 0, kWidth, kHeight);
      world.Draw();
    }
    const auto& costs = rs.MaterialCosts();
    auto get = [&](const char* name) { auto it = costs.find(name); return it == costs.end() ? 0.0 : it->second.ms / frames; };
    sky = get("sky");
    skyline = get("Skyline");
  }
  App::ResetForTests();
  MobileInput::MovementLocked = false;
  state.counters["frame_median_ms"] = frame;
  state.counters["sky_ms"] = sky;
  state.counters["skyline_ms"] = skyline;
  state.SetLabel(std::string("race view 1280x720 at quality \"") + QualityStepper::Ladder()[static_cast<size_t>(level)].name +
                 "\": whole frame (median of 60), and the sky's and skyline's own share");
  Quality::ResetForTests();
}

}  // namespace

BENCHMARK_CAPTURE(TrackView, Track1_High, 1, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TrackView, Track1_Low, 1, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TrackView, Track6_High, 6, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
