// The race frame of track 1 drawn through OpenGL ES 3.0 beside the desktop's core profile, at
// 1280 × 720 on the software renderer: the same race from the same seed, 150 frames after "GO!",
// each timed from the draw to glFinish (the simulation is left out, it does not depend on the GL).
// Printed per flavour: median and 99th-percentile draw time in ms, and ES against core in %.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/GlContext.h"
#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "platform/core/App.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/World.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"
#include "race/RaceManager.h"

using namespace km;

namespace {

struct DrawTimes {
  double medianMs = 0, p99Ms = 0;
};

bool RaceDrawTimes(gl::Api api, DrawTimes& out) {
  gl::SetApi(api);
  app::GlContext gl;
  if (!gl.Open("gl flavour bench", 1280, 720, false, false)) return false;
  int w, h;
  gl.DrawableSize(w, h);
  Screen::SetSize(w, h);
  std::vector<double> ms;
  {
    World world;
    Random::Seed(11);
    RaceManager::ResetForTests();
    MobileInput::MovementLocked = false;
    if (!world.LoadSceneNow("GamePlay1")) return false;
    for (int f = 0; f < 900 && !(RaceManager::Instance() && RaceManager::Instance()->RaceStarted()); ++f)
      world.RunFrame(1.0 / 60);
    for (int f = 0; f < 150; ++f) {
      world.RunFrame(1.0 / 60);
      auto start = std::chrono::steady_clock::now();
      glViewport(0, 0, w, h);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      world.Draw();
      glFinish();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(ms.begin(), ms.end());
  out.medianMs = ms[ms.size() / 2];
  out.p99Ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  return true;
}

void BM_RaceFrame_CoreBesideEs(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("XDG_RUNTIME_DIR", "/tmp", 0);
  SetLogEcho(false);
  content::RegisterGame();
  App::Current().headless = true;
  App::Current().autopilot = true;
  DrawTimes core, es;
  for (auto _ : state) {
    if (!RaceDrawTimes(gl::Api::Core, core)) return state.SkipWithError("no offscreen core-profile context");
    if (!RaceDrawTimes(gl::Api::Es, es)) return state.SkipWithError("no offscreen ES 3.0 context");
  }
  gl::SetApi(gl::ApiFromEnvironment());
  App::Current().autopilot = false;
  MobileInput::MovementLocked = false;
  state.counters["core_median_ms"] = core.medianMs;
  state.counters["core_p99_ms"] = core.p99Ms;
  state.counters["es_median_ms"] = es.medianMs;
  state.counters["es_p99_ms"] = es.p99Ms;
  state.counters["es_vs_core_pct"] = core.medianMs > 0 ? (es.medianMs / core.medianMs - 1) * 100 : 0;
  state.SetLabel("draw ms of track 1's race at 1280x720, 150 frames after GO, core profile beside ES 3.0");
}
BENCHMARK(BM_RaceFrame_CoreBesideEs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
