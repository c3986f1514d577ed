/*
 * Runs the game's executable once per plan as a child process and turns the report each run leaves
 * on disk into a result. `RunRaces` starts children through `Start` until the limit is reached,
 * then waits for one to end, and that child's pid leads back to its plan and its folder. Nothing
 * comes back from a child but the files in that folder: the exit status is not looked at, and a
 * run counts as loaded when its report parses and holds a race object.
 */
#include "content/autopilot/RaceRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"

namespace km::content {

// The pointer looks into `riders`, so it holds as long as that vector is left alone; it is null
// when no rider is marked as the player, as after a run without a report.
const RaceRunRider* RaceRunResult::Player() const {
  for (const RaceRunRider& r : riders)
    if (r.isPlayer) return &r;
  return nullptr;
}

namespace {
// The library's `value` throws when a key is there but holds null or another type. This gives the
// fallback instead, so a finish time written as null reads as -1.
float Number(const nlohmann::json& j, const char* key, float fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}

RaceRunResult ReadReport(const std::filesystem::path& file) {
  RaceRunResult result;
  std::ifstream in(file);
  // With exceptions turned off, an absent, empty or cut-off file gives a discarded value, and the
  // result goes back with `loaded` still false.
  nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
  if (report.is_discarded() || !report.contains("race") || !report["race"].is_object()) return result;
  const nlohmann::json& race = report["race"];
  result.loaded = true;
  result.everyoneFinished = race.value("everyoneFinished", false);
  result.raceSeconds = Number(race, "raceSeconds", 0);
  for (const auto& s : race.value("standings", nlohmann::json::array())) {
    RaceRunRider r;
    r.name = s.value("name", "");
    r.isPlayer = s.value("isPlayer", false);
    r.finished = s.value("finished", false);
    r.position = s.value("position", 0);
    r.raceTime = Number(s, "finishTime", -1);
    r.bestLap = Number(s, "bestLap", -1);
    r.repositions = s.value("repositions", 0);
    r.backOuts = s.value("backOuts", 0);
    r.rescues = s.value("rescues", 0);
    r.secondsStuck = Number(s, "secondsStuck", 0);
    r.secondsOffMesh = Number(s, "secondsOffMesh", 0);
    r.crashes = s.value("crashes", -1);
    r.wallHits = s.value("wallHits", -1);
    result.riders.push_back(r);
  }
  return result;
}

// Starts one run; its output goes to the log file.
pid_t Start(const std::string& binary, const RaceRunPlan& plan, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::vector<std::string> args = {binary,         "--headless",   "--autopilot",
                                   "--race-to-end", "--scene",      "GamePlay" + std::to_string(plan.track),
                                   "--seed",        std::to_string(plan.seed),
                                   "--data-dir",    (dir / "data").string(),
                                   "--report",      (dir / "report.json").string()};
  if (plan.laps > 0) args.insert(args.end(), {"--laps", std::to_string(plan.laps)});
  if (!plan.difficulty.empty()) args.insert(args.end(), {"--difficulty", plan.difficulty});
  const std::string log = (dir / "run.log").string();
  pid_t pid = fork();
  // The parent leaves here with the child's pid, or with -1 when the fork failed; what follows
  // runs in the child alone.
  if (pid != 0) return pid;
  // The child: no window, no sound card, its output in the log.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", "/tmp", 1);
  if (FILE* out = std::freopen(log.c_str(), "w", stdout)) (void)out;
  // Opened to append, since a second "w" would empty the log that stdout has just opened.
  if (FILE* err = std::freopen(log.c_str(), "a", stderr)) (void)err;
  // `execv` wants a null-terminated array of writable strings; these point into `args`, which must
  // outlive the call.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(binary.c_str(), argv.data());
  // Reached just when `execv` failed. `_exit` skips the exit handlers and the stdio buffers copied
  // from the parent, which would otherwise be run or flushed twice.
  _exit(127);
}
}  // namespace

std::vector<RaceRunResult> RunRaces(const std::string& binary, const std::vector<RaceRunPlan>& plans,
                                    const std::string& workDir, int parallel) {
  // Sized up front so each result lands at its plan's index, whatever order the runs end in; a
  // plan that could not start keeps the default, unloaded result.
  std::vector<RaceRunResult> results(plans.size());
  std::map<pid_t, size_t> running;
  auto dirOf = [&](size_t i) {
    return std::filesystem::path(workDir) / ("track" + std::to_string(plans[i].track) + "-seed" +
                                             std::to_string(plans[i].seed) + plans[i].difficulty);
  };
  auto reap = [&] {
    int status = 0;
    pid_t done = waitpid(-1, &status, 0);
    auto it = running.find(done);
    // The wait takes any child of this process, so a pid that is not one of these runs is passed
    // over.
    if (it == running.end()) return;
    const size_t i = it->second;
    running.erase(it);
    results[i] = ReadReport(dirOf(i) / "report.json");
    results[i].log = (dirOf(i) / "run.log").string();
    if (!results[i].loaded)
      LogWarning(Str("race run: track ", plans[i].track, " seed ", plans[i].seed, " wrote no race report; see ",
                     results[i].log));
  };
  for (size_t i = 0; i < plans.size(); ++i) {
    while (static_cast<int>(running.size()) >= std::max(parallel, 1)) reap();
    pid_t pid = Start(binary, plans[i], dirOf(i));
    if (pid < 0) {
      LogWarning("race run: could not start the game's executable");
      continue;
    }
    running[pid] = i;
  }
  while (!running.empty()) reap();
  return results;
}

}  // namespace km::content
