// Physics: one step of the proving ground with 12 bikes riding, and the two ground queries a
// bike makes every step (a ray, or a sphere sweep).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bikes/EnemyBikeController.h"
#include "content/Game.h"
#include "content/bikes/BikePrefab.h"
#include "content/bikes/PhysicsLayers.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"

namespace {
using namespace km;

// The proving ground with the player on the course driver and 11 opponents riding circles.
struct ProvingWithTwelveBikes {
  World world;
  ProvingWithTwelveBikes() {
    SetLogEcho(false);
    App::Current().autopilot = true;
    // The scene is loaded by name, so registration comes first; loading replaces what the world
    // holds, so the extra bikes can only be spawned after it.
    content::RegisterGame();
    world.LoadSceneNow("Proving");
    // The scene brings one opponent; ten more join it.
    for (int i = 0; i < 10; ++i) {
      content::BikeSpawn spawn;
      // The bikes stand on a slanted line, each 8 units along x and 6 along z from the last, so 10
      // units apart: i = 0 gives (-20, 40) and i = 9 gives (-92, 94).
      spawn.position = vec3(-20.0f - 8.0f * i, content::kDriveSphereRadius, 40.0f + 6.0f * i);
      spawn.visuals = false;
      content::BuildOpponentBike(world, spawn);
    }
    int i = 0;
    for (EnemyBikeController* e : world.FindAll<EnemyBikeController>()) {
      e->aiVertical = 1;
      // Full throttle with a steady steer that cycles through 0.2, 0.25, 0.3, 0.35 and 0.4, so
      // neighbours in the list ride circles of different widths.
      e->aiHorizontal = 0.2f + 0.05f * (i++ % 5);
    }
    // 150 frames of 0.02 s are 3 simulated seconds, spent before any timing starts.
    for (int f = 0; f < 150; ++f) Frame();  // up to speed
  }
  // Input is refreshed before the world runs, so behaviours read this frame's axes rather than the
  // last one's.
  void Frame() {
    Input::BeginFrame();
    Input::UpdateAxes(0.02f);
    world.RunFrame(0.02);
  }
};

// Sorts its own copy, so the caller's samples keep their order. An even count takes the upper
// middle value: 2000 samples give index 1000. No samples give 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_PhysicsStep12Bikes(benchmark::State& state) {
  ProvingWithTwelveBikes scene;
  PhysicsWorld& physics = scene.world.System<PhysicsWorld>();
  std::vector<double> solver, frame;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene.Frame();  // one frame of 0.02 s: every bike's PhysicsTick, one world step, every Tick
    auto t1 = std::chrono::steady_clock::now();
    // This steps the bodies once more without the bikes' logic, so each iteration moves the
    // physics on by 0.04 s. The benchmark's own time covers both calls; only the counters separate
    // them.
    physics.OnPhysicsStep(scene.world, 0.02f);  // the world step alone
    auto t2 = std::chrono::steady_clock::now();
    frame.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    solver.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  state.counters["frame_with_bike_logic_us_median"] = Median(frame);
  state.counters["physics_world_step_us_median"] = Median(solver);
  state.counters["bodies"] = static_cast<double>(physics.BodyCount());
  state.SetLabel("proving ground, 12 bikes riding: one 0.02 s frame (bike logic + step) and the world step alone");
}
BENCHMARK(BM_PhysicsStep12Bikes)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_GroundRay(benchmark::State& state) {
  ProvingWithTwelveBikes scene;
  // The world is not stepped inside the loop, so every iteration repeats the same query against
  // bikes that stand still.
  vec3 origin(3, content::kDriveSphereRadius, 20);
  RaycastHit hit;
  int hits = 0;
  for (auto _ : state) {
    hits += Physics::Raycast(origin, -kUp, hit, content::kDriveSphereRadius + 0.2f, content::RoadMask());
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetLabel("one ground ray (0.7 units down, road mask) on the proving ground with 12 bikes");
}
BENCHMARK(BM_GroundRay)->Unit(benchmark::kNanosecond);

void BM_GroundSphereSweep(benchmark::State& state) {
  ProvingWithTwelveBikes scene;
  float r = content::kDriveSphereRadius;
  // The swept sphere is wider than the drive sphere (0.6 against 0.5), so it starts higher: from
  // 1.0 its underside is at 0.4, and the 0.7 sweep takes that down to -0.3. Started at the ray's
  // height of 0.5, it would already reach below zero.
  vec3 origin(3, r + r, 20);
  RaycastHit hit;
  int hits = 0;
  for (auto _ : state) {
    hits += Physics::SphereCast(origin, r + 0.1f, -kUp, hit, r + 0.2f, content::RoadMask());
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetLabel("one ground sphere sweep (radius 0.6, 0.7 units down, road mask) with 12 bikes");
}
BENCHMARK(BM_GroundSphereSweep)->Unit(benchmark::kNanosecond);

}  // namespace
