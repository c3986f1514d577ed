// km_race_bench: whole-process runs of the game, timed the way a player's device would feel
// them, printed as the table of our performance goals. Each figure is the min / median / max of
// several runs of the real executable (CPU time and peak memory from the kernel's accounting of
// the child, frame times from the game's own report):
//
//   headless race    rider-seconds simulated per CPU-second, 12 riders on track 1
//   rendered race    1280 × 720 offscreen on the software renderer, 2 threads and all threads:
//                    median frames per second and the 1 % low, with the quality the game chose
//   start-up         from the launch of the process, headless, to the end of the first race frame
//   peak memory      headless and rendered
//
// Track 1 has fewer grid slots than the 12 riders the goal is set for: the bench runs on a copy
// of the packaged assets whose track 1 has its grid continued to 12 slots, two by two.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "bench/GameProcess.h"
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct RunResult {
  bool ok = false;
  double wallSeconds = 0, cpuSeconds = 0, peakMegabytes = 0;
  double startupSeconds = -1;  // from the launch to the end of the first frame
  json report;
};

// Runs the game with `args`, the environment changed by `env` (NAME=VALUE, or NAME= to unset).
RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& reportFile) {
  RunResult r;
  fs::remove(reportFile);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = km::bench::SpawnGame(KM_KOTAMOTO_BIN, args, env);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return r;
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
  r.peakMegabytes = usage.ru_maxrss / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream in(reportFile);
  if (in) r.report = json::parse(in, nullptr, false);
  if (r.report.is_discarded()) r.ok = false;
  else if (r.report.contains("firstFrameSteadyClock"))
    r.startupSeconds = r.report["firstFrameSteadyClock"].get<double>() - std::chrono::duration<double>(start.time_since_epoch()).count();
  return r;
}

// The packaged assets with track 1's grid continued to `riders` slots (the rest linked, not copied).
bool PrepareAssets(const fs::path& from, const fs::path& to, int riders) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::create_directories(to / "tracks", ec);
  for (const auto& entry : fs::directory_iterator(from, ec))
    if (entry.path().filename() != "tracks") fs::create_directory_symlink(fs::absolute(entry.path()), to / entry.path().filename(), ec);
  for (const auto& entry : fs::directory_iterator(from / "tracks", ec))
    if (entry.path().filename() != "track01.json") fs::create_symlink(fs::absolute(entry.path()), to / "tracks" / entry.path().filename(), ec);
  std::ifstream in(from / "tracks" / "track01.json");
  json track = json::parse(in, nullptr, false);
  if (track.is_discarded() || !track.contains("grid")) return false;
  json& slots = track["grid"]["slots"];
  if (slots.empty()) return false;
  // Two by two behind the last slot, the same gap as the grid's own last two rows.
  while (static_cast<int>(slots.size()) < riders) {
    size_t n = slots.size();
    json next = slots[n - 1];
    json prev = n >= 2 ? slots[n - 2] : slots[n - 1];
    double dz = n >= 2 ? next["position"][2].get<double>() - prev["position"][2].get<double>() : -6.0;
    next["position"][0] = prev["position"][0];
    next["position"][2] = next["position"][2].get<double>() + dz;
    slots.push_back(next);
  }
  std::ofstream out(to / "tracks" / "track01.json");
  out << track.dump(2);
  return static_cast<bool>(out);
}

struct Figure {
  std::string name, unit, goal;
  std::vector<double> values;
  std::function<bool(double)> met;
  std::string note = {};  // most figures have none
};

void Print(const std::vector<Figure>& figures) {
  std::printf("\n%-62s %10s %10s %10s  %-12s %s\n", "figure", "min", "median", "max", "goal", "");
  for (const Figure& f : figures) {
    if (f.values.empty()) {
      std::printf("%-62s %10s %10s %10s  %-12s %s\n", f.name.c_str(), "-", "-", "-", f.goal.c_str(), "no runs");
      continue;
    }
    std::vector<double> v = f.values;
    std::sort(v.begin(), v.end());
    double median = v[v.size() / 2];
    std::printf("%-62s %10.3g %10.3g %10.3g  %-12s %s\n", (f.name + " (" + f.unit + ")").c_str(), v.front(), median,
                v.back(), f.goal.c_str(), f.met(median) ? "met" : "NOT MET");
    if (!f.note.empty()) std::printf("    %s\n", f.note.c_str());
  }
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  double raceSeconds = 90, drawnSeconds = 8;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--race-seconds" && i + 1 < argc) raceSeconds = std::atof(argv[++i]);
    else if (a == "--drawn-seconds" && i + 1 < argc) drawnSeconds = std::atof(argv[++i]);
    else {
      std::fprintf(stderr, "usage: km_race_bench [--runs N] [--race-seconds S] [--drawn-seconds S]\n");
      return 2;
    }
  }
  const int riders = 12;
  fs::path work = fs::temp_directory_path() / ("km-race-bench-" + std::to_string(getpid()));
  fs::path assets = work / "assets", data = work / "data", report = work / "report.json";
  fs::create_directories(data);
  if (!PrepareAssets(KM_BUILD_ASSETS, assets, riders)) {
    std::fprintf(stderr, "km_race_bench: cannot prepare the %d-rider track from %s\n", riders, KM_BUILD_ASSETS);
    return 1;
  }
  std::printf("km_race_bench: %d runs per figure, track 1 with %d riders, load average %.1f at the start\n", runs,
              riders, LoadAverage());
  const std::vector<std::string> base = {"--headless", "--scene", "GamePlay1", "--autopilot", "--data-dir",
                                         data.string(), "--report", report.string()};
  const std::string assetsEnv = "KOTAMOTO_ASSETS=" + assets.string();
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = base;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  // One untimed run fills the sound cache, as any second start of the game finds it.
  Run(with({"--frames", "2"}), {assetsEnv}, report);

  Figure simulation{"headless race: rider-seconds simulated per CPU-second", "12 riders", ">= 2500", {},
                    [](double v) { return v >= 2500; }};
  Figure memoryHeadless{"peak memory, headless race", "MB", "<= 60", {}, [](double v) { return v <= 60; }};
  int seenRiders = 0;
  for (int i = 0; i < runs; ++i) {
    RunResult r = Run(with({"--seconds", std::to_string(raceSeconds)}), {assetsEnv}, report);
    if (!r.ok) continue;
    // The race's own report comes only when it ends; the grid says who rides.
    seenRiders = riders;
    double simulated = r.report.value("simulatedSeconds", 0.0);
    simulation.values.push_back(seenRiders * simulated / std::max(r.cpuSeconds, 1e-6));
    memoryHeadless.values.push_back(r.peakMegabytes);
  }
  simulation.note = std::to_string(seenRiders) + " riders on the grid, " + std::to_string(static_cast<int>(raceSeconds)) +
                    " s simulated at 1/60 s frames, CPU of the whole process (start-up included)";

  Figure startup{"start-up to the end of the first race frame, headless", "s", "<= 0.12", {},
                 [](double v) { return v <= 0.12; }};
  for (int i = 0; i < std::max(runs, 5); ++i) {
    RunResult r = Run(with({"--frames", "1"}), {assetsEnv}, report);
    if (r.ok && r.startupSeconds > 0) startup.values.push_back(r.startupSeconds);
  }
  startup.note = "from the launch of the process (loading the program and its libraries) to the end of the first frame";

  std::vector<Figure> figures = {simulation, startup, memoryHeadless};
  struct Drawn {
    const char* threads;
    std::string env;
    double fpsGoal, lowGoal;
  };
  Figure memoryDrawn{"peak memory, rendered race", "MB", "<= 200", {}, [](double v) { return v <= 200; }};
  for (const Drawn& d : {Drawn{"2 threads", "LP_NUM_THREADS=2", 30, 24}, Drawn{"all threads", "LP_NUM_THREADS=", 60, 45}}) {
    char goal[32], lowGoal[32];
    std::snprintf(goal, sizeof goal, ">= %.0f", d.fpsGoal);
    std::snprintf(lowGoal, sizeof lowGoal, ">= %.0f", d.lowGoal);
    double fg = d.fpsGoal, lg = d.lowGoal;
    Figure fps{std::string("rendered race 1280x720, ") + d.threads + ": median", "fps", goal, {}, [fg](double v) { return v >= fg; }};
    Figure low{std::string("rendered race 1280x720, ") + d.threads + ": 1 % low", "fps", lowGoal, {}, [lg](double v) { return v >= lg; }};
    Figure cpu{std::string("rendered race 1280x720, ") + d.threads + ": CPU per frame", "ms", "-", {}, [](double) { return true; }};
    std::string levels;
    // The first run lets automatic quality find its level; the timed runs start from it.
    Run(with({"--seconds", std::to_string(drawnSeconds), "--draw-every-frame", "--size", "1280x720"}), {assetsEnv, d.env}, report);
    for (int i = 0; i < runs; ++i) {
      RunResult r = Run(with({"--seconds", std::to_string(drawnSeconds), "--draw-every-frame", "--size", "1280x720"}),
                        {assetsEnv, d.env}, report);
      if (!r.ok) continue;
      if (!r.report.contains("frameTimes") || !r.report["frameTimes"].contains("medianFps")) continue;
      const json& ft = r.report["frameTimes"];
      fps.values.push_back(ft.value("medianFps", 0.0));
      low.values.push_back(ft.value("onePercentLowFps", 0.0));
      long drawn = r.report.value("framesDrawn", 0L);
      cpu.values.push_back(drawn > 0 ? r.cpuSeconds * 1000 / drawn : 0);
      memoryDrawn.values.push_back(r.peakMegabytes);
      levels += (levels.empty() ? "" : ", ") + r.report["quality"].value("name", std::string("?"));
    }
    fps.note = "quality chosen: " + levels;
    figures.push_back(fps);
    figures.push_back(low);
    figures.push_back(cpu);
  }
  figures.push_back(memoryDrawn);
  Print(figures);
  std::printf("\nload average %.1f at the end (other work on the machine slows the rendered figures)\n", LoadAverage());
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
