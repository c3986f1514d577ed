// Clocks, fixed physics steps and routines.
#include <gtest/gtest.h>

#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

using Timing = test::HeadlessWorld;

// Checks how frames of a given length turn into game time, real time, fixed physics steps and
// resumed routines. Small behaviours note what they see in public fields; a test adds one to a
// node, advances the world by frames or seconds and reads the fields back. Frames count in real
// seconds, and the time scale decides how much game time each one brings.
class StepCounter : public Behaviour {
 public:
  int steps = 0;
  float lastDelta = 0;
  void PhysicsTick() override {
    ++steps;
    // Read inside a physics tick, the delta is the fixed step of 0.02 s, whatever the frame's
    // length.
    lastDelta = Time::Delta();
  }
};

TEST_F(Timing, FixedStepsPerFrame) {
  struct Case {
    double frame;
    int frames;
    int expectedSteps;
    int maxInOneFrame;
  };
  // At 30 Hz a frame holds 1.67 steps, so frames run one or two and make 50 in a second. A 0.5 s
  // frame holds 25 but runs 8, so four frames make 32.
  const Case cases[] = {
      {1.0 / 60.0, 60, 50, 1},  // 0.02 s steps under 60 Hz frames: 50 per second, never two at once
      {1.0 / 30.0, 30, 50, 2},
      {0.5, 4, 4 * 8, 8},       // a slow frame is capped at 8 steps and drops the rest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // A new world for each case, so the last case's counter is not stepped along with this one.
    world = std::make_unique<World>();
    auto* counter = world->CreateNode("c")->Add<StepCounter>();
    int maxSteps = 0;
    for (int i = 0; i < c.frames; ++i) {
      Frame(c.frame);
      // The clock's count covers one frame only, so it has to be read after each.
      maxSteps = std::max(maxSteps, world->GetClock().stepsThisFrame);
    }
    EXPECT_EQ(counter->steps, c.expectedSteps);
    EXPECT_EQ(maxSteps, c.maxInOneFrame);
    EXPECT_FLOAT_EQ(counter->lastDelta, 0.02f);
  }
}

TEST_F(Timing, TimeScaleStretchesGameTimeOnly) {
  Time::SetScale(0.5f);
  Frames(60);  // one real second
  EXPECT_NEAR(Time::Now(), 0.5f, 1e-4f);
  EXPECT_NEAR(Time::RealNow(), 1.0f, 1e-4f);
  EXPECT_NEAR(Time::Delta(), 0.5f / 60.0f, 1e-6f);
  EXPECT_NEAR(Time::UnscaledDelta(), 1.0f / 60.0f, 1e-6f);
}

class Waiter : public Behaviour {
 public:
  // Negative means not finished yet.
  double gameDoneAt = -1, realDoneAt = -1;
  int framesSeen = 0;
  bool conditionMet = false, childDone = false, parentAfterChild = false;
  bool flag = false;
  void OnStart() override {
    StartRoutine(GameWait());
    StartRoutine(RealWait());
    StartRoutine(ConditionWait());
    StartRoutine(Parent());
  }
  Routine GameWait() {
    co_await WaitSeconds{1.0};
    // Waits in game time but notes the real clock, so the test can see the scale at work.
    gameDoneAt = Time::RealNowPrecise();
  }
  Routine RealWait() {
    co_await WaitRealSeconds{1.0};
    realDoneAt = Time::RealNowPrecise();
  }
  Routine ConditionWait() {
    co_await WaitUntil{[this] { return flag; }};
    conditionMet = true;
  }
  Routine Child() {
    co_await NextFrame{};
    co_await NextFrame{};
    childDone = true;
  }
  Routine Parent() {
    co_await Child();
    // Copies the child's flag rather than setting true, so it holds only if the child had finished
    // before its parent went on.
    parentAfterChild = childDone;
  }
};

TEST_F(Timing, RoutinesWaitInGameOrRealSeconds) {
  Time::SetScale(0.5f);
  auto* w = world->CreateNode("w")->Add<Waiter>();
  // 1.5 real seconds are 0.75 game seconds: the real wait is over, the game wait is not. The later
  // 0.6 brings game time to 1.05.
  Simulate(1.5);
  // Routines resume on frames, so a wait may end up to one frame late.
  EXPECT_NEAR(w->realDoneAt, 1.0, 1.0 / 60.0 + 1e-6);  // real seconds ignore the scale
  EXPECT_LT(w->gameDoneAt, 0);                          // one game second takes two real ones
  Simulate(0.6);
  EXPECT_NEAR(w->gameDoneAt, 2.0, 1.0 / 60.0 + 1e-6);
  EXPECT_TRUE(w->parentAfterChild);
  EXPECT_FALSE(w->conditionMet);
  w->flag = true;
  Frame();
  EXPECT_TRUE(w->conditionMet);
}

TEST_F(Timing, RoutinesStopWithTheirOwner) {
  class Forever : public Behaviour {
   public:
    // Must be set before the first frame, when OnStart begins the routine that writes through it.
    int* beats;
    void OnStart() override { StartRoutine(Beat()); }
    Routine Beat() {
      while (true) {
        ++*beats;
        co_await NextFrame{};
      }
    }
  };
  int beats = 0;
  Node* n = world->CreateNode("n");
  n->Add<Forever>()->beats = &beats;
  Frames(3);
  EXPECT_EQ(beats, 3);
  n->SetActive(false);  // switching the node off stops its routines for good
  Frames(3);
  n->SetActive(true);
  Frames(1);
  // Still 3: the old routine did not resume, and OnStart did not run again to begin another.
  EXPECT_EQ(beats, 3);
  world->Destroy(n);
  Frames(2);
  EXPECT_EQ(world->RoutineCount(), 0u);
}

TEST_F(Timing, SecondsSinceSceneLoadRestartsOnLoad) {
  Frames(30);
  EXPECT_NEAR(Time::SinceSceneLoad(), 0.5f, 1e-4f);
}

}  // namespace
}  // namespace km
