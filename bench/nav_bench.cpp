// The computer riders' costs on track 1: building the road's navigation mesh at scene load, one
// path search, and the drivers' per-frame work with the whole field of a race.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bikes/BikeAI.h"
#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "content/tracks/TrackData.h"
#include "content/tracks/TrackOpponents.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/nav/Navigation.h"
#include "race/RaceManager.h"

namespace {
using namespace km;

// The race scene of track 1 as the game loads it, with "GO!" given.
struct RacingTrackOne {
  World world;
  bool ok = false;
  explicit RacingTrackOne(bool untilGo) {
    SetLogEcho(false);
    content::RegisterGame();
    ok = world.LoadSceneNow("GamePlay1") && Navigation::Mesh();
    for (int f = 0; untilGo && ok && f < 600 && !(RaceManager::Instance() && RaceManager::Instance()->RaceStarted()); ++f)
      world.RunFrame(1.0 / 60);
  }
  ~RacingTrackOne() { MobileInput::MovementLocked = false; }
};

void BM_NavMeshBuildTrackOne(benchmark::State& state) {
  RacingTrackOne scene(false);
  if (!scene.ok) return state.SkipWithError("GamePlay1 has no navigation mesh");
  const NavGeometry geometry = content::RoadNavGeometry(scene.world.FindNode("Road"));
  int polygons = 0, tiles = 0;
  for (auto _ : state) {
    auto mesh = NavMesh::Build(geometry, content::RoadNavSettings());
    polygons = mesh ? mesh->PolygonCount() : 0;
    tiles = mesh ? mesh->TileCount() : 0;
  }
  state.counters["triangles"] = static_cast<double>(geometry.TriangleCount());
  state.counters["polygons"] = polygons;
  state.counters["tiles"] = tiles;
  state.SetLabel("build track 1's navigation mesh from its road and kerb triangles");
}
BENCHMARK(BM_NavMeshBuildTrackOne)->Unit(benchmark::kMillisecond);

// A rider's search toward the waypoint after next (range 0) and across half the circuit (1).
void BM_NavPathQueryTrackOne(benchmark::State& state) {
  RacingTrackOne scene(false);
  auto track = content::LoadTrack(1);
  if (!scene.ok || !track) return state.SkipWithError("GamePlay1 has no navigation mesh");
  const bool far = state.range(0) == 1;
  const vec3 from = track->waypoints[5], to = track->waypoints[far ? 27 : 7];
  NavPath path;
  int complete = 0, total = 0;
  for (auto _ : state) {
    complete += Navigation::FindPath(from, to, path) == NavPathStatus::Complete;
    ++total;
  }
  state.counters["corners"] = static_cast<double>(path.corners.size());
  state.counters["complete"] = total ? static_cast<double>(complete) / total : 0;
  state.SetLabel(far ? "one path search across half of track 1" : "one path search to the waypoint after next");
}
BENCHMARK(BM_NavPathQueryTrackOne)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The drivers' Tick in a running race (their path searches included as they fall due), per rider;
// the world's frame between two measurements is not counted. The drivers are switched off so
// that the frame does not tick them a second time: only the measured call drives each bike.
// Timed by hand around the drivers' calls alone: pausing the benchmark's own clock costs more
// than what it would measure here.
void BM_BikeAIFramePerRider(benchmark::State& state) {
  RacingTrackOne scene(true);
  std::vector<BikeAI*> riders = scene.world.FindAll<BikeAI>();
  if (!scene.ok || riders.empty()) return state.SkipWithError("GamePlay1 should hold computer riders");
  for (BikeAI* ai : riders) ai->SetEnabled(false);
  for (auto _ : state) {
    scene.world.RunFrame(1.0 / 60);
    const auto start = std::chrono::steady_clock::now();
    for (BikeAI* ai : riders) ai->Tick();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(spent.count() / static_cast<double>(riders.size()));
  }
  state.counters["riders"] = static_cast<double>(riders.size());
  state.SetLabel("per rider and frame: a computer rider's driving decisions, searches included (goal < 3 us)");
}
BENCHMARK(BM_BikeAIFramePerRider)->Unit(benchmark::kMicrosecond)->Iterations(3000)->UseManualTime();

}  // namespace
