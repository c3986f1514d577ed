// The computer rider's driver on real bikes: commands from the heading error, feelers, backing
// out, repositioning, the race gate and the end of a route, and paths round carved obstacles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "bikes/BikeAI.h"
#include "bikes/BikeContacts.h"
#include "content/tracks/TrackOpponents.h"
#include "platform/nav/NavBoxObstacle.h"
#include "platform/nav/Navigation.h"
#include "race/RaceParticipant.h"
#include "tests/bikes/BikeFixture.h"
#include "tests/platform/nav/NavFixture.h"

namespace km {
namespace {

class BikeAITest : public test::BikeWorld {
 protected:
  void RideRoundACar(float carWidth, float lineHalfWidth);
  void SetUp() override {
    BikeWorld::SetUp();
    Road();
  }
  void TearDown() override {
    Physics::SetGravity({0, -9.81f, 0});
    BikeWorld::TearDown();
  }

  // An opponent at `at` (on the road) facing `yaw`, driven by a BikeAI over `waypoints`. The
  // rider's throttle offset is zero unless `setup` says otherwise.
  BikeAI* Rider(const vec3& at, float yaw, const std::vector<vec3>& waypoints,
                std::function<void(BikeAI&)> setup = {}, bool participant = false) {
    BikeAI* ai = nullptr;
    Opponent(at + vec3(0, content::kDriveSphereRadius, 0), yaw, [&](Node* bike) {
      if (participant) bike->Add<RaceParticipant>();
      ai = bike->Add<BikeAI>();
      ai->throttleVariance = 0;
      for (const vec3& w : waypoints) {
        Node* marker = world->CreateNode("Waypoint");
        marker->SetPosition(w);
        ai->route.push_back(marker);
      }
      if (setup) setup(*ai);
    });
    return ai;
  }
  static EnemyBikeController& Commands(BikeAI* ai) { return *ai->controller; }
  static vec3 Ahead(const vec3& from, float degrees, float distance) {
    return from + vec3(std::sin(degrees * kDeg2Rad), 0, std::cos(degrees * kDeg2Rad)) * distance;
  }
  Node* Wall(const vec3& centre, const vec3& facing, const vec3& size) {
    Node* n = world->CreateNode("Wall");
    n->SetLayer(content::kObstacleLayer);
    n->SetPose(centre, LookRotation(facing));
    n->Add<BoxCollider>()->size = size;
    return n;
  }
};

TEST_F(BikeAITest, SteeringAndThrottleFollowTheHeadingError) {
  struct Case { float degrees; float offset; float steer; float throttle; };
  const Case cases[] = {
      {0, 0, 0, 1},           {17.5f, 0, 0.5f, 1},       {-17.5f, 0, -0.5f, 1},
      {35, 0, 1, 1},          {45, 0, 1, 1},             {82.5f, 0, 1, 0.725f},
      {150, 0, 1, 0.45f},     {-150, 0, -1, 0.45f},
      {0, 0.04f, 0, 1},       {150, 0.04f, 1, 0.49f},    // the rider's own offset, clamped to 0..1
  };
  std::vector<BikeAI*> riders;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const vec3 at(80.0f * i, 0, 0);  // far apart: nobody's feelers or path see another
    riders.push_back(Rider(at, 0, {Ahead(at, cases[i].degrees, 30)}));
    riders.back()->SetThrottleOffset(cases[i].offset);
  }
  Step();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EnemyBikeController& c = Commands(riders[i]);
    EXPECT_NEAR(c.aiHorizontal, cases[i].steer, 0.01f) << cases[i].degrees << "°";
    EXPECT_NEAR(c.aiVertical, cases[i].throttle, 0.01f) << cases[i].degrees << "°";
    EXPECT_FALSE(c.aiBrake);
  }
}

TEST_F(BikeAITest, ARiderAimsThroughASlideButNotByAShove) {
  // Aiming by the way the bike travels steers a slide through. A bike carried sideways along a
  // car's flank travels far off its nose; aiming by all of that would turn it into the car and
  // hold it there, so past a slide's angle the rider steers for its target again.
  struct Case { const char* name; vec3 velocity; float target; float steer; };
  const Case cases[] = {
      {"no slide", {0, 0, 20}, 10, 10.0f / 15},
      {"sliding right 14 degrees", {5, 0, 20}, 10, (10 - 14.04f) / 15},
      {"shoved right 67 degrees", {12, 0, 5}, 50, 1},
  };
  std::vector<BikeAI*> riders;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const vec3 at(80.0f * i, 0, 0);
    riders.push_back(Rider(at, 0, {Ahead(at, cases[i].target, 40)}, [](BikeAI& a) {
      a.travelAim = 1;
      a.steerSensitivity = 15;
    }));
  }
  for (size_t i = 0; i < std::size(cases); ++i) riders[i]->controller->bikeBody->SetVelocity(cases[i].velocity);
  Step();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_NEAR(Commands(riders[i]).aiHorizontal, cases[i].steer, 0.08f) << cases[i].name;
}

TEST_F(BikeAITest, FeelersSteerAwayFromWhatIsClose) {
  // Walls square to one feeler, their near face at the given distance from the feelers' origin.
  struct Hit { float side; float distance; };  // side: -1 left feeler, 0 forward, +1 right
  struct Case { std::vector<Hit> walls; bool avoidance; float steer; };
  const Case cases[] = {
      {{{-1, 3}}, true, 0.5f},             // left is close: to the right
      {{{+1, 3}}, true, -0.5f},            // right is close: to the left
      {{{0, 1.5f}}, true, -0.75f},         // only ahead, both sides clear: to the left
      {{{0, 1.5f}, {-1, 3}}, true, 1},     // ahead and left: right, clamped at full lock
      {{{-1, 3}}, false, 0},               // no mask: no avoidance
  };
  std::vector<BikeAI*> riders;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const vec3 at(60.0f * i, 0, 0);
    riders.push_back(Rider(at, 0, {Ahead(at, 0, 40)}, [&](BikeAI& ai) {
      ai.obstacleMask = cases[i].avoidance ? content::ObstacleMask() : LayerMask();
    }));
    const vec3 origin = at + vec3(0, content::kDriveSphereRadius + riders.back()->feelerHeight, 0);
    for (const Hit& h : cases[i].walls) {
      const vec3 dir = AngleAxis(h.side * riders.back()->feelerAngle, kUp) * kForward;
      Wall(origin + dir * (h.distance + 0.1f), dir, {0.8f, 3, 0.2f});
    }
  }
  Step();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_NEAR(Commands(riders[i]).aiHorizontal, cases[i].steer, 0.02f) << i;
}

TEST_F(BikeAITest, AStuckRiderBacksOutWithMirroredSteeringThenGoesOn) {
  // A bike that can crawl at 0.3 at most is "stuck" from its first frame on the ground.
  Navigation::SetMesh(test::Square(40));
  BikeAI* ai = nullptr;
  Node* bike = Opponent(vec3(0, content::kDriveSphereRadius, 0), 0, [&](Node* b) {
    b->Get<EnemyBikeController>()->MaxSpeed = 0.3f;
    ai = b->Add<BikeAI>();
    ai->throttleVariance = 0;
    Node* w = world->CreateNode("Waypoint");
    w->SetPosition(Ahead(vec3(0), 17.5f, 30));
    ai->route.push_back(w);
  });
  ASSERT_NE(bike, nullptr);
  float firstReverse = -1, lastReverse = -1;
  for (int step = 1; step <= 150; ++step) {
    Step();
    const float t = step * kStep;
    if (Commands(ai).aiVertical != -1) continue;
    if (firstReverse < 0) firstReverse = t;
    lastReverse = t;
    EXPECT_FALSE(Commands(ai).aiBrake);
    // The steering that driving forward would give now, mirrored.
    const vec3 local = bike->InverseTransformPoint(ai->CurrentSteerPoint());
    const float forward = Clamp(std::atan2(local.x, local.z) * kRad2Deg / ai->steerSensitivity, -1, 1);
    EXPECT_NEAR(Commands(ai).aiHorizontal, -forward, 1e-3f) << t;
  }
  EXPECT_NEAR(firstReverse, 1.5f, 0.03f);
  EXPECT_NEAR(lastReverse - firstReverse + kStep, 1.0f, 0.03f);  // one second of backing out
  EXPECT_GT(Commands(ai).aiVertical, 0.9f);                        // and then on again
}

TEST_F(BikeAITest, ABikeRollingBackwardsFastIsNotStuck) {
  // Dragged backwards at 8 units per second for longer than the stuck time: the speed, whatever
  // its sign, says the bike is moving, so the rider never starts backing out.
  Navigation::SetMesh(test::Square(200));
  BikeAI* ai = Rider(vec3(0), 0, {Ahead(vec3(0), 0, 150)});
  Node* bike = &ai->GetNode();
  bool backedOut = false;
  for (int step = 0; step < 150; ++step) {
    const vec3 back = bike->Rotation() * kForward * -8.0f;
    Sphere(bike).SetVelocity(back);
    Body(bike).SetVelocity(back);
    Step();
    backedOut = backedOut || Commands(ai).aiVertical == -1;
  }
  ASSERT_LT(Commands(ai).bikeVelocity.z, -5.0f);
  EXPECT_FALSE(backedOut);
}

TEST_F(BikeAITest, ThreeFailedSearchesPutTheRiderBackByTheNearestWaypoint) {
  // The rider's floor and the waypoints' floor are two islands: every search ends partial.
  NavGeometry g;
  test::Floor(g, -10, -10, 10, 10);
  test::Floor(g, 40, -10, 60, 10);
  Navigation::SetMesh(NavMesh::Build(g));
  struct Case { vec3 w0; bool onMesh; };
  const Case cases[] = {{{50, 0, 0}, true}, {{50, 0, 80}, false}};  // the second is off every mesh
  for (const Case& c : cases) {
    BikeAI* ai = Rider({0, 0, 0}, 90, {c.w0, c.w0 + vec3(0, 0, 120)});
    RigidBody& sphere = *Commands(ai).rb;
    vec3 expected = c.w0;
    if (c.onMesh) {
      ASSERT_TRUE(Navigation::NearestPoint(c.w0, 10, expected));
    }
    expected += kUp;
    bool snapped = false, sawPartial = false;
    int fails = 0;
    for (int step = 1; step <= 75 && !snapped; ++step) {  // 1.5 s: three searches take at most 1.2 s
      const vec3 before = sphere.Position();
      Step();
      sawPartial |= ai->Path().status == NavPathStatus::Partial;
      fails = std::max(fails, ai->PathFailCount());
      if (glm::distance(sphere.Position(), before) < 5) continue;
      snapped = true;
      EXPECT_LT(glm::distance(sphere.Position(), expected), 0.01f);
      EXPECT_EQ(sphere.Velocity(), vec3(0));
      EXPECT_EQ(sphere.AngularVelocity(), vec3(0));
      EXPECT_EQ(ai->RouteIndex(), 1);  // aiming at the waypoint after the nearest
      EXPECT_EQ(ai->PathFailCount(), 0);
    }
    EXPECT_TRUE(snapped) << c.w0.z;
    EXPECT_EQ(sawPartial, c.onMesh);
    EXPECT_EQ(fails, 2);
    world->Destroy(&ai->GetNode());
    Step();
  }
}

TEST_F(BikeAITest, ARiderHighAboveTheTrackIsRepositionedThatFrame) {
  Physics::SetGravity(vec3(0));  // hold each rider at its height
  struct Case { float height; bool repositioned; };
  const Case cases[] = {{7.9f, false}, {8.0f, false}, {8.1f, true}, {30, true}};
  std::vector<BikeAI*> riders;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const vec3 at(100.0f * i, cases[i].height - content::kDriveSphereRadius, 0);
    riders.push_back(Rider(at, 0, {at * vec3(1, 0, 1) + vec3(0, 0, 30), at * vec3(1, 0, 1) + vec3(0, 0, 60)}));
  }
  Step();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const vec3 p = Commands(riders[i]).rb->Position();
    if (cases[i].repositioned) {
      EXPECT_NEAR(p.y, 1, 1e-4f) << cases[i].height;
      EXPECT_NEAR(p.z, 30, 1e-4f);
      EXPECT_EQ(riders[i]->RouteIndex(), 1);
    } else {
      EXPECT_NEAR(p.y, cases[i].height, 1e-3f);
      EXPECT_EQ(riders[i]->RouteIndex(), 0);
    }
  }
}

TEST_F(BikeAITest, AFinishedRiderHoldsAndOneWithoutARouteRidesStraightOn) {
  BikeAI* finished = Rider({0, 0, 0}, 0, {{0, 0, 40}}, {}, true);
  finished->GetNode().Get<RaceParticipant>()->finished = true;
  BikeAI* free = Rider({40, 0, 0}, 0, {});  // no race manager either: racing from the first frame
  Simulate(2);
  EXPECT_TRUE(Commands(finished).aiBrake);
  EXPECT_EQ(Commands(finished).aiHorizontal, 0.0f);
  EXPECT_EQ(Commands(finished).aiVertical, 0.0f);
  EXPECT_LT(glm::length(finished->GetNode().Position() - vec3(0, content::kDriveSphereRadius, 0)), 0.2f);
  EXPECT_FALSE(Commands(free).aiBrake);
  EXPECT_NEAR(Commands(free).aiVertical, 1, 0.01f);
  EXPECT_GT(free->GetNode().Position().z, 15);
  EXPECT_NEAR(free->GetNode().Position().x, 40, 0.5f);
}

TEST_F(BikeAITest, AWaypointThatIsGoneIsPassedOver) {
  BikeAI* ai = Rider({0, 0, 0}, 0, {{0, 0, 40}, {20, 0, 40}});
  world->DestroyImmediate(ai->route[0].Get());
  Step();
  EXPECT_EQ(ai->RouteIndex(), 1);
  EXPECT_GT(Commands(ai).aiHorizontal, 0.5f);  // heading for the one still there, on the right
}

TEST_F(BikeAITest, AtTheEndOfAnOpenRouteTheRiderBrakesALoopGoesOn) {
  for (bool loop : {false, true}) {
    const vec3 at(loop ? 50.0f : 0.0f, 0, 0);
    BikeAI* ai = Rider(at, 0, {at + vec3(0, 0, 2), at + vec3(3, 0, 0)}, [&](BikeAI& a) { a.loopRoute = loop; });
    Step();  // waypoint 0 is within reach: on to waypoint 1, which is within reach too
    EXPECT_EQ(ai->RouteIndex(), 1);
    EXPECT_EQ(Commands(ai).aiBrake, !loop);
    // Waypoint 1 lies square to the right: 90° off, which eases the throttle to 0.67.
    EXPECT_NEAR(Commands(ai).aiVertical, loop ? 0.67f : 0.0f, 0.005f);
    Step();
    EXPECT_EQ(ai->RouteIndex(), loop ? 0 : 1);
    world->Destroy(&ai->GetNode());
    Step();
  }
}

TEST_F(BikeAITest, TheRiderBendsRoundACarCutOutOfTheMesh) {
  Navigation::SetMesh(test::Square(30));
  Node* car = world->CreateNode("Car");
  car->SetPosition({0, 0, 0});
  auto* cut = car->Add<NavBoxObstacle>();
  cut->size = {12, 2, 3};  // across the way, only in the mesh: nothing to bump into
  cut->center = {0, 1, 0};
  // At town speed with a keen hand on the bars, as a rider picking its way through traffic.
  BikeAI* ai = Rider({0, 0, -26}, 0, {{0, 0, 24}}, [](BikeAI& a) {
    a.loopRoute = false;
    a.maxThrottle = 0.4f;
    a.steerSensitivity = 15;
  });
  bool passed = false, wentRound = false;
  for (int step = 0; step < 600 && !passed; ++step) {
    Step();
    const vec3 p = ai->GetNode().Position();
    EXPECT_FALSE(std::fabs(p.x) < 6 && std::fabs(p.z) < 1.5f) << "through the car at " << p.x << "," << p.z;
    if (std::fabs(p.z) < 1.5f) wentRound = true;
    passed = p.z > 18;
  }
  EXPECT_TRUE(passed);
  EXPECT_TRUE(wentRound);
  EXPECT_EQ(ai->Path().status, NavPathStatus::Complete);
}

TEST_F(BikeAITest, WithTheRaceFeelersARiderGoesRoundASlowerBikeAhead) {
  // On an open street the slower bike rides at about two thirds of the pace; the rider comes
  // up behind it on the same line. The race's feelers start past the rider's own nose at wheel
  // height, so they meet the bike; the plain feelers (0.6 above the head) pass over it.
  struct Case {
    const char* name;
    bool raceFeelers;
    bool contact;  // expected: the plain feelers' rider runs into the bike and stays stuck behind it
  };
  for (Case c : {Case{"race feelers", true, false}, Case{"feelers over the bikes", false, true}}) {
    Navigation::SetMesh(test::Square(400));
    const content::TrackDef track;
    BikeAI* slow = Rider({0, 0, 20}, 0, {{0, 0, 390}}, [](BikeAI& a) {
      a.loopRoute = false;
      a.maxThrottle = 0.55f;
    });
    BikeAI* rider = nullptr;
    Opponent(vec3(0, content::kDriveSphereRadius, 0), 0, [&](Node* bike) {
      rider = bike->Add<BikeAI>();
      Node* far = world->CreateNode("Waypoint");
      far->SetPosition({0, 0, 390});
      rider->route.push_back(far);
      content::TuneRider(bike, track, 1, Difficulty::Normal);
      rider->loopRoute = false;
      rider->throttleVariance = 0;
      rider->cornerSpeeds.clear();
      rider->maxThrottle = 0.8f;
      if (!c.raceFeelers) {
        rider->feelerForward = 0;
        rider->feelerHeight = 0.6f;
      }
    });
    float closest = 1e9f;
    bool passed = false, touched = false;
    for (int step = 0; step < 900 && !passed; ++step) {
      Step();
      const vec3 a = Sphere(&rider->GetNode()).Position(), b = Sphere(&slow->GetNode()).Position();
      closest = std::min(closest, glm::distance(a, b));
      touched |= world->System<BikeContacts>().LastContacts() > 0;
      passed = a.z > b.z + 4;
    }
    if (!c.contact) {
      EXPECT_TRUE(passed) << c.name << ": still behind, closest " << closest;
    }
    EXPECT_EQ(touched, c.contact) << c.name << ": the bikes' centres came within " << closest;
    world.reset();
    world = std::make_unique<World>();
    world->GetClock().fixedStep = static_cast<float>(kStep);
    world->CreateNode("Input")->Add<MobileInput>();
    Road();
  }
}

TEST_F(BikeAITest, ABendsSpeedHoldsTillTheRiderReachesItThoughItAimsBeyond) {
  // Waypoints 10 apart and a reach of 18: by the time the rider stands 5 short of the bend at
  // z = 30 it already aims two waypoints past it. The bend's speed must hold till it is reached
  // and ease off only as the rider leaves it behind (twice as quickly as it came on).
  constexpr float kBend = 10, kDecel = 15;
  struct Case { float z; int passed; int aimed; float speed; };  // speed: what the throttle may hold at rest
  const Case cases[] = {
      {25, 3, 5, std::sqrt(kBend * kBend + 2 * kDecel * 5)},      // 5 short of the bend
      {35, 3, 6, std::sqrt(kBend * kBend + 2 * kDecel * 5 * 2)},  // 5 past it
      {75, 7, 10, 1e9f},                                          // long gone: full throttle
  };
  std::vector<BikeAI*> riders;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const float x = 80.0f * i;
    std::vector<vec3> route;
    for (float z = 0; z <= 100; z += 10) route.push_back({x, 0, z});
    riders.push_back(Rider({x, 0, cases[i].z}, 0, route, [&](BikeAI& a) {
      a.loopRoute = false;
      a.waypointArriveRadius = 18;
      a.brakingDecel = kDecel;
      a.cornerSpeeds.assign(route.size(), 0.0f);
      a.cornerSpeeds[3] = kBend;  // z = 30
    }));
    riders.back()->ResumeAt(cases[i].passed);
  }
  Step(4);  // one waypoint a frame, on to the first beyond reach
  for (size_t i = 0; i < std::size(cases); ++i) {
    EnemyBikeController& c = Commands(riders[i]);
    EXPECT_EQ(riders[i]->RouteIndex(), cases[i].aimed) << "at z " << cases[i].z;
    // A few frames from rest the bike rolls slowly: the plan's lead is a small fraction of a unit.
    EXPECT_NEAR(riders[i]->PlannedSpeed() / c.MaxSpeed, std::min(cases[i].speed / c.MaxSpeed, 1.0f), 0.03f)
        << "at z " << cases[i].z;
    EXPECT_EQ(c.aiVertical, 1.0f) << "under the plan's speed the rider opens up, at z " << cases[i].z;
  }
}

// The rider on the line aims a speed's worth along it while the way is clear; a car cut out of
// the mesh across the line sends it round by the search's corners, as the rider without the line
// goes. With the road's width known, a corner out on the road is the car; the ones the search
// lays at the road's edge in a bend are not (the line takes the bend itself).
void BikeAITest::RideRoundACar(float carWidth, float lineHalfWidth) {
  Navigation::SetMesh(test::Square(40));
  Node* car = world->CreateNode("Car");
  car->SetPosition({0, 0, 0});
  auto* cut = car->Add<NavBoxObstacle>();
  cut->size = {carWidth, 2, 3};
  cut->center = {0, 1, 0};
  std::vector<vec3> straight;
  for (float z = -60; z <= 60; z += 20) straight.push_back({0, 0, z});
  BikeAI* ai = Rider({0, 0, -36}, 0, straight, [&](BikeAI& a) {
    a.loopRoute = false;
    a.maxThrottle = 0.36f;  // about 50 km/h
    a.steerSensitivity = 15;
    a.followLine = true;
    a.lineHalfWidth = lineHalfWidth;
  });
  Step();
  // At rest the aim is lineAheadBase along the line (from its sample nearest the rider): clear
  // of the car, straight ahead.
  EXPECT_NEAR(ai->CurrentSteerPoint().x, 0, 0.1f);
  EXPECT_NEAR(ai->CurrentSteerPoint().z, -36 + ai->lineAheadBase, 2.0f);
  bool passed = false, offTheLine = false;
  for (int step = 0; step < 900 && !passed; ++step) {
    Step();
    const vec3 p = ai->GetNode().Position();
    EXPECT_FALSE(std::fabs(p.x) < carWidth * 0.5f && std::fabs(p.z) < 1.5f) << "through the car at " << p.x << "," << p.z;
    offTheLine |= std::fabs(ai->CurrentSteerPoint().x) > carWidth * 0.5f;
    passed = p.z > 20;
  }
  EXPECT_TRUE(passed);
  EXPECT_TRUE(offTheLine) << "steered round the car by the search's corners";
}

TEST_F(BikeAITest, OnTheRaceLineTheRiderAimsAlongTheRoadAndLeavesItOnlyToGoRound) { RideRoundACar(12, 0); }

TEST_F(BikeAITest, OnTheRaceLineOfAKnownRoadTheRiderStillGoesRoundAVanOnIt) { RideRoundACar(6, 5.6f); }

TEST_F(BikeAITest, OnTheRaceLineEveryBendGetsTheSpeedItsCurveAllows) {
  // A straight into a quarter circle of radius 40: with lineGrip 10 the bend is taken at
  // √(10 × 40) = 20 units/s, and short of it the rider may be as fast as still lets it brake to
  // that by the bend (brakingDecel), from where its brake would bite.
  constexpr float kRadius = 40, kGrip = 10, kDecel = 8;
  std::vector<vec3> route;
  for (float z = -150; z < 0; z += 15) route.push_back({0, 0, z});
  for (int k = 0; k <= 6; ++k) {
    const float a = k * 15.0f * kDeg2Rad;
    route.push_back({kRadius - kRadius * std::cos(a), 0, kRadius * std::sin(a)});
  }
  for (float x = kRadius + 15; x < 200; x += 15) route.push_back({x, 0, kRadius});
  struct Case { float z; float speed; };
  const float bend = std::sqrt(kGrip * kRadius);
  const Case cases[] = {{-120, std::sqrt(bend * bend + 2 * kDecel * 120)}, {-40, std::sqrt(bend * bend + 2 * kDecel * 40)}};
  for (const Case& c : cases) {
    BikeAI* ai = Rider({0, 0, c.z}, 0, route, [&](BikeAI& a) {
      a.loopRoute = false;
      a.followLine = true;
      a.lineGrip = kGrip;
      a.brakingDecel = kDecel;
    });
    Step(2);
    // From rest the brake's lead is nil; the curve's own radius is measured over a few of its
    // points, so the bend's speed comes within a few per cent.
    EXPECT_NEAR(ai->PlannedSpeed(), std::min(c.speed, Commands(ai).MaxSpeed), 0.05f * c.speed) << "at z " << c.z;
  }
}

}  // namespace
}  // namespace km
