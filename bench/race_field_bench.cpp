// The field of computer riders over whole races: on every track the build holds, ten seeded
// races at each difficulty with the autopilot starting from the player's slot (the back of the
// grid), to the last rider's finish, at most six game processes at a time. Prints one table per
// difficulty, a line per track, then each goal with what was measured and whether it is met:
//   rep/rider     the driver's own snaps beside a waypoint, per computer rider and race (≤ 0.2 on every track)
//   offMesh%      share of the computer riders' race time spent outside the kerbs (≤ 1 % on every track)
//   unfin         riders of any kind who did not finish (none)
//   apPos         the autopilot's mean finishing position; apWins and apTop3 its wins and podiums
//                 (on every track: Normal mean 3–6 and at most 25 % wins, Hard mean 6 or worse and
//                 at most 5 % wins, Easy in the top three in at least 60 % of races; the figure
//                 over all tracks is printed beside)
//   crash, walls  crashes and wall hits per computer rider and race; ap the autopilot's per race
//   backOuts      back-outs begun per computer rider and race, and the most by one rider in one race
// KM_FIELD_TRACKS ("1,7,12"), KM_FIELD_SEEDS (10), KM_FIELD_LAPS (0: each track's own) and
// KM_FIELD_DIFFICULTIES ("Normal,Hard") narrow a run while tuning. The driver's own cost per
// rider and frame is BM_BikeAIFramePerRider (nav bench).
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

std::vector<std::string> EnvList(const char* name) {
  std::vector<std::string> items;
  if (const char* v = std::getenv(name); v && *v) {
    std::stringstream in(v);
    std::string item;
    while (std::getline(in, item, ','))
      if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::vector<int> Tracks() {
  std::vector<int> tracks;
  for (const std::string& item : EnvList("KM_FIELD_TRACKS"))
    if (int t = std::atoi(item.c_str()); t >= 1 && t <= 20) tracks.push_back(t);
  if (!tracks.empty()) return tracks;
  // Whatever tracks the build holds, in order, up to the first missing one.
  for (int track = 1; track <= 20 && content::LoadTrack(track); ++track) tracks.push_back(track);
  return tracks;
}

std::vector<std::string> Difficulties() {
  std::vector<std::string> asked = EnvList("KM_FIELD_DIFFICULTIES");
  return asked.empty() ? std::vector<std::string>{"Easy", "Normal", "Hard"} : asked;
}

// One track's races at one difficulty.
struct Figures {
  int races = 0, riders = 0, unfinished = 0, missing = 0;
  int apRaces = 0, apPositionSum = 0, apWins = 0, apTop3 = 0, maxBackOuts = 0;
  double repositions = 0, backOuts = 0, offMesh = 0, aiRaceSeconds = 0;
  int crashes = 0, wallHits = 0, apCrashes = 0, apWallHits = 0;
  bool counted = true;  // the reports counted crashes and wall hits

  void Add(const content::RaceRunResult& r) {
    if (!r.loaded) {
      ++missing;
      return;
    }
    ++races;
    for (const auto& rider : r.riders) {
      unfinished += !rider.finished;
      counted &= rider.crashes >= 0 && rider.wallHits >= 0;
      if (rider.isPlayer) {
        ++apRaces;
        apPositionSum += rider.position;
        apWins += rider.position == 1;
        apTop3 += rider.position >= 1 && rider.position <= 3;
        apCrashes += std::max(rider.crashes, 0);
        apWallHits += std::max(rider.wallHits, 0);
        continue;
      }
      ++riders;
      repositions += rider.repositions;
      backOuts += rider.backOuts;
      maxBackOuts = std::max(maxBackOuts, rider.backOuts);
      offMesh += rider.secondsOffMesh;
      crashes += std::max(rider.crashes, 0);
      wallHits += std::max(rider.wallHits, 0);
      if (rider.finished) aiRaceSeconds += rider.raceTime;
    }
  }
  void Add(const Figures& o) {
    races += o.races, riders += o.riders, unfinished += o.unfinished, missing += o.missing;
    apRaces += o.apRaces, apPositionSum += o.apPositionSum, apWins += o.apWins, apTop3 += o.apTop3;
    maxBackOuts = std::max(maxBackOuts, o.maxBackOuts);
    repositions += o.repositions, backOuts += o.backOuts, offMesh += o.offMesh, aiRaceSeconds += o.aiRaceSeconds;
    crashes += o.crashes, wallHits += o.wallHits, apCrashes += o.apCrashes, apWallHits += o.apWallHits;
    counted &= o.counted;
  }
  double PerRider(double n) const { return n / std::max(riders, 1); }
  double PerApRace(double n) const { return n / std::max(apRaces, 1); }
  double Rep() const { return PerRider(repositions); }
  double OffMesh() const { return aiRaceSeconds > 0 ? 100.0 * offMesh / aiRaceSeconds : 0; }
  double ApPos() const { return PerApRace(apPositionSum); }
  double ApWins() const { return 100.0 * PerApRace(apWins); }
  double ApTop3() const { return 100.0 * PerApRace(apTop3); }
};

// The autopilot's goals at one difficulty, on the figures of all tracks together.
struct ApGoal {
  const char* text;
  bool (*met)(const Figures&);
  double (*value)(const Figures&);
  const char* unit;
};
std::vector<ApGoal> ApGoals(const std::string& difficulty) {
  if (difficulty == "Normal")
    return {{"autopilot's mean position 3-6", [](const Figures& f) { return f.ApPos() >= 3 && f.ApPos() <= 6; },
             [](const Figures& f) { return f.ApPos(); }, ""},
            {"autopilot wins <= 25 %", [](const Figures& f) { return f.ApWins() <= 25; },
             [](const Figures& f) { return f.ApWins(); }, " %"}};
  if (difficulty == "Hard")
    return {{"autopilot's mean position 6 or worse", [](const Figures& f) { return f.ApPos() >= 6; },
             [](const Figures& f) { return f.ApPos(); }, ""},
            {"autopilot wins <= 5 %", [](const Figures& f) { return f.ApWins() <= 5; },
             [](const Figures& f) { return f.ApWins(); }, " %"}};
  if (difficulty == "Easy")
    return {{"autopilot in the top three >= 60 %", [](const Figures& f) { return f.ApTop3() >= 60; },
             [](const Figures& f) { return f.ApTop3(); }, " %"}};
  return {};
}

// What misses on one track, as short words for its line.
std::string Misses(const Figures& f, const std::vector<ApGoal>& goals) {
  std::string m;
  auto add = [&](const std::string& w) { m += m.empty() ? w : " " + w; };
  if (f.missing) add("no-report");
  if (f.Rep() > 0.2) add("rep");
  if (f.OffMesh() > 1.0) add("offMesh");
  if (f.unfinished) add("unfinished");
  for (const ApGoal& g : goals)
    if (!g.met(f)) add(std::string(g.text).find("wins") != std::string::npos ? "apWins"
                       : std::string(g.text).find("top three") != std::string::npos ? "apTop3"
                                                                                      : "apPos");
  return m.empty() ? "ok" : m;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Count(bool counted, double value) { return counted ? Fixed(value, 2) : "n/a"; }

void PrintTable(const std::string& difficulty, const std::vector<int>& tracks, std::map<int, Figures>& byTrack) {
  const std::vector<ApGoal> goals = ApGoals(difficulty);
  std::printf("\n%s\n", difficulty.c_str());
  std::printf("%-6s %9s %9s %6s %6s %7s %7s %6s %6s %8s %8s %10s  %s\n", "track", "rep/rider", "offMesh%", "unfin",
              "apPos", "apWins", "apTop3", "crash", "walls", "apCrash", "apWalls", "backOuts", "misses");
  for (int track : tracks) {
    const Figures& f = byTrack[track];
    std::printf("%-6d %9.3f %9.2f %6d %6.1f %4d/%-2d %4d/%-2d %6s %6s %8s %8s %5.2f/%-4d  %s\n", track, f.Rep(),
                f.OffMesh(), f.unfinished, f.ApPos(), f.apWins, f.apRaces, f.apTop3, f.apRaces,
                Count(f.counted, f.PerRider(f.crashes)).c_str(), Count(f.counted, f.PerRider(f.wallHits)).c_str(),
                Count(f.counted, f.PerApRace(f.apCrashes)).c_str(), Count(f.counted, f.PerApRace(f.apWallHits)).c_str(),
                f.PerRider(f.backOuts), f.maxBackOuts, Misses(f, goals).c_str());
  }
}

struct GoalLine {
  std::string text, measured;
  bool met;
  std::string detail;  // the tracks that miss, where there are some
};

// The goals at one difficulty: the riders' on the worst track, the autopilot's over all tracks.
std::vector<GoalLine> GoalsOf(const std::string& difficulty, const std::vector<int>& tracks,
                              std::map<int, Figures>& byTrack, Figures& all) {
  int worstRepTrack = tracks.front(), worstOffTrack = tracks.front();
  for (int track : tracks) {
    all.Add(byTrack[track]);
    if (byTrack[track].Rep() > byTrack[worstRepTrack].Rep()) worstRepTrack = track;
    if (byTrack[track].OffMesh() > byTrack[worstOffTrack].OffMesh()) worstOffTrack = track;
  }
  const Figures& rep = byTrack[worstRepTrack];
  const Figures& off = byTrack[worstOffTrack];
  std::vector<GoalLine> lines = {
      {"repositions <= 0.2 per rider on every track", Str(Fixed(rep.Rep(), 3), " (worst, track ", worstRepTrack, ")"),
       rep.Rep() <= 0.2, ""},
      {"off-mesh <= 1 % on every track", Str(Fixed(off.OffMesh(), 2), " % (worst, track ", worstOffTrack, ")"),
       off.OffMesh() <= 1.0, ""},
      {"every rider finishes", Str(all.unfinished, " did not, ", all.missing, " races without a report"),
       all.unfinished == 0 && all.missing == 0, ""},
  };
  // The autopilot's goals hold on each track's ten races, not only on the whole lot: a field
  // that the autopilot beats on half the tracks and trails on the rest would average out.
  for (const ApGoal& g : ApGoals(difficulty)) {
    int tracksMet = 0;
    std::string missed;
    for (int track : tracks) {
      if (g.met(byTrack[track])) ++tracksMet;
      else missed += Str(missed.empty() ? "" : ", ", track, ": ", Fixed(g.value(byTrack[track]), 1));
    }
    lines.push_back({Str(g.text, " on every track"),
                     Str(tracksMet, " of ", tracks.size(), " tracks; all races ", Fixed(g.value(all), 1), g.unit),
                     tracksMet == static_cast<int>(tracks.size()), ""});
    if (!missed.empty()) lines.back().detail = "missed on " + missed;
  }
  for (GoalLine& l : lines) l.text = difficulty + ": " + l.text;
  return lines;
}

void BM_RaceFieldAllTracks(benchmark::State& state) {
  SetLogEcho(false);
  const std::vector<int> tracks = Tracks();
  const std::vector<std::string> difficulties = Difficulties();
  const int seeds = std::max(EnvInt("KM_FIELD_SEEDS", 10), 1);
  const int laps = std::max(EnvInt("KM_FIELD_LAPS", 0), 0);
  if (tracks.empty()) return state.SkipWithError("no track to race");
  std::map<std::string, std::map<int, Figures>> figures;
  for (auto _ : state) {
    std::vector<content::RaceRunPlan> plans;
    for (const std::string& difficulty : difficulties)
      for (int track : tracks)
        for (int seed = 1; seed <= seeds; ++seed)
          plans.push_back({track, static_cast<uint64_t>(seed), laps, difficulty});
    const auto dir = std::filesystem::temp_directory_path() / ("kotamoto-bench-field-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto runs = content::RunRaces(KM_KOTAMOTO_BIN, plans, dir.string(), kParallel);
    std::filesystem::remove_all(dir);
    for (size_t i = 0; i < runs.size() && i < plans.size(); ++i) figures[plans[i].difficulty][plans[i].track].Add(runs[i]);
  }

  std::printf("\nThe field over %d seeded races per track and difficulty, %s, autopilot from the back, to the "
              "last finish (%d races at a time)\n",
              seeds, laps ? Str(laps, laps == 1 ? " lap" : " laps").c_str() : "each track's own laps", kParallel);
  std::vector<GoalLine> goals;
  int goalsMissed = 0;
  for (const std::string& difficulty : difficulties) {
    PrintTable(difficulty, tracks, figures[difficulty]);
    Figures all;
    for (GoalLine& g : GoalsOf(difficulty, tracks, figures[difficulty], all)) goals.push_back(g);
    state.counters[difficulty + "ApPos"] = all.ApPos();
    state.counters[difficulty + "ApWins%"] = all.ApWins();
  }
  std::printf("\nGoals\n");
  for (const GoalLine& g : goals) {
    goalsMissed += !g.met;
    std::printf("  %-58s %-42s %s\n", g.text.c_str(), g.measured.c_str(), g.met ? "met" : "NOT MET");
    if (!g.detail.empty()) std::printf("      %s\n", g.detail.c_str());
  }
  std::printf("%d of %zu goals met\n\n", static_cast<int>(goals.size()) - goalsMissed, goals.size());
  std::fflush(stdout);
  state.counters["tracks"] = static_cast<double>(tracks.size());
  state.counters["goalsMissed"] = goalsMissed;
  state.SetLabel("every track at every difficulty: the field's figures over seeded whole races (tables above)");
}
BENCHMARK(BM_RaceFieldAllTracks)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
