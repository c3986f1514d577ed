// The bikes and riders: building the five-model bike prefab, posing a dozen riders with their
// inverse kinematics, and what drawing a dozen skinned riders adds to a 1280 × 720 frame on the
// software renderer. Each figure is printed with its unit in the name.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <vector>

#include "app/GlContext.h"
#include "bench/OffscreenGl.h"
#include "content/bikes/BikePrefab.h"
#include "content/bikes/RiderFigure.h"
#include "platform/anim/Animator.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Gl.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sky.h"

using namespace km;

namespace {

constexpr int kRiders = 12;

// A dozen bikes with riders in three rows ahead of a chase camera, as a race start shows them.
std::vector<Node*> Grid(World& world) {
  std::vector<Node*> bikes;
  for (int i = 0; i < kRiders; ++i) {
    vec3 at((i % 4 - 1.5f) * 2.2f, 0, 6.0f + (i / 4) * 5.0f);
    Node* bike = content::BuildDisplayBike(world, at, 0, "Bike" + std::to_string(i), true);
    // Riders of the field, as in a race: each is drawn by its size on screen (a bike on show
    // keeps its rider in full).
    content::SetRiderDetailPolicy(bike->FindChild("rider"), content::RiderDetailPolicy::BySize);
    bikes.push_back(bike);
  }
  return bikes;
}

void BM_BikePrefab_Build(benchmark::State& state) {
  SetLogEcho(false);
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    {
      World world;
      state.ResumeTiming();
      auto start = std::chrono::steady_clock::now();
      content::BuildPlayerBike(world, vec3(0, content::kDriveSphereRadius, 0));
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["first_ms"] = ms.back();
  state.SetLabel("ms to build the player's bike: five models, rider, physics, sound (goal < 5)");
}

void BM_RiderPose_TwelveRiders(benchmark::State& state) {
  SetLogEcho(false);
  World world;
  std::vector<Node*> bikes = Grid(world);
  world.RunFrame(1.0 / 60.0);
  std::vector<Animator*> animators;
  std::vector<Node*> steers;
  for (Node* b : bikes) {
    animators.push_back(b->FindChild("rider")->Get<Animator>());
    steers.push_back(b->FindChild("Body/Moto/RaceMoto1/HandlePivot/Steer"));
  }
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    for (size_t i = 0; i < animators.size(); ++i) {
      // Keep the goals moving, as steering does, so nothing is solved from a resting pose.
      steers[i]->SetLocalEuler(vec3(0, 20.0f * std::sin(t * 3.0f + static_cast<float>(i)), 0));
      animators[i]->UpdatePose(1.0f / 60.0f);
    }
  }
  state.SetLabel("time per frame to pose 12 riders: clip, body targets, four-limb IK (goal < 0.3 ms)");
}

bool OpenContext(app::GlContext& gl, int w, int h) {
  return bench::OpenOffscreenGl(gl, "rider bench", w, h);
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Wall time of one drawn frame, and the CPU time all the process's threads (the renderer's
// among them) spent on it, which other work on the machine disturbs less.
double DrawMs(World& world, double& cpuMs) {
  world.RunFrame(1.0 / 60.0);
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuMs();
  glViewport(0, 0, Screen::Width(), Screen::Height());
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  world.Draw();
  glFinish();
  cpuMs = CpuMs() - cpuStart;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_SkinnedRiders_Draw(benchmark::State& state) {
  app::GlContext gl;
  if (!OpenContext(gl, 1280, 720)) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  Quality::ResetForTests();
  double with = 0, without = 0, pairedMs = 0, cpuMs = 0, riderTriangles = 0;
  for (auto _ : state) {
    World world;
    Environment& env = world.System<RenderSystem>().GetEnvironment();
    env.sky = Sky::Preset(SkyPreset::ClearDay);
    env.RefreshAmbient();
    world.CreateNode("Sun")->Add<Light>();
    world.FindNode("Sun")->SetEuler(vec3(50, -35, 0));
    Node* ground = world.CreateNode("Ground");
    auto* r = ground->Add<MeshRenderer>();
    r->mesh = Primitives::Plane(200, 200, 4);
    r->SetSharedMaterial(Material::WithShader("Lit", vec4(0.4f, 0.4f, 0.42f, 1)));
    Node* cam = world.CreateNode("Camera");
    cam->SetPosition(vec3(0, 2.2f, -2.0f));
    cam->SetEuler(vec3(10, 0, 0));
    cam->Add<Camera>()->farClip = 300;
    std::vector<Node*> bikes = Grid(world);
    for (int i = 0; i < 20; ++i) world.RunFrame(1.0 / 60.0);
    riderTriangles = 0;
    for (Node* b : bikes) riderTriangles += static_cast<double>(b->FindChild("rider")->Get<MeshRenderer>()->mesh->TriangleCount());
    // Frames with and without the riders alternate, so a busy machine slows both alike; the
    // quickest frames of each are the least disturbed. Each frame with riders is also set
    // against the two without on either side of it: the median of those differences follows
    // the riders' own cost when the machine's speed drifts from one second to the next.
    std::vector<double> on, off, order, cpuOrder;
    for (int i = 0; i < 241; ++i) {
      bool riders = i % 2 == 1;
      for (Node* b : bikes) b->FindChild("rider")->SetActive(riders);
      double cpu = 0;
      double ms = DrawMs(world, cpu);
      (riders ? on : off).push_back(ms);
      order.push_back(ms);
      cpuOrder.push_back(cpu);
    }
    std::vector<double> paired, cpuPaired;
    for (size_t i = 1; i + 1 < order.size(); i += 2) {
      paired.push_back(order[i] - 0.5 * (order[i - 1] + order[i + 1]));
      cpuPaired.push_back(cpuOrder[i] - 0.5 * (cpuOrder[i - 1] + cpuOrder[i + 1]));
    }
    for (auto* v : {&on, &off, &paired, &cpuPaired}) std::sort(v->begin(), v->end());
    with = on[on.size() / 10];
    without = off[off.size() / 10];
    pairedMs = paired[paired.size() / 2];
    cpuMs = cpuPaired[cpuPaired.size() / 2];
  }
  state.counters["frame_with_riders_ms"] = with;
  state.counters["frame_without_riders_ms"] = without;
  state.counters["riders_cost_ms"] = with - without;
  state.counters["riders_cost_paired_ms"] = pairedMs;
  state.counters["riders_cpu_ms"] = cpuMs;  // median paired CPU time of all threads
  state.counters["rider_triangles"] = riderTriangles;  // the 12 figures as drawn
  state.SetLabel("10th-percentile frame, 1280x720, 12 bikes; riders_cost_ms (and its paired median) is what the 12 skinned riders add (goal < 2)");
  Quality::ResetForTests();
}

}  // namespace

BENCHMARK(BM_BikePrefab_Build)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RiderPose_TwelveRiders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinnedRiders_Draw)->Iterations(1)->Unit(benchmark::kMillisecond);
