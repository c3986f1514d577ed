// The heaviest track the format allows (every list at its cap): how long its race scene takes to
// build and how much memory the game holds, as a whole process, and how soon a stop signal ends
// the game while it builds, rides or takes the scene down. Budgets: 2 s and 150 MB to build,
// 1 s to stop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/GameProcess.h"
#include "tests/support/WorstTrack.h"

namespace {
using namespace km;
using Clock = std::chrono::steady_clock;

struct WorstTrackRun {
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("km-worst-track-" + std::to_string(::getpid()));
  std::filesystem::path data = root / "data";
  WorstTrackRun() {
    test::AssetsWithTrack(root / "assets", test::WorstTrack(), std::filesystem::path(KM_KOTAMOTO_BIN).parent_path() / "assets");
    ::setenv("KOTAMOTO_ASSETS", (root / "assets").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  ~WorstTrackRun() {
    ::unsetenv("KOTAMOTO_ASSETS");
    std::filesystem::remove_all(root);
  }
  std::vector<std::string> Args(const char* frames) {
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    return {"--headless", "--scene", "GamePlay1", "--frames", frames, "--data-dir", data.string(),
            "--report", (data / "report.json").string()};
  }
};

// A fresh data folder each time: no kept navigation tiles or sounds to read back.
void BM_WorstTrackBuild(benchmark::State& state) {
  WorstTrackRun run;
  double firstFrame = 0, peakMb = 0;
  for (auto _ : state) {
    // Two seconds of the race as well: what the race makes only once it runs counts too.
    test::GameProcess game(run.Args("120"));
    if (game.Wait(300) != 0) return state.SkipWithError(("the game failed: " + game.Output()).c_str());
    std::ifstream in(run.data / "report.json");
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    firstFrame = report.value("firstFrameSeconds", -1.0);
    peakMb = static_cast<double>(game.PeakKilobytes()) / 1024;
    state.SetIterationTime(firstFrame);
  }
  state.counters["firstFrameSeconds"] = firstFrame;
  state.counters["peakMB"] = peakMb;
  state.SetLabel("the worst track within the caps: start to its race's first frame (budget 2 s), peak memory (150 MB)");
}
BENCHMARK(BM_WorstTrackBuild)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// SIGTERM at a moment of the run, then the time until the process is gone. Moment 0: while the
// scene builds (0.3 s after the start); 1: a second into the race; 2: as the run ends by itself,
// when the scene is taken down.
void BM_WorstTrackStop(benchmark::State& state) {
  WorstTrackRun run;
  const int moment = static_cast<int>(state.range(0));
  double stop = 0;
  int status = 0;
  for (auto _ : state) {
    test::GameProcess game(run.Args(moment == 2 ? "30" : "100000000"));
    if (moment == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (moment == 1 && game.WaitFor("running \"GamePlay1\"", 300)) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (moment == 2 && !game.WaitFor("ran 30 frames", 300)) return state.SkipWithError("the run did not end");
    const auto sent = Clock::now();
    game.Signal(SIGTERM);
    status = game.Wait(60);
    stop = std::chrono::duration<double>(Clock::now() - sent).count();
    state.SetIterationTime(stop);
  }
  state.counters["stopSeconds"] = stop;
  state.counters["status"] = status;
  const char* what[] = {"while the scene builds", "in the race", "as the scene is taken down"};
  state.SetLabel(std::string("the worst track: SIGTERM ") + what[moment] + " to the end of the process (budget 1 s)");
}
BENCHMARK(BM_WorstTrackStop)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
