// The race frame of track 1 drawn through OpenGL ES 3.0 beside the desktop's core profile, at
// 1280 × 720 on the software renderer: two headless runs of the game, one per flavour, started
// together so that a busy machine weighs on both alike, each drawing every frame of the same race
// from the same seed (the countdown's fly-over, then 3 s of racing). Printed per flavour from the
// runs' reports: the median and 99th-percentile frame time in ms (simulation and drawing, the
// first 30 frames left out), and ES against core in %.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"

using namespace km;

namespace {

struct FrameTimes {
  double medianMs = 0, p99Ms = 0;
};

bool RunRace(const std::filesystem::path& dir, const char* api, FrameTimes& out) {
  std::filesystem::path report = dir / (std::string(api) + ".json");
  std::string cmd = std::string(KM_KOTAMOTO_BIN) + " --headless --gl " + api +
                    " --scene GamePlay1 --autopilot --seed 11 --size 1280x720 --draw-every-frame --frames 480"
                    " --data-dir " + (dir / api).string() + " --report " + report.string() + " > " +
                    (dir / (std::string(api) + ".log")).string() + " 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(report);
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.contains("frameTimes") || !j["frameTimes"].contains("medianMs")) return false;
  out.medianMs = j["frameTimes"]["medianMs"].get<double>();
  out.p99Ms = j["frameTimes"]["p99Ms"].get<double>();
  return j.value("gl", "") == api;
}

void BM_RaceFrame_CoreBesideEs(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("XDG_RUNTIME_DIR", "/tmp", 0);
  auto dir = std::filesystem::temp_directory_path() / "km-gl-flavour-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  FrameTimes core, es;
  bool coreOk = false, esOk = false;
  for (auto _ : state) {
    std::thread coreRun([&] { coreOk = RunRace(dir, "core", core); });
    esOk = RunRace(dir, "es", es);
    coreRun.join();
  }
  if (!coreOk || !esOk) return state.SkipWithError(Str("a race run failed; see ", dir.string()).c_str());
  std::filesystem::remove_all(dir);
  state.counters["core_median_ms"] = core.medianMs;
  state.counters["core_p99_ms"] = core.p99Ms;
  state.counters["es_median_ms"] = es.medianMs;
  state.counters["es_p99_ms"] = es.p99Ms;
  state.counters["es_vs_core_pct"] = core.medianMs > 0 ? (es.medianMs / core.medianMs - 1) * 100 : 0;
  state.SetLabel("frame ms of track 1's race at 1280x720, every frame drawn, core profile and ES 3.0 side by side");
}
BENCHMARK(BM_RaceFrame_CoreBesideEs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
