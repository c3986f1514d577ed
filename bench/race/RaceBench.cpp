// km_race_bench: whole-process runs of the game, timed the way a player's device would feel
// them, printed as the table of our performance goals. Each figure is the min / median / max of
// several runs of the real executable (CPU time and peak memory from the kernel's accounting of
// the child, frame times and the riders from the game's own report). The kinds of run take turns
// (one of each, then the next round), so a change in the machine's load falls on all of them:
//
//   headless race    a whole race on track 1 (its 5 laps, the riders the report names) on one
//                    processor: rider-seconds simulated per CPU-second of the whole process, and
//                    the cost of laps 2 to 5 alone (a 5-lap race less a 1-lap one), which leaves
//                    start-up and the first lap's loading out
//   start-up         CPU and wall time from the launch to the end of the first race frame
//   peak memory      a whole headless race on every track, with a fresh data directory (cold)
//                    and again with the one it left (warm); the drawn races below
//   rendered race    1280 × 720 offscreen on the software renderer, every frame drawn: Medium on
//                    2 threads, High on 4, automatic quality on 2 threads from the level it has
//                    settled on, and a fresh device's first race; median frames per second, the
//                    1 % low and the frames delivered a second
#include <sched.h>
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
#include <string>
#include <vector>

#include "bench/GameProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct RunResult {
  bool ok = false;
  double wallSeconds = 0, cpuSeconds = 0, peakMegabytes = 0;
  double startupSeconds = -1;  // from the launch to the end of the first frame
  json report;
};

// Runs the game with `args`, the environment changed by `env` (NAME=VALUE, or NAME= to unset),
// on processor `core` alone when it is set.
RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& reportFile,
              int core = -1) {
  RunResult r;
  fs::remove(reportFile);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = km::bench::SpawnGame(KM_KOTAMOTO_BIN, args, env, core);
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

// The riders of the race the run ended in, as its report counts them (0 without a race).
int RidersOf(const json& report) {
  if (!report.contains("race") || !report["race"].is_object()) return 0;
  return report["race"].value("participants", 0);
}

bool RaceFinished(const json& report) {
  return report.contains("race") && report["race"].is_object() && report["race"].value("everyoneFinished", false);
}

struct Figure {
  std::string name, unit, goal;
  std::function<bool(double)> met;  // none: a figure shown beside the goals, with no goal of its own
  bool judgeMax = false;            // a limit every run must keep (memory), not the typical run
  std::vector<double> values = {};
  std::string note = {};
};

void Print(const std::vector<Figure>& figures) {
  std::printf("\n%-96s %9s %9s %9s  %-9s %s\n", "figure", "min", "median", "max", "goal", "");
  for (const Figure& f : figures) {
    std::string name = f.name + " (" + f.unit + ")";
    if (f.values.empty()) {
      std::printf("%-96s %9s %9s %9s  %-9s %s\n", name.c_str(), "-", "-", "-", f.goal.c_str(), f.met ? "NOT MET (no runs)" : "");
    } else {
      std::vector<double> v = f.values;
      std::sort(v.begin(), v.end());
      double judged = f.judgeMax ? v.back() : v[v.size() / 2];
      const char* verdict = !f.met ? "" : f.met(judged) ? "met" : "NOT MET";
      std::printf("%-96s %9.4g %9.4g %9.4g  %-9s %s\n", name.c_str(), v.front(), v[v.size() / 2], v.back(), f.goal.c_str(),
                  verdict);
    }
    if (!f.note.empty()) std::printf("    %s\n", f.note.c_str());
  }
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

// The last processor this benchmark may run on: the headless races are pinned to it.
int OneCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  for (int c = CPU_SETSIZE - 1; c >= 0; --c)
    if (CPU_ISSET(c, &allowed)) return c;
  return -1;
}

std::string TrackScene(int track) { return "GamePlay" + std::to_string(track); }

int TrackCount() {
  int n = 0;
  while (fs::exists(fs::path(KM_BUILD_ASSETS) / "tracks" / (std::string(n + 1 < 10 ? "track0" : "track") + std::to_string(n + 1) + ".json")))
    ++n;
  return n;
}

std::string Fmt(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

class Bench {
 public:
  Bench(int runs, double drawnSeconds, int memoryTracks)
      : runs_(runs), drawnSeconds_(drawnSeconds), memoryTracks_(memoryTracks) {
    fs::create_directories(work_);
  }
  ~Bench() {
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  void WarmUp();
  void HeadlessRaces();
  void Memory();
  void Rendered();
  void Print() const {
    std::vector<Figure> all = {wholeRace_, marginal_, startupCpu_, startupWall_, memoryHeadless_};
    all.insert(all.end(), drawn_.begin(), drawn_.end());
    all.push_back(memoryDrawn_);
    ::Print(all);
  }

 private:
  std::vector<std::string> Args(const std::string& scene, const fs::path& data, std::vector<std::string> extra) const {
    std::vector<std::string> a = {"--headless", "--scene", scene, "--autopilot", "--seed", "1",
                                  "--data-dir", data.string(), "--report", report_.string()};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  fs::path FreshData(const std::string& name) const {
    fs::path d = work_ / name;
    std::error_code ec;
    fs::remove_all(d, ec);
    fs::create_directories(d);
    return d;
  }
  void AddDrawn(const std::string& label, const RunResult& r, Figure* fps, Figure* low, Figure* shown);

  int runs_;
  double drawnSeconds_;
  int memoryTracks_;
  int core_ = OneCore();
  fs::path work_ = fs::temp_directory_path() / ("km-race-bench-" + std::to_string(getpid()));
  fs::path report_ = work_ / "report.json";
  fs::path warmData_ = work_ / "warm";

  Figure wholeRace_{"headless race, whole: rider-seconds per CPU-second, one core", "track 1", ">= 4000",
                    [](double v) { return v >= 4000; }};
  Figure marginal_{"headless race, laps 2-5 alone: rider-seconds per CPU-second", "track 1", "-", nullptr};
  Figure startupCpu_{"start-up to the end of the first race frame, CPU", "s", "-", nullptr};
  Figure startupWall_{"start-up to the end of the first race frame, wall", "s", "<= 0.12",
                      [](double v) { return v <= 0.12; }};
  Figure memoryHeadless_{"peak memory, whole headless race, every track, cold and warm", "MB", "<= 60",
                         [](double v) { return v <= 60; }, true};
  std::vector<Figure> drawn_;
  Figure memoryDrawn_{"peak memory, rendered race", "MB", "<= 200", [](double v) { return v <= 200; }, true};
};

// A first race fills the sound and navigation caches, as any second start of the game finds them
// (the engine recordings are made in the background while a race runs).
void Bench::WarmUp() { Run(Args("GamePlay1", warmData_, {"--race-to-end", "--laps", "1"}), {}, report_); }

void Bench::HeadlessRaces() {
  int riders = 0, unfinished = 0;
  double simulated5 = 0;
  for (int i = 0; i < runs_; ++i) {
    RunResult five = Run(Args("GamePlay1", warmData_, {"--race-to-end", "--laps", "5"}), {}, report_, core_);
    if (!RaceFinished(five.report)) ++unfinished;
    RunResult one = Run(Args("GamePlay1", warmData_, {"--race-to-end", "--laps", "1"}), {}, report_, core_);
    RunResult first = Run(Args("GamePlay1", warmData_, {"--frames", "1"}), {}, report_, core_);
    if (five.ok) {
      riders = RidersOf(five.report);
      simulated5 = five.report.value("simulatedSeconds", 0.0);
      wholeRace_.values.push_back(riders * simulated5 / std::max(five.cpuSeconds, 1e-6));
    }
    if (five.ok && one.ok && RidersOf(one.report) == riders) {
      double extra = riders * (simulated5 - one.report.value("simulatedSeconds", 0.0));
      double cpu = five.cpuSeconds - one.cpuSeconds;
      if (extra > 0 && cpu > 0) marginal_.values.push_back(extra / cpu);
    }
    if (first.ok) {
      startupCpu_.values.push_back(first.cpuSeconds);
      if (first.startupSeconds > 0) startupWall_.values.push_back(first.startupSeconds);
    }
  }
  wholeRace_.note = std::to_string(riders) + " riders in the report, " + Fmt("%.0f", simulated5) +
                    " s simulated from the countdown to the last finish at 1/60 s frames, CPU of the whole "
                    "process (start-up included), pinned to processor " + std::to_string(core_);
  if (unfinished) wholeRace_.note += "; " + std::to_string(unfinished) + " race(s) ran out before everyone finished";
  marginal_.note = "the CPU of a 5-lap race less that of a 1-lap race, over the rider-seconds between them";
}

void Bench::Memory() {
  int worst = 0;
  double worstMb = 0;
  for (int track = 1; track <= memoryTracks_; ++track) {
    fs::path data = FreshData("memory");
    for (const char* pass : {"cold", "warm"}) {
      RunResult r = Run(Args(TrackScene(track), data, {"--race-to-end"}), {}, report_);
      if (!r.ok) {
        std::printf("    track %d (%s): the run failed\n", track, pass);
        continue;
      }
      memoryHeadless_.values.push_back(r.peakMegabytes);
      if (r.peakMegabytes > worstMb) {
        worstMb = r.peakMegabytes;
        worst = track;
      }
    }
  }
  memoryHeadless_.note = std::to_string(memoryTracks_) + " tracks, the most on track " + std::to_string(worst) +
                         "; judged by the largest";
}

void Bench::AddDrawn(const std::string& label, const RunResult& r, Figure* fps, Figure* low, Figure* shown) {
  if (!r.ok || !r.report.contains("frameTimes") || !r.report["frameTimes"].contains("medianFps")) {
    std::printf("    %s: the run failed\n", label.c_str());
    return;
  }
  const json& ft = r.report["frameTimes"];
  if (fps) fps->values.push_back(ft.value("medianFps", 0.0));
  if (low) low->values.push_back(ft.value("onePercentLowFps", 0.0));
  if (shown && ft.contains("delivered")) shown->values.push_back(ft["delivered"].value("fps", 0.0));
  memoryDrawn_.values.push_back(r.peakMegabytes);
}

void Bench::Rendered() {
  struct Kind {
    std::string label, threads;
    int level;  // held at this rung, or automatic from a fresh device (-1)
    double fpsGoal, lowGoal;
  };
  // The 0.6 rung is the lowest any level needed for 30 frames a second may be.
  const std::vector<Kind> kinds = {
      {"Medium, 2 threads", "2", 2, 30, 24},
      {"High, 4 threads", "4", 0, 30, 24},
      {"lower (render scale 0.6), 2 threads", "2", 4, 30, 0},
      {"automatic, 2 threads, a fresh device's first race", "2", -1, 0, 24},
  };
  struct Figures {
    Figure fps, low, shown;
    std::vector<std::string> levels = {};
  };
  std::vector<Figures> out;
  for (const Kind& k : kinds) {
    auto goal = [](double g) { return g > 0 ? ">= " + Fmt("%.0f", g) : std::string("-"); };
    auto judge = [](double g) -> std::function<bool(double)> {
      if (g <= 0) return nullptr;
      return [g](double v) { return v >= g; };
    };
    std::string name = "drawn race 1280x720, " + k.label;
    out.push_back({{name + ": median", "fps", goal(k.fpsGoal), judge(k.fpsGoal)},
                   {name + ": 1 % low", "fps", goal(k.lowGoal), judge(k.lowGoal)},
                   {name + ": frames delivered", "per s", "-", nullptr}});
  }
  auto drawnArgs = [&](const fs::path& data, int level) {
    std::vector<std::string> extra = {"--seconds", Fmt("%g", drawnSeconds_), "--draw-every-frame", "--size", "1280x720"};
    if (level >= 0) extra.insert(extra.end(), {"--quality", std::to_string(level)});
    return Args("GamePlay1", data, extra);
  };
  for (int i = 0; i < runs_; ++i) {
    for (size_t k = 0; k < kinds.size(); ++k) {
      const Kind& kind = kinds[k];
      fs::path data = kind.level < 0 ? FreshData("fresh") : warmData_;
      RunResult r = Run(drawnArgs(data, kind.level), {"LP_NUM_THREADS=" + kind.threads}, report_);
      Figures& f = out[k];
      AddDrawn(kind.label, r, &f.fps, &f.low, &f.shown);
      if (r.ok && r.report.contains("quality")) f.levels.push_back(r.report["quality"].value("name", std::string("?")));
    }
  }
  for (Figures& f : out) {
    std::string levels;
    for (const std::string& l : f.levels) levels += (levels.empty() ? "" : ", ") + l;
    f.fps.note = "quality at the end of each run: " + levels;
    drawn_.insert(drawn_.end(), {f.fps, f.low, f.shown});
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3, memoryTracks = TrackCount();
  double drawnSeconds = 8;
  bool headless = true, rendered = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--drawn-seconds" && i + 1 < argc) drawnSeconds = std::atof(argv[++i]);
    else if (a == "--memory-tracks" && i + 1 < argc) memoryTracks = std::clamp(std::atoi(argv[++i]), 0, TrackCount());
    else if (a == "--headless-only") rendered = false;
    else if (a == "--rendered-only") headless = false;
    else {
      std::fprintf(stderr,
                   "usage: km_race_bench [--runs N] [--drawn-seconds S] [--memory-tracks N] [--headless-only | "
                   "--rendered-only]\n");
      return 2;
    }
  }
  std::printf("km_race_bench: %d runs per figure, load average %.1f at the start\n", runs, LoadAverage());
  Bench bench(runs, drawnSeconds, memoryTracks);
  bench.WarmUp();
  if (headless) {
    bench.HeadlessRaces();
    bench.Memory();
  }
  if (rendered) bench.Rendered();
  bench.Print();
  std::printf("\nload average %.1f at the end (other work on the machine slows every timed figure)\n", LoadAverage());
  return 0;
}
