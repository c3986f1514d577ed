// The field of computer riders over whole races: on every track the build holds, ten seeded
// races with the autopilot starting from the player's slot (the back of the grid), to the last
// rider's finish, at most six game processes at a time. Prints one line per track with the
// goals beside the figures, and marks what misses:
//   rep/rider     the driver's own snaps beside a waypoint, per rider and race (goal ≤ 0.2)
//   offMesh%      share of the riders' race time spent outside the kerbs (goal ≤ 1 %)
//   backOuts      back-outs begun, per rider and race, and the most by one rider in one race
//                 (a back-out loop shows as a rider with many)
//   rescues       the race's rescues of computer riders, per rider and race
//   bestGap%      the best computer rider's race time against the autopilot's, averaged (goal within ±2 %)
//   spread%       slowest against fastest computer rider's race time, averaged (goal < 6 %)
//   apWins        races of ten the autopilot won from the back (goal ≤ half)
// KM_FIELD_TRACKS ("1,7,12"), KM_FIELD_SEEDS (10) and KM_FIELD_LAPS (0: each track's own) narrow
// a run while tuning one track. The driver's own cost per rider and frame is
// BM_BikeAIFramePerRider (nav bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>

#include "content/autopilot/RaceRun.h"
#include "content/tracks/TrackData.h"
#include "platform/core/Log.h"

namespace {
using namespace km;

// Races run in processes of the game's executable, this many at a time (the machine is shared).
constexpr int kParallel = 6;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

std::vector<int> Tracks() {
  std::vector<int> tracks;
  if (const char* v = std::getenv("KM_FIELD_TRACKS"); v && *v) {
    std::stringstream in(v);
    std::string item;
    while (std::getline(in, item, ','))
      if (int t = std::atoi(item.c_str()); t >= 1 && t <= 20) tracks.push_back(t);
    return tracks;
  }
  // Whatever tracks the build holds, in order, up to the first missing one.
  for (int track = 1; track <= 20 && content::LoadTrack(track); ++track) tracks.push_back(track);
  return tracks;
}

struct TrackFigures {
  int races = 0, riders = 0, unfinished = 0, wins = 0, maxBackOuts = 0, missing = 0;
  double repositions = 0, backOuts = 0, rescues = 0, offMesh = 0, aiRaceSeconds = 0, gapSum = 0, spreadSum = 0;
  int gapRaces = 0, spreadRaces = 0;

  void Add(const content::RaceRunResult& r) {
    if (!r.loaded) {
      ++missing;
      return;
    }
    ++races;
    const content::RaceRunRider* you = r.Player();
    float best = 1e9f, worst = 0;
    for (const auto& rider : r.riders) {
      if (rider.isPlayer) continue;
      ++riders;
      repositions += rider.repositions;
      backOuts += rider.backOuts;
      rescues += rider.rescues;
      maxBackOuts = std::max(maxBackOuts, rider.backOuts);
      offMesh += rider.secondsOffMesh;
      if (!rider.finished) {
        ++unfinished;
        continue;
      }
      aiRaceSeconds += rider.raceTime;
      best = std::min(best, rider.raceTime);
      worst = std::max(worst, rider.raceTime);
    }
    if (you && you->position == 1) ++wins;
    if (you && you->finished && best < 1e9f) {
      gapSum += 100.0 * (best - you->raceTime) / you->raceTime;
      ++gapRaces;
    }
    if (best < 1e9f) {
      spreadSum += 100.0 * (worst - best) / best;
      ++spreadRaces;
    }
  }
  double Rep() const { return repositions / std::max(riders, 1); }
  double OffMesh() const { return aiRaceSeconds > 0 ? 100.0 * offMesh / aiRaceSeconds : 0; }
  double Gap() const { return gapSum / std::max(gapRaces, 1); }
  double Spread() const { return spreadSum / std::max(spreadRaces, 1); }
  // What misses its goal, as short words for the table.
  std::string Misses() const {
    std::string m;
    auto add = [&](const char* w) { m += m.empty() ? w : std::string(" ") + w; };
    if (missing) add("no-report");
    if (Rep() > 0.2) add("rep");
    if (OffMesh() > 1.0) add("offMesh");
    if (std::fabs(Gap()) > 2.0) add("gap");
    if (Spread() >= 6.0) add("spread");
    if (wins * 2 > races) add("wins");
    if (unfinished) add("unfinished");
    return m.empty() ? "ok" : m;
  }
};

void BM_RaceFieldAllTracks(benchmark::State& state) {
  SetLogEcho(false);
  const std::vector<int> tracks = Tracks();
  const int seeds = std::max(EnvInt("KM_FIELD_SEEDS", 10), 1);
  const int laps = std::max(EnvInt("KM_FIELD_LAPS", 0), 0);
  if (tracks.empty()) return state.SkipWithError("no track to race");
  std::map<int, TrackFigures> figures;
  for (auto _ : state) {
    std::vector<content::RaceRunPlan> plans;
    for (int track : tracks)
      for (int seed = 1; seed <= seeds; ++seed) plans.push_back({track, static_cast<uint64_t>(seed), laps});
    const auto dir = std::filesystem::temp_directory_path() / ("kotamoto-bench-field-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto runs = content::RunRaces(KM_KOTAMOTO_BIN, plans, dir.string(), kParallel);
    std::filesystem::remove_all(dir);
    for (size_t i = 0; i < runs.size() && i < plans.size(); ++i) figures[plans[i].track].Add(runs[i]);
  }

  std::printf("\nThe field over %d seeded races per track, %s, autopilot from the back, to the last finish\n", seeds,
              laps ? Str(laps, laps == 1 ? " lap" : " laps").c_str() : "each track's own laps");
  std::printf("%-6s %9s %9s %10s %8s %9s %9s %7s  %s\n", "track", "rep/rider", "offMesh%", "backOuts", "rescues",
              "bestGap%", "spread%", "apWins", "misses");
  std::printf("%-6s %9s %9s %10s %8s %9s %9s %7s\n", "goal", "<= 0.2", "<= 1.0", "no loop", "", "+-2.0", "< 6.0",
              Str("<= ", seeds / 2).c_str());
  int missingTracks = 0;
  double worstRep = 0, worstOff = 0, worstGap = 0, worstSpread = 0;
  for (int track : tracks) {
    const TrackFigures& f = figures[track];
    const std::string misses = f.Misses();
    missingTracks += misses != "ok";
    worstRep = std::max(worstRep, f.Rep());
    worstOff = std::max(worstOff, f.OffMesh());
    worstGap = std::max(worstGap, std::fabs(f.Gap()));
    worstSpread = std::max(worstSpread, f.Spread());
    std::printf("%-6d %9.3f %9.2f %5.2f/%-4d %8.3f %9.2f %9.2f %4d/%-2d  %s\n", track, f.Rep(), f.OffMesh(),
                f.backOuts / std::max(f.riders, 1), f.maxBackOuts, f.rescues / std::max(f.riders, 1), f.Gap(),
                f.Spread(), f.wins, f.races, misses.c_str());
  }
  std::printf("%d of %zu tracks meet every goal\n\n", static_cast<int>(tracks.size()) - missingTracks, tracks.size());
  std::fflush(stdout);
  state.counters["tracks"] = static_cast<double>(tracks.size());
  state.counters["tracksMissing"] = missingTracks;
  state.counters["worstRep/rider"] = worstRep;
  state.counters["worstOffMesh%"] = worstOff;
  state.counters["worstGap%"] = worstGap;
  state.counters["worstSpread%"] = worstSpread;
  state.SetLabel("every track: the computer riders' figures over seeded whole races (table above)");
}
BENCHMARK(BM_RaceFieldAllTracks)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
