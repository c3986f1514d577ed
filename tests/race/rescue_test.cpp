// The rescue puts a rider back on the race path where it last was in the race, whatever put it
// out of the running, and never before "GO!" or after the finish.
#include "bikes/BikeCrash.h"
#include "bikes/MobileInput.h"
#include "content/tracks/Surfaces.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "race/RaceRescue.h"
#include "world/CrossingGate.h"
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

class Rescue : public BikeWorld {
 protected:
  // A square of four waypoints 200 apart, the player's bike on the line facing waypoint 1 (+z).
  // Or round `corners`, the bike at `start`.
  void Build(int countdownFrom, int laps = 2,
             const std::vector<vec3>& corners = {{0, 0, 0}, {0, 0, 200}, {200, 0, 200}, {200, 0, 0}},
             const vec3& start = vec3(0)) {
    Road();
    Node* path = world->CreateNode("RacePath");
    for (size_t i = 0; i < corners.size(); ++i) {
      Node* w = path->CreateChild(Str("WP", i));
      w->SetPosition(corners[i]);
      route.emplace_back(w);
    }
    auto* manager = world->CreateNode("RaceManager")->Add<RaceManager>();
    manager->totalLaps = laps;
    manager->countdownFrom = countdownFrom;
    bike = Player(start + vec3(0, content::kDriveSphereRadius, 0), 0, [&](Node* b) {
      auto* p = b->Add<RaceParticipant>();
      p->isPlayer = true;
      p->route = route;
      b->Add<RaceRescue>();
    });
    Step();
  }
  RaceParticipant& Me() { return *bike->Get<RaceParticipant>(); }
  RaceRescue& Help() { return *bike->Get<RaceRescue>(); }
  void Teleport(const vec3& p) {
    Sphere(bike).SetPosition(p + vec3(0, content::kDriveSphereRadius, 0));
    Sphere(bike).SetVelocity(vec3(0));
  }
  void RunUntilStarted() {
    for (int i = 0; i < 800 && !RaceManager::Instance()->RaceStarted(); ++i) Step();
    ASSERT_TRUE(RaceManager::Instance()->RaceStarted());
  }
  // Rides past waypoint 1 (by teleport) so the last passed waypoint is 1, the next is 2.
  void PassWaypointOne() {
    Teleport(vec3(0, 0, 200));
    Step(2);
    ASSERT_EQ(Me().Expected(), 2);
  }

  std::vector<Ref<Node>> route;
  Node* bike = nullptr;
};

TEST_F(Rescue, EveryReasonPutsTheBikeOnTheLastWaypointFacingAlongThePathAndKeepsItsProgress) {
  struct Case {
    const char* name;
    RaceRescue::Reason reason;
    float withinSeconds;
  };
  for (Case c : {Case{"asked for", RaceRescue::Reason::Requested, 1.0f},
                 Case{"stuck against a wall", RaceRescue::Reason::Stuck, 4.0f},
                 Case{"off the circuit", RaceRescue::Reason::OffCircuit, 2.0f},
                 Case{"thrown off by a wall", RaceRescue::Reason::Crashed, 3.0f}}) {
    Build(0);
    RunUntilStarted();
    PassWaypointOne();
    const int seq = Me().seqCount, laps = Me().lapsCompleted;
    if (c.reason == RaceRescue::Reason::Requested) {
      MobileInput::Instance()->SetRescue(true);
    } else if (c.reason == RaceRescue::Reason::Stuck) {
      // Halfway to waypoint 2, nose into a wall, full throttle.
      Teleport(vec3(100, 0, 200));
      Body(bike).SetRotation(Euler(0, 90, 0));
      Node* wall = world->CreateNode("Wall");
      wall->SetLayer(content::kObstacleLayer);
      wall->SetPosition(vec3(101.6f, 2, 200));
      auto* box = wall->Add<BoxCollider>();
      box->size = vec3(1, 4, 10);
      box->material = content::surfaces::Wall();
      Throttle(1);
    } else if (c.reason == RaceRescue::Reason::Crashed) {
      // Halfway to waypoint 2 at 100 km/h, a wall square across the way.
      Teleport(vec3(100, 0, 200));
      Body(bike).SetRotation(Euler(0, 90, 0));
      Sphere(bike).SetVelocity(vec3(100 / 3.6f, 0, 0));
      Node* wall = world->CreateNode("Wall");
      wall->SetLayer(content::kObstacleLayer);
      wall->SetPosition(vec3(115, 2, 200));
      auto* box = wall->Add<BoxCollider>();
      box->size = vec3(1, 4, 10);
      box->material = content::surfaces::Wall();
      Throttle(1);
    } else {
      Teleport(vec3(100, 0, 140));  // 60 units beside the leg from 1 to 2
    }
    bool rescued = false;
    for (int i = 0; i < static_cast<int>(c.withinSeconds / kStep) && !rescued; ++i) {
      Step();
      rescued = Help().Rescues() == 1;
    }
    ASSERT_TRUE(rescued) << c.name;
    EXPECT_EQ(Help().LastReason(), c.reason) << c.name;
    EXPECT_FALSE(bike->Get<BikeCrash>()->Down()) << c.name << ": the rider is back on the bike";
    EXPECT_EQ(Help().Crashes(), c.reason == RaceRescue::Reason::Crashed ? 1 : 0) << c.name << ": counted for the report";
    EXPECT_LE(Help().Crashes(), Help().WallHits()) << c.name;
    Throttle(0);
    const vec3 at = Sphere(bike).Position();
    EXPECT_LT(glm::length(vec2(at.x, at.z) - vec2(0, 200)), 0.5f) << c.name << ": on waypoint 1";
    EXPECT_NEAR(Heading(bike), 90.0f, 1.0f) << c.name << ": facing waypoint 2";
    EXPECT_EQ(Me().Expected(), 2) << c.name;
    EXPECT_EQ(Me().seqCount, seq) << c.name;
    EXPECT_EQ(Me().lapsCompleted, laps) << c.name;
    Simulate(1.0);
    EXPECT_FALSE(Help().Rescuing()) << c.name;
    EXPECT_EQ(Help().FadeAlpha(), 0.0f) << c.name << ": the view is back";
    EXPECT_TRUE(Controller(bike).grounded()) << c.name;
    Input::ClearScripted();
    route.clear();
    world.reset();
    world = std::make_unique<World>();
    world->GetClock().fixedStep = static_cast<float>(kStep);
    world->CreateNode("Input")->Add<MobileInput>();
  }
}

TEST_F(Rescue, AtAClosedLevelCrossingTheBikeGoesBackDownOnItsOwnSideOfTheRails) {
  // Held short of a closed crossing 10 units before waypoint 1, the bike already counts that
  // waypoint as passed (the track's reach is wide); set down there, it would have jumped the train.
  Build(0);
  Me().arriveRadius = 35;
  Node* crossing = world->CreateNode("Gate");
  crossing->SetPosition({0, 0, 190});
  auto* gate = crossing->Add<CrossingGate>();
  RunUntilStarted();
  gate->SetState(true, true);
  Teleport(vec3(0, 0, 178));
  Step(2);
  ASSERT_EQ(Me().Expected(), 2);
  MobileInput::Instance()->SetRescue(true);
  for (int i = 0; i < 100 && Help().Rescues() == 0; ++i) Step();
  ASSERT_EQ(Help().Rescues(), 1);
  const vec3 at = Sphere(bike).Position();
  EXPECT_LT(glm::length(vec2(at.x, at.z)), 0.5f) << "on waypoint 0, short of the rails, not at " << at.x << "," << at.z;
  EXPECT_NEAR(Heading(bike), 0.0f, 1.0f) << "facing waypoint 1";
  EXPECT_EQ(Me().Expected(), 2) << "the progress is kept";

  // Open, the same rescue sets it down beyond the rails as anywhere else.
  gate->SetState(false, false);
  Teleport(vec3(0, 0, 178));
  Simulate(1.5);
  MobileInput::Instance()->SetRescue(true);
  for (int i = 0; i < 100 && Help().Rescues() == 1; ++i) Step();
  ASSERT_EQ(Help().Rescues(), 2);
  EXPECT_GT(Sphere(bike).Position().z, 199.5f);
}

TEST_F(Rescue, NeverDuringTheCountdownNorAfterTheFinish) {
  Build(3, 1);
  // On the grid: a request, and a bike far off the path, change nothing.
  MobileInput::Instance()->SetRescue(true);
  Teleport(vec3(-80, 0, 0));
  Simulate(2.0);
  ASSERT_FALSE(RaceManager::Instance()->RaceStarted());
  EXPECT_EQ(Help().Rescues(), 0);
  EXPECT_FALSE(Help().Rescuing());
  RunUntilStarted();
  Teleport(vec3(0, 0, 0));
  Step(2);
  EXPECT_EQ(Help().Rescues(), 0) << "a request from the grid is not kept for the race";

  for (const vec3& p : {vec3(0, 0, 200), vec3(200, 0, 200), vec3(200, 0, 0), vec3(0, 0, 0)}) {
    Teleport(p);
    Step(2);
  }
  ASSERT_TRUE(Me().finished);
  MobileInput::MovementLocked = false;  // whatever the finish screen does, the rescue stays out
  MobileInput::Instance()->SetRescue(true);
  Teleport(vec3(-80, 0, 0));
  Simulate(2.0);
  EXPECT_EQ(Help().Rescues(), 0);
  EXPECT_FALSE(Help().Rescuing());
}

TEST_F(Rescue, TheBackOfALongGridIsOnTheCircuit) {
  // The grid runs 80 units back down the final straight, over more legs than the one into the
  // line: the back row rides from there, it is not set down at the line ahead of everyone.
  Build(0, 2, {{0, 0, 0}, {0, 0, 200}, {200, 0, 200}, {200, 0, -120}, {0, 0, -120}, {0, 0, -60}, {0, 0, -30}},
        vec3(0, 0, -100));
  RunUntilStarted();
  Simulate(2.0);
  EXPECT_EQ(Help().Rescues(), 0);
  EXPECT_FALSE(Help().Rescuing());
}

}  // namespace
}  // namespace km::test
