// The race manager's per-frame work with 12 riders: ordering the standings, the player's
// position and the race screens' refresh (live standings rows, lap and position lines).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/core/Scenes.h"
#include "platform/core/World.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiDraw.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"

namespace {
using namespace km;

constexpr int kRiders = 12;
constexpr int kWaypoints = 20;

vec3 OnLoop(float t) {  // t in waypoints along a 600-unit-radius loop
  float a = 2.0f * kPi * t / kWaypoints;
  return vec3(600.0f * std::sin(a), 0.0f, 600.0f - 600.0f * std::cos(a));
}

void BuildBenchRace(World& world) {
  Node* path = world.CreateNode("RacePath");
  std::vector<Ref<Node>> route;
  for (int i = 0; i < kWaypoints; ++i) {
    Node* wp = path->CreateChild("WP" + std::to_string(i));
    wp->SetPosition(OnLoop(static_cast<float>(i)));
    route.emplace_back(wp);
  }
  auto* manager = world.CreateNode("RaceManager")->Add<RaceManager>();
  manager->countdownFrom = 0;
  for (int r = 0; r < kRiders; ++r) {
    auto* p = world.CreateNode("Bike" + std::to_string(r))->Add<RaceParticipant>();
    p->route = route;
    p->isPlayer = r == 0;
  }
}

struct BenchRace {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kotamoto-bench-race";
  World world;
  std::vector<Node*> bikes;

  BenchRace() {
    SetLogEcho(false);
    std::filesystem::create_directories(dir);
    Paths::SetDataDir(dir);
    Prefs::Reload();
    Scenes::Register("BenchRace", &BuildBenchRace);
    world.LoadSceneNow("BenchRace");
    for (int i = 0; i < 120 && !RaceManager::Instance()->RaceStarted(); ++i) world.RunFrame(1.0 / 60);
    for (int r = 0; r < kRiders; ++r) bikes.push_back(world.FindNode("Bike" + std::to_string(r)));
  }
  ~BenchRace() { std::filesystem::remove_all(dir); }

  // Riders circle between waypoints 0 and 1 at different paces, overtaking one another.
  void Move(int frame) {
    for (int r = 0; r < kRiders; ++r) {
      float t = 0.2f + 0.5f * (0.5f + 0.5f * std::sin(0.01f * frame * (1 + r % 5) + r));
      bikes[r]->SetPosition(OnLoop(t) + vec3(0, 0, 1.0f * r));
    }
  }
};

// Standings sort plus the player's position, as computed every frame.
void BM_RaceStandingsAndPosition12(benchmark::State& state) {
  BenchRace race;
  RaceManager* manager = RaceManager::Instance();
  RaceParticipant* player = race.bikes[0]->Get<RaceParticipant>();
  int frame = 0;
  for (auto _ : state) {
    race.Move(frame++);
    auto sorted = manager->Standings();
    int position = manager->ComputePosition(player);
    benchmark::DoNotOptimize(sorted.data());
    benchmark::DoNotOptimize(position);
  }
  state.SetLabel("12 riders: standings sort + player position per frame");
}
BENCHMARK(BM_RaceStandingsAndPosition12)->Unit(benchmark::kMicrosecond);

// The manager's whole tick: live standings rows, lap and position lines.
void BM_RaceManagerTick12(benchmark::State& state) {
  BenchRace race;
  RaceManager* manager = RaceManager::Instance();
  int frame = 0;
  for (auto _ : state) {
    race.Move(frame++);
    manager->Tick();
  }
  state.SetLabel("12 riders: RaceManager tick (standings rows, HUD lines)");
}
BENCHMARK(BM_RaceManagerTick12)->Unit(benchmark::kMicrosecond);

// The tick plus laying the race screens out into the overlay's draw list (what drawing them
// costs on the CPU: the standings texts are reshaped whenever a place changes).
void BM_RaceScreensDrawList12(benchmark::State& state) {
  BenchRace race;
  RaceManager* manager = RaceManager::Instance();
  UiSystem& ui = race.world.System<UiSystem>();
  UiDrawList list;
  int frame = 0;
  for (auto _ : state) {
    race.Move(frame++);
    manager->Tick();
    list = UiDrawList{};
    ui.BuildDrawList(race.world, list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(list.vertices.size());
  state.SetLabel("12 riders: RaceManager tick + race screens draw list (no GL)");
}
BENCHMARK(BM_RaceScreensDrawList12)->Unit(benchmark::kMicrosecond);

}  // namespace
