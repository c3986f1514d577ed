// Engine core: per-tick cost of behaviours, node churn, scene loads.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/core/Log.h"
#include "platform/core/Scenes.h"
#include "platform/core/World.h"

namespace {
using namespace km;

class Ticker : public Behaviour {
 public:
  float value = 0;
  void Tick() override { value += Time::Delta(); }
};

// One frame over 10,000 ticking behaviours; "ns_per_tick" is the cost of one behaviour's tick.
void BM_Tick10000Behaviours(benchmark::State& state) {
  SetLogEcho(false);
  World world;
  for (int i = 0; i < 10000; ++i) world.CreateNode("n")->Add<Ticker>();
  world.RunFrame(1.0 / 60);
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    world.RunFrame(1.0 / 60);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["ns_per_tick"] = seconds * 1e9 / (10000.0 * static_cast<double>(state.iterations()));
  state.SetLabel("one frame ticking 10,000 behaviours");
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Tick10000Behaviours)->Unit(benchmark::kMicrosecond);

// Creating 10,000 nodes with a behaviour each, then destroying them at the end of a frame.
void BM_CreateDestroy10000Nodes(benchmark::State& state) {
  SetLogEcho(false);
  World world;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) world.CreateNode("n")->Add<Ticker>();
    for (Node* n : world.Roots()) world.Destroy(n);
    world.RunFrame(1.0 / 60);
  }
  state.SetLabel("create + destroy 10,000 nodes with a behaviour");
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CreateDestroy10000Nodes)->Unit(benchmark::kMillisecond);

void BuildTenThousand(World& world) {
  // 100 groups of 100 children: a typical scene depth.
  for (int g = 0; g < 100; ++g) {
    Node* group = world.CreateNode("group");
    for (int i = 0; i < 99; ++i) group->CreateChild("item")->SetLocalPosition(vec3(i, 0, g));
  }
}

// Replacing the scene with one of 10,000 nodes (the old one is torn down first).
void BM_LoadScene10000Nodes(benchmark::State& state) {
  SetLogEcho(false);
  Scenes::Register("Bench10k", BuildTenThousand);
  World world;
  for (auto _ : state) world.LoadSceneNow("Bench10k");
  state.SetLabel("load a scene of 10,000 nodes");
}
BENCHMARK(BM_LoadScene10000Nodes)->Unit(benchmark::kMillisecond);

}  // namespace
