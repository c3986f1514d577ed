// km_look_bench: what each quality level costs a drawn race. The real game, track 1 on autopilot,
// drawn offscreen at 1280 × 720 on every frame, held at Low, Medium and High in turn, with the
// software renderer on 2 threads and on all of them. Each figure is the min / median / max over
// several runs of the race's median frame time (the game's own report), with the 1 % low beside.
//
// Low is the level that must cost no more than the picture did before the look of the 3D scene
// was raised (no offscreen pass, no soft particles); Medium and High are reported beside it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bench/GameProcess.h"
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the game with `args` and one environment change (NAME=VALUE, or NAME= to unset); its report.
json Run(const std::vector<std::string>& args, const std::string& env, const fs::path& reportFile) {
  fs::remove(reportFile);
  pid_t pid = km::bench::SpawnGame(KM_KOTAMOTO_BIN, args, {env});
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;
  std::ifstream in(reportFile);
  json report = json::parse(in, nullptr, false);
  return report.is_discarded() ? json(nullptr) : report;
}

struct Spread {
  double min = 0, median = 0, max = 0;
};
Spread Of(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  double seconds = 6;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else {
      std::fprintf(stderr, "usage: km_look_bench [--runs N] [--seconds S]\n");
      return 2;
    }
  }
  fs::path work = fs::temp_directory_path() / ("km-look-bench-" + std::to_string(getpid()));
  fs::path data = work / "data", report = work / "report.json";
  fs::create_directories(data);
  struct Level {
    const char* name;
    int level;  // the first rung of the quality ladder the level stands for (LevelOfTier)
  };
  const Level levels[] = {{"Low", 3}, {"Medium", 2}, {"High", 0}};
  struct Threads {
    const char* name;
    const char* env;
  };
  const Threads threads[] = {{"2 threads", "LP_NUM_THREADS=2"}, {"all threads", "LP_NUM_THREADS="}};
  std::printf("km_look_bench: track 1 drawn at 1280x720, %d runs of %.0f s per figure\n\n", runs, seconds);
  std::printf("%-34s %9s %9s %9s   %s\n", "frame time by quality (ms)", "min", "median", "max", "1 % low (fps, median)");
  std::fflush(stdout);
  for (const Threads& t : threads)
    for (const Level& l : levels) {
      std::vector<double> ms, low;
      std::string lead = l.name;
      for (int i = 0; i < runs; ++i) {
        json r = Run({"--headless", "--scene", "GamePlay1", "--autopilot", "--seconds", std::to_string(seconds),
                      "--draw-every-frame", "--size", "1280x720", "--quality", std::to_string(l.level), "--data-dir",
                      data.string(), "--report", report.string()},
                     t.env, report);
        if (!r.is_object() || !r.contains("frameTimes") || !r["frameTimes"].contains("medianMs")) continue;
        ms.push_back(r["frameTimes"].value("medianMs", 0.0));
        low.push_back(r["frameTimes"].value("onePercentLowFps", 0.0));
      }
      std::string label = std::string(l.name) + ", " + t.name;
      if (ms.empty()) {
        std::printf("%-34s %9s %9s %9s   %s\n", label.c_str(), "-", "-", "-", "no runs");
        continue;
      }
      Spread s = Of(ms);
      std::printf("%-34s %9.1f %9.1f %9.1f   %.1f\n", label.c_str(), s.min, s.median, s.max, Of(low).median);
      std::fflush(stdout);
    }
  std::printf("\nLow draws as before (shaders encode, no offscreen pass); Medium adds the edge pass and soft\n"
              "particles; High adds soft shadows, the full render scale and several samples a pixel where the\n"
              "context affords them (not on a software renderer).\n");
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
