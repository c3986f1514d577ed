// The track world's costs: twenty traffic cars with their cuts in the navigation mesh (the
// tile cache's rebuilds included), a train of eight carriages, the rain that follows the camera,
// the speed lines, and a rendered race of track 1 at 1280 × 720 on the software renderer with
// the world (traffic, the train, rain) against the same race without it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/GlContext.h"
#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "content/tracks/TrackData.h"
#include "content/tracks/TrackScene.h"
#include "content/world/TrackWorld.h"
#include "fx/SpeedLinesFX.h"
#include "platform/core/App.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Scenes.h"
#include "platform/core/World.h"
#include "platform/nav/Navigation.h"
#include "platform/render/Gl.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/RenderSystem.h"
#include "race/RaceManager.h"
#include "world/ObstacleCar.h"
#include "world/RainAreaFollow.h"
#include "world/RainZoneManager.h"
#include "world/TrackAmbianceRandomizer.h"
#include "world/TrainController.h"

namespace {
using namespace km;

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void Report(benchmark::State& state, std::vector<double>& ms, const char* label) {
  std::sort(ms.begin(), ms.end());
  double total = 0;
  for (double v : ms) total += v;
  state.counters["mean_ms"] = ms.empty() ? 0 : total / static_cast<double>(ms.size());
  state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
  state.counters["p99_ms"] = ms.empty() ? 0 : ms[ms.size() * 99 / 100];
  state.SetLabel(label);
}

// Track 1 loaded as the game loads it (rain forced on), a few frames in.
struct TrackOne {
  World world;
  bool ok = false;
  explicit TrackOne(int frames = 5) {
    SetLogEcho(false);
    content::RegisterGame();
    Random::Seed(1);
    SpeedLinesFX::AutoBootstrap();
    ok = world.LoadSceneNow("GamePlay1") && Navigation::Mesh();
    if (auto* a = world.FindFirst<TrackAmbianceRandomizer>()) a->rainChance = 1;
    for (int f = 0; f < frames; ++f) world.RunFrame(1.0 / 60);
  }
  ~TrackOne() { MobileInput::MovementLocked = false; }
};

// Twenty cars (the track's four and sixteen more on the same loop) driving and cutting the road's
// navigation mesh: their Tick and the mesh's following of their boxes, as one frame does them.
void BM_TrafficTwentyCarsWithCarving(benchmark::State& state) {
  TrackOne scene;
  Node* route = scene.world.FindNode("Traffic");
  if (!scene.ok || !route || !route->FindChild("Route 0")) return state.SkipWithError("GamePlay1 has no traffic");
  std::vector<Node*> points = route->FindChild("Route 0")->Children();
  for (int i = 0; static_cast<int>(ObstacleCar::All.size()) < 20; ++i)
    content::BuildCar(scene.world, route, content::kAllCarModels[i % 4], points, (i * 7 + 3) % static_cast<int>(points.size()));
  for (int f = 0; f < 120; ++f) scene.world.RunFrame(1.0 / 60);  // started, spread out, cuts made
  std::vector<ObstacleCar*> cars;
  for (auto& c : ObstacleCar::All) cars.push_back(c.Get());
  NavSystem& nav = scene.world.System<NavSystem>();
  std::vector<double> ms, navMs;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (ObstacleCar* c : cars) c->Tick();
    const auto navStart = std::chrono::steady_clock::now();
    nav.SyncObstacles(nav.maxTilesPerFrame);
    navMs.push_back(Ms(navStart));
    ms.push_back(Ms(start));
  }
  std::sort(navMs.begin(), navMs.end());
  double navTotal = 0;
  for (double v : navMs) navTotal += v;
  state.counters["cars"] = static_cast<double>(cars.size());
  state.counters["tile_cache_mean_ms"] = navTotal / static_cast<double>(std::max<size_t>(navMs.size(), 1));
  Report(state, ms, "ms per frame: 20 cars' Tick + their cuts in the road mesh (goal < 0.2)");
}
BENCHMARK(BM_TrafficTwentyCarsWithCarving)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// A locomotive and eight carriages on track 1's railway: the train's Tick places all nine.
void BM_TrainEightCarriages(benchmark::State& state) {
  TrackOne scene;
  auto* path = scene.world.FindFirst<TrainPath>();
  if (!scene.ok || !path) return state.SkipWithError("GamePlay1 has no railway");
  Node* node = scene.world.CreateNode("Bench train");
  auto* train = node->Add<TrainController>();
  train->path = path;
  for (int i = 0; i < 9; ++i) {
    auto* w = scene.world.CreateNode("Wagon", node)->Add<WagonController>();
    w->pathOffset = 16.4f * static_cast<float>(i);
    train->wagons.push_back(w);
  }
  scene.world.RunFrame(1.0 / 60);
  train->SetEnabled(false);  // only the measured call moves it
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    train->Tick();
    ms.push_back(Ms(start));
  }
  Report(state, ms, "ms per frame: one train of a locomotive and 8 carriages");
}
BENCHMARK(BM_TrainEightCarriages)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The rain round the camera (its particles simulated, its follow) and the zone manager, in a
// rainy race.
void BM_RainEmitter(benchmark::State& state) {
  TrackOne scene(60);
  Node* fx = scene.world.FindNode("RainFX");
  auto* emitter = fx ? fx->Get<ParticleEmitter>() : nullptr;
  auto* follow = fx ? fx->Get<RainAreaFollow>() : nullptr;
  auto* zones = scene.world.FindFirst<RainZoneManager>();
  if (!scene.ok || !emitter || !follow || !zones || !fx->ActiveInHierarchy())
    return state.SkipWithError("GamePlay1's rain did not start");
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    zones->Tick();
    follow->LateTick();
    emitter->Simulate(1.0f / 60);
    ms.push_back(Ms(start));
  }
  state.counters["particles"] = emitter->ParticleCount();
  Report(state, ms, "ms per frame: rain emitter simulated and following, zone manager");
}
BENCHMARK(BM_RainEmitter)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_SpeedLines(benchmark::State& state) {
  TrackOne scene(30);
  auto* lines = scene.world.FindFirst<SpeedLinesFX>();
  if (!scene.ok || !lines) return state.SkipWithError("GamePlay1 got no speed lines");
  lines->SetEnabled(false);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    lines->Tick();
    ms.push_back(Ms(start));
  }
  const auto start = std::chrono::steady_clock::now();
  SpeedLinesFX::BuildSprite();
  state.counters["streak_image_ms"] = Ms(start);
  Report(state, ms, "ms per frame: speed lines (and the streak image, made once per race)");
}
BENCHMARK(BM_SpeedLines)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The same race of track 1 drawn at 1280 × 720, with its world (traffic, the train, rain), with
// traffic and the train but dry, and without any of it: the whole frame (update and drawing) over
// 600 frames from "GO!". The machine's load drifts over minutes, so the three take turns, three
// rounds each, and each is judged by its best round's median.
enum class WorldParts { None, Dry, All };
struct RaceFrames {
  double medianMs = 0, drawCalls = 0, triangles = 0, particles = 0;
};

RaceFrames RaceOnce(content::TrackDef track, WorldParts parts) {
  track.skies = {"ClearDay"};  // the same light for all
  track.rainChance = parts == WorldParts::All ? 1.0f : 0.0f;
  if (parts == WorldParts::None) track.traffic.clear(), track.railways.clear();
  Scenes::Register("BenchRace", [track](World& world) { content::BuildTrackScene(world, track); });
  World world;
  Random::Seed(7);
  world.LoadSceneNow("BenchRace");
  for (int f = 0; f < 900 && !(RaceManager::Instance() && RaceManager::Instance()->RaceStarted()); ++f)
    world.RunFrame(1.0 / 60);
  std::vector<double> ms;
  RaceFrames out;
  for (int f = 0; f < 600; ++f) {
    const auto start = std::chrono::steady_clock::now();
    world.RunFrame(1.0 / 60);
    glViewport(0, 0, 1280, 720);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world.Draw();
    glFinish();
    ms.push_back(Ms(start));
    const RenderStats& stats = world.System<RenderSystem>().Stats();
    out.drawCalls += stats.drawCalls / 600.0, out.triangles += stats.triangles / 600.0, out.particles += stats.particles / 600.0;
  }
  std::sort(ms.begin(), ms.end());
  out.medianMs = ms[ms.size() / 2];
  return out;
}

void BM_RenderedRace_WorldCost(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("XDG_RUNTIME_DIR", "/tmp", 0);
  SetLogEcho(false);
  app::GlContext gl;
  if (!gl.Open("world bench", 1280, 720, false, false)) return state.SkipWithError("no offscreen GL context");
  int w, h;
  gl.DrawableSize(w, h);
  Screen::SetSize(w, h);
  auto track = content::LoadTrack(1);
  if (!track) return state.SkipWithError("no track 1");
  content::RegisterGame();
  App::Current().headless = true;
  App::Current().autopilot = true;
  RaceFrames best[3];
  for (auto _ : state)
    for (int round = 0; round < 3; ++round)
      for (int p = 0; p < 3; ++p) {
        RaceFrames r = RaceOnce(*track, static_cast<WorldParts>(p));
        if (round == 0 || r.medianMs < best[p].medianMs) best[p] = r;
        MobileInput::MovementLocked = false;
      }
  App::Current().autopilot = false;
  const char* names[3] = {"none", "dry", "all"};
  for (int p = 0; p < 3; ++p) {
    state.counters[Str("median_ms_", names[p])] = best[p].medianMs;
    state.counters[Str("draw_calls_", names[p])] = best[p].drawCalls;
    state.counters[Str("triangles_", names[p])] = best[p].triangles;
    state.counters[Str("particles_", names[p])] = best[p].particles;
  }
  state.counters["world_cost_pct"] = best[0].medianMs > 0 ? (best[2].medianMs / best[0].medianMs - 1) * 100 : 0;
  state.SetLabel("frame ms of track 1's race at 1280x720: none / dry (traffic, train) / all (and rain); goal < +10 %");
}
BENCHMARK(BM_RenderedRace_WorldCost)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
