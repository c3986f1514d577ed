#include "content/sandbox/SandboxScene.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Report.h"
#include "platform/core/World.h"

namespace km::content {

namespace {
// Turns its node about +y.
class Spinner : public Behaviour {
 public:
  float degreesPerSecond = 90.0f;
  float turned = 0;
  void Tick() override {
    float step = degreesPerSecond * Time::Delta();
    GetNode().Rotate(AngleAxis(step, kUp));
    turned += step;
  }
};

// Moves its node on a circle around the parent.
class Orbiter : public Behaviour {
 public:
  float radius = 3.0f;     // world units
  float period = 4.0f;     // seconds per turn
  void Tick() override {
    float a = Time::SinceSceneLoad() / period * 2.0f * kPi;
    GetNode().SetLocalPosition(vec3(std::sin(a), 0, std::cos(a)) * radius);
  }
};

// Counts physics steps, so the report shows the fixed step running.
class StepCounter : public Behaviour {
 public:
  int steps = 0;
  void PhysicsTick() override { ++steps; }
};

// Beats once per game second and writes what the scene did into the run report.
class Metronome : public Behaviour {
 public:
  int beats = 0;
  void OnStart() override { StartRoutine(Beat()); }
  Routine Beat() {
    while (true) {
      co_await WaitSeconds{1.0};
      ++beats;
      Log(Str("sandbox: beat ", beats, " at ", Time::SinceSceneLoad(), " s"));
    }
  }
  void LateTick() override {
    auto spinners = GetWorld().FindAll<Spinner>();
    float turned = 0;
    for (Spinner* s : spinners) turned += s->turned;
    StepCounter* counter = GetWorld().FindFirst<StepCounter>();
    Report::Set("sandbox", {{"beats", beats},
                            {"spinners", spinners.size()},
                            {"degreesTurned", turned},
                            {"physicsSteps", counter ? counter->steps : 0}});
  }
};
}  // namespace

void BuildSandboxScene(World& world) {
  Node* hub = world.CreateNode("Hub");
  hub->Add<Spinner>();
  for (int i = 0; i < 3; ++i) {
    Node* moon = hub->CreateChild(Str("Moon", i));
    auto* orbit = moon->Add<Orbiter>();
    orbit->radius = 2.0f + i;
    orbit->period = 3.0f + i;
    moon->Add<Spinner>()->degreesPerSecond = 45.0f * (i + 1);
  }
  Node* clock = world.CreateNode("Clock");
  clock->Add<Metronome>();
  clock->Add<StepCounter>();
}

}  // namespace km::content
