// Track 1: building its racing line, loading its race scene, and one frame of the race.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "content/tracks/TrackData.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/render/Renderer.h"
#include "race/RaceLaneMarkings.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"

namespace {
using namespace km;

// The racing line of track 1 from its waypoints: the smoothed curve, the dashes and the mesh.
void BM_TrackOneLaneMarkingsBuild(benchmark::State& state) {
  SetLogEcho(false);
  auto track = content::LoadTrack(1);
  if (!track) return state.SkipWithError("track 1 is missing");
  World world;
  Node* path = world.CreateNode("RacePath");
  for (const vec3& w : track->waypoints) path->CreateChild("Waypoint")->SetPosition(w);
  auto* lanes = world.CreateNode("LaneMarkings")->Add<RaceLaneMarkings>();
  world.RunFrame(1.0 / 60);
  size_t vertices = 0;
  for (auto _ : state) {
    lanes->BuildMarkings();
    state.PauseTiming();
    world.RunFrame(1.0 / 60);  // clears the replaced line away
    vertices = lanes->GetNode().FindChild(RaceLaneMarkings::ChildName)->Get<MeshRenderer>()->mesh->VertexCount();
    state.ResumeTiming();
  }
  state.counters["dashes"] = static_cast<double>(vertices / 4);
  state.counters["waypoints"] = static_cast<double>(track->waypoints.size());
  state.SetLabel("build track 1's lane markings: curve, dashes and one mesh");
}
BENCHMARK(BM_TrackOneLaneMarkingsBuild)->Unit(benchmark::kMicrosecond);

// Loading "GamePlay1": reading the track file, building every object, and its first frame
// (where the race, the guide and the racing line set themselves up).
void BM_LoadGamePlay1(benchmark::State& state) {
  SetLogEcho(false);
  content::RegisterGame();
  World world;
  size_t nodes = 0;
  for (auto _ : state) {
    world.LoadSceneNow("GamePlay1");
    world.RunFrame(1.0 / 60);
    nodes = world.NodeCount();
  }
  MobileInput::MovementLocked = false;
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetLabel("load the GamePlay1 scene and run its first frame");
}
BENCHMARK(BM_LoadGamePlay1)->Unit(benchmark::kMillisecond);

// One frame of the race on autopilot at 60 frames a second, without drawing: physics, the
// bike, the participant, the race manager, the guide and the camera work.
void BM_GamePlay1RaceFrame(benchmark::State& state) {
  SetLogEcho(false);
  content::RegisterGame();
  App::Current().autopilot = true;
  World world;
  world.LoadSceneNow("GamePlay1");
  for (int i = 0; i < 60 * 8; ++i) {  // past the countdown: racing
    Input::BeginFrame();
    Input::UpdateAxes(1.0f / 60);
    world.RunFrame(1.0 / 60);
  }
  for (auto _ : state) {
    Input::BeginFrame();
    Input::UpdateAxes(1.0f / 60);
    world.RunFrame(1.0 / 60);
  }
  App::ResetForTests();
  Input::ClearScripted();
  MobileInput::MovementLocked = false;
  state.SetLabel("one racing frame of GamePlay1 on autopilot, no drawing");
}
BENCHMARK(BM_GamePlay1RaceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// A whole five-lap race of GamePlay1 on autopilot, as the headless demo rides it (no drawing):
// how many simulated seconds one second of this machine gets through.
void BM_GamePlay1WholeRace(benchmark::State& state) {
  SetLogEcho(false);
  content::RegisterGame();
  double simulated = 0, wall = 0;
  for (auto _ : state) {
    App::ResetForTests();
    App::Current().headless = true;
    App::Current().autopilot = true;
    World world;
    world.LoadSceneNow("GamePlay1");
    auto t0 = std::chrono::steady_clock::now();
    while (!App::QuitRequested() && world.GetClock().gameTime < 1200) {
      Input::BeginFrame();
      Input::UpdateAxes(1.0f / 60);
      world.RunFrame(1.0 / 60);
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    simulated += world.GetClock().gameTime;
  }
  App::ResetForTests();
  Input::ClearScripted();
  MobileInput::MovementLocked = false;
  state.counters["simulated_s_per_wall_s"] = simulated / wall;
  state.counters["race_simulated_s"] = simulated / static_cast<double>(state.iterations());
  state.SetLabel("a whole 5-lap race of GamePlay1 on autopilot, headless, no drawing");
}
BENCHMARK(BM_GamePlay1WholeRace)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace

namespace {
// Every track: reading its file, building the whole scene (road, land, city, navigation mesh)
// and its first frame, where the racing line and the race set themselves up. The goal is 0.3 s.
void BM_LoadTrack(benchmark::State& state) {
  SetLogEcho(false);
  content::RegisterGame();
  const int number = static_cast<int>(state.range(0));
  const std::string scene = "GamePlay" + std::to_string(number);
  World world;
  size_t nodes = 0;
  for (auto _ : state) {
    if (!world.LoadSceneNow(scene)) return state.SkipWithError("the track's scene is not registered");
    world.RunFrame(1.0 / 60);
    nodes = world.NodeCount();
  }
  MobileInput::MovementLocked = false;
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetLabel("load " + scene + " (scene, navigation mesh, first frame)");
}
BENCHMARK(BM_LoadTrack)->DenseRange(1, 20)->Unit(benchmark::kMillisecond)->Iterations(3);

// A whole five-lap race of every track, headless, the player on the autopilot: how many seconds
// of riding (each rider's, until its own finish) one second of this machine's processor buys.
void BM_TrackWholeRace(benchmark::State& state) {
  SetLogEcho(false);
  content::RegisterGame();
  const int number = static_cast<int>(state.range(0));
  double riderSeconds = 0, cpu = 0, simulated = 0;
  for (auto _ : state) {
    App::ResetForTests();
    App::Current().headless = true;
    App::Current().autopilot = true;
    World world;
    world.LoadSceneNow("GamePlay" + std::to_string(number));
    if (RaceManager* race = world.FindFirst<RaceManager>()) race->totalLaps = 5;
    const std::clock_t c0 = std::clock();
    std::vector<RaceParticipant*> riders;
    double started = -1;
    for (;;) {
      Input::BeginFrame();
      Input::UpdateAxes(1.0f / 60);
      world.RunFrame(1.0 / 60);
      if (riders.empty()) riders = world.FindAll<RaceParticipant>();
      RaceManager* race = RaceManager::Instance();
      if (started < 0 && race && race->RaceStarted()) started = world.GetClock().gameTime;
      bool all = !riders.empty();
      for (RaceParticipant* r : riders) all = all && r->finished;
      if (all || world.GetClock().gameTime > 900) break;
    }
    cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    const double end = world.GetClock().gameTime;
    for (RaceParticipant* r : riders) riderSeconds += (r->finished ? r->finishTime : end) - std::max(started, 0.0);
    simulated += end;
  }
  App::ResetForTests();
  Input::ClearScripted();
  MobileInput::MovementLocked = false;
  state.counters["rider_s_per_cpu_s"] = riderSeconds / cpu;
  state.counters["race_simulated_s"] = simulated / static_cast<double>(state.iterations());
  state.SetLabel("a whole 5-lap race of GamePlay" + std::to_string(number) + ", headless, every rider to the end");
}
BENCHMARK(BM_TrackWholeRace)->DenseRange(1, 20)->Unit(benchmark::kSecond)->Iterations(1);
}  // namespace
