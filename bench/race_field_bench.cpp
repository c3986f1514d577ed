// The field of computer riders over whole races: on every track the build holds, ten seeded
// races with the autopilot starting from the player's slot (the back of the grid), to the last
// rider's finish. Per track it prints how often the riders needed help and how close the race was:
//   repositions/rider   the driver's own snaps beside a waypoint, per rider and race (goal ≤ 0.2)
//   offMesh%            share of race time the riders spent outside the kerbs (goal ≤ 1 %)
//   backOuts/rider      back-outs begun, per rider and race; maxBackOuts the most in one race
//   rescues/rider       the race's rescues of computer riders, per rider and race
//   bestAiGap%          the best computer rider's race time against the autopilot's (goal within ±2 %)
//   spread%             slowest against fastest computer rider's race time (goal < 6 %)
//   autopilotWins       races of ten the autopilot won from the back (goal ≤ 5)
// The driver's own cost per rider and frame is BM_BikeAIFramePerRider (nav bench).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "content/autopilot/RaceRun.h"
#include "content/tracks/TrackData.h"
#include "platform/core/Log.h"

namespace {
using namespace km;

constexpr int kSeeds = 10;

// Races run in processes of the game's executable, three at a time.
constexpr int kParallel = 3;

std::string ScratchDir() {
  auto dir = std::filesystem::temp_directory_path() / ("kotamoto-bench-race-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

void BM_RaceField(benchmark::State& state) {
  SetLogEcho(false);
  const int track = static_cast<int>(state.range(0));
  double repositions = 0, backOuts = 0, rescues = 0, offMesh = 0, aiRaceSeconds = 0, gapSum = 0, spreadWorst = 0,
         spreadSum = 0, gapWorst = 0;
  int maxBackOuts = 0, wins = 0, riders = 0, races = 0, unfinished = 0;
  for (auto _ : state) {
    std::vector<content::RaceRunPlan> plans;
    for (int seed = 1; seed <= kSeeds; ++seed) plans.push_back({track, static_cast<uint64_t>(seed)});
    const std::string dir = ScratchDir();
    const auto runs = content::RunRaces(KM_KOTAMOTO_BIN, plans, dir, kParallel);
    std::filesystem::remove_all(dir);
    for (const content::RaceRunResult& r : runs) {
      if (!r.loaded) return state.SkipWithError("a race wrote no report");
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
        const double gap = 100.0 * (best - you->raceTime) / you->raceTime;
        gapSum += gap;
        if (std::fabs(gap) > std::fabs(gapWorst)) gapWorst = gap;
      }
      if (best < 1e9f) {
        const double spread = 100.0 * (worst - best) / best;
        spreadSum += spread;
        spreadWorst = std::max(spreadWorst, spread);
      }
    }
  }
  const double n = std::max(riders, 1);
  state.counters["repositions/rider"] = repositions / n;
  state.counters["offMesh%"] = aiRaceSeconds > 0 ? 100.0 * offMesh / aiRaceSeconds : 0;
  state.counters["backOuts/rider"] = backOuts / n;
  state.counters["maxBackOuts"] = maxBackOuts;
  state.counters["rescues/rider"] = rescues / n;
  state.counters["bestAiGap%"] = gapSum / std::max(races, 1);
  state.counters["worstGap%"] = gapWorst;
  state.counters["spread%"] = spreadSum / std::max(races, 1);
  state.counters["worstSpread%"] = spreadWorst;
  state.counters["autopilotWins"] = wins;
  state.counters["unfinished"] = unfinished;
  state.SetLabel(Str("track ", track, ": ", kSeeds, " seeded races, autopilot from the back, to the last finish"));
}

void RegisterFieldRuns() {
  // Whatever tracks the build holds, in order, up to the first missing one.
  SetLogEcho(false);
  for (int track = 1; track <= 20; ++track) {
    if (!content::LoadTrack(track)) break;
    benchmark::RegisterBenchmark(Str("BM_RaceField/track", track).c_str(), BM_RaceField)
        ->Arg(track)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
}
const int kRegistered = (RegisterFieldRuns(), 0);


}  // namespace
