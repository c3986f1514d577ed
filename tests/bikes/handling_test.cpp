// The ride as a player feels it, in numbers: speed that takes time to gain and to lose, the hand
// brake whatever the heading, walls that cost speed and throw a rider who hits one hard, surfaces
// that cost speed, and how the steering answers.
#include "bikes/BikeCrash.h"
#include "content/tracks/Surfaces.h"
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

class Handling : public BikeWorld {
 protected:
  // A new, empty world for the next case of a table.
  void Reset() {
    Input::ClearScripted();
    world.reset();
    world = std::make_unique<World>();
    world->GetClock().fixedStep = static_cast<float>(kStep);
    world->CreateNode("Input")->Add<MobileInput>();
  }
  // A wall standing on the road: its face toward the bike runs through `at` with normal `facing`.
  Node* Wall(const vec3& at, float yaw) {
    Node* n = world->CreateNode("Wall");
    n->SetLayer(content::kObstacleLayer);
    n->SetPose(at + vec3(0, 2, 0), Euler(0, yaw, 0));
    auto* box = n->Add<BoxCollider>();
    box->size = vec3(200, 4, 1);
    box->center = vec3(0, 0, 0.5f);  // the face the bike meets lies on the node's plane
    box->material = content::surfaces::Wall();
    return n;
  }
  // Full throttle along `yaw` until the bike holds `speed`.
  Node* RidingAt(float speed, float yaw) {
    Node* bike = Player(vec3(0, content::kDriveSphereRadius, 0), yaw);
    Throttle(1);
    for (int i = 0; i < 400 && Controller(bike).bikeVelocity.z < speed; ++i) Step();
    return bike;
  }
};

TEST_F(Handling, SpeedTakesTimeToGainAndToLoseAndTheBrakeReversesOnlyFromAStandstill) {
  // The player's bike and a computer rider's: the same physics, whoever holds the controls.
  for (bool opponent : {false, true}) {
    const std::string who = opponent ? "computer rider" : "player";
    Road();
    Node* bike = opponent ? Opponent(vec3(0, content::kDriveSphereRadius, 0)) : Player();
    auto& ctl = Controller(bike);
    auto command = [&](float v) {
      if (opponent) Enemy(bike).aiVertical = v;
      else Throttle(v);
    };
    constexpr float k100 = 100 / 3.6f;
    int steps = 0;
    for (command(1); ctl.bikeVelocity.z < k100 && steps < 500; ++steps) Step();
    EXPECT_GE(steps * kStep, 2.5) << who << ": 0 -> 100 km/h is no jump";
    EXPECT_LE(steps * kStep, 4.0) << who << ": nor a crawl";

    steps = 0;
    float slowest = ctl.bikeVelocity.z;
    for (command(-1); ctl.bikeVelocity.z > 0.05f && steps < 500; ++steps) {
      Step();
      slowest = std::min(slowest, ctl.bikeVelocity.z);
    }
    EXPECT_GE(steps * kStep, 2.5) << who << ": 100 -> 0 km/h on the brake";
    EXPECT_LE(steps * kStep, 3.5) << who;
    EXPECT_GT(slowest, -0.5f) << who << ": not backwards before it has stopped";

    float backwards = 0;
    for (int i = 0; i < 300; ++i) {
      Step();
      backwards = std::max(backwards, -ctl.bikeVelocity.z);
    }
    EXPECT_GT(backwards, 2.0f) << who << ": held on, the brake reverses";
    EXPECT_LE(backwards * 3.6f, 20.0f) << who << ": at walking pace, never more than 20 km/h";
    Reset();
  }
}

TEST_F(Handling, HandBrakeStopsAlikeWhicheverWayTheBikeFaces) {
  std::vector<float> distances;
  for (float heading : {0.0f, 45.0f, 90.0f, 180.0f}) {
    Road();
    Node* bike = RidingAt(30, heading);
    ASSERT_GE(Controller(bike).bikeVelocity.z, 30.0f) << heading;
    Throttle(0);
    HandBrake(1);
    const vec3 start = Sphere(bike).Position();
    Simulate(1.5);
    EXPECT_TRUE(AxleLocked(bike)) << heading;
    EXPECT_LT(Speed(bike), 22.0f) << "at " << heading << "° the brake bites (coasting keeps about 30)";
    distances.push_back(glm::distance(start, Sphere(bike).Position()));
    HandBrake(0);
    Reset();
  }
  for (size_t i = 1; i < distances.size(); ++i)
    EXPECT_NEAR(distances[i], distances[0], 0.5f) << "heading case " << i;
}

TEST_F(Handling, WallsCostSpeedAndAHardHitThrowsTheRider) {
  struct Case {
    float angle;   // degrees between the bike's path and the wall
    float kmh;     // speed into it
    bool thrown;   // whether the rider comes off
    float keptLo, keptHi;  // share of the speed kept through the hit
  };
  for (Case c : {Case{10, 100, false, 0.6f, 0.85f}, Case{18, 100, false, 0.6f, 0.85f},
                 Case{60, 100, true, 0.0f, 0.6f}, Case{90, 40, false, 0.0f, 0.5f}}) {
    Road();
    // The wall runs across the bike's path far enough ahead to reach speed first, turned so the
    // bike meets it at c.angle and glances off to the left.
    Wall(vec3(0, 0, 160), 90 - c.angle);
    const float speed = c.kmh / 3.6f;
    Node* bike = RidingAt(speed, 0);
    auto& ctl = Controller(bike);
    BikeCrash& crash = *bike->Get<BikeCrash>();
    Throttle(speed / ctl.MaxSpeed + 0.05f);
    const std::string what = Str(c.angle, "° at ", c.kmh, " km/h");
    ASSERT_LT(Sphere(bike).Position().z, 150.0f) << what << ": still short of the wall";
    float airborne = 0, worstAir = 0, highest = 0, before = 0, earlier = 0, last = 0, after = -1;
    int hitStep = -1;
    for (int i = 0; i < 1000 && (hitStep < 0 || i - hitStep < 150); ++i) {
      Step();
      const float now = glm::length(vec2(Body(bike).Velocity().x, Body(bike).Velocity().z));
      // The wall stops the wheel in one world step and the bike answers it in the next: the
      // speed before the hit is the one of the step before both.
      if (hitStep < 0 && crash.WallHits() > 0) hitStep = i, before = earlier, after = now;
      earlier = last;
      last = now;
      airborne = ctl.grounded() || crash.Down() ? 0.0f : airborne + static_cast<float>(kStep);
      worstAir = std::max(worstAir, airborne);
      highest = std::max(highest, Sphere(bike).Position().y);
      if (hitStep >= 0 && i - hitStep == 50) {
        EXPECT_EQ(crash.Down(), c.thrown) << what << ": a second after the hit";
        const Node* rider = bike->FindChild("rider");
        ASSERT_TRUE(rider);
        const float over = Angle(rider->LocalRotation() * kUp, kUp);
        if (c.thrown) {
          EXPECT_GT(over, 60.0f) << what << ": the rider lies on the road";
        } else {
          EXPECT_LT(over, 1.0f) << what << ": the rider sits on";
        }
        // Off the wall: the wheel's gap to the wall's face, along its normal.
        const vec3 face = Euler(0, 90 - c.angle, 0) * -kForward;
        const float gap = glm::dot(Sphere(bike).Position() - vec3(0, 0, 160), face) - content::kDriveSphereRadius;
        if (!c.thrown && c.angle < 20) {
          EXPECT_GT(gap, 0.5f) << what << ": the bike comes off the wall";
        }
      }
    }
    ASSERT_GE(hitStep, 0) << what << ": reached the wall";
    EXPECT_GE(after / before, c.keptLo) << what << ": speed kept";
    EXPECT_LE(after / before, c.keptHi) << what << ": speed kept";
    EXPECT_EQ(crash.Crashes(), c.thrown ? 1 : 0) << what;
    EXPECT_FALSE(crash.Down()) << what << ": without a race to rescue it, the rider gets back on by itself";
    if (c.thrown) {
      EXPECT_NEAR(crash.LastCrashSeconds(), crash.getUpTime, 0.05f) << what;
    }
    EXPECT_LE(worstAir, 0.2f) << what << ": airborne this long after the hit";
    EXPECT_LT(highest, 0.8f) << what;
    EXPECT_LT(Tilt(bike), 10.0f) << what;
    Reset();
  }
}

TEST_F(Handling, PressingOnAlongARailingGrindsTheSpeedAway) {
  Road();
  Wall(vec3(0, 0, 160), 80);
  Node* bike = RidingAt(100 / 3.6f, 0);
  BikeCrash& crash = *bike->Get<BikeCrash>();
  for (int i = 0; i < 600 && crash.WallHits() == 0; ++i) Step();
  ASSERT_GT(crash.WallHits(), 0);
  Steer(1);  // into the wall, full throttle on
  Simulate(2.0);
  EXPECT_LT(Speed(bike), 40 / 3.6f) << "nobody rides along a railing at speed";
  EXPECT_EQ(crash.Crashes(), 0);
}

TEST_F(Handling, SteeringHasWeightAtSpeedAndBiteInTown) {
  // Full lock held one second, then let go, at town pace and at full speed on a straight.
  struct Case {
    float kmh, slowest, fastest;  // the steady turn rate's band, degrees/s
  };
  for (Case c : {Case{30, 60, 150}, Case{120, 10, 23}}) {
    Road();
    const float speed = c.kmh / 3.6f;
    Node* bike = RidingAt(speed, 0);
    auto& ctl = Controller(bike);
    auto hold = [&] { Throttle(ctl.bikeVelocity.z < speed ? 1.0f : speed / ctl.MaxSpeed); };
    for (int i = 0; i < 25; ++i, Step()) hold();
    auto wrap = [](float a) { return a > 180 ? a - 360 : (a < -180 ? a + 360 : a); };
    float previous = Heading(bike), turned = 0;
    std::vector<float> rate;
    Steer(1);
    for (int i = 0; i < 50; ++i) {
      hold();
      Step();
      const float d = wrap(Heading(bike) - previous);
      previous = Heading(bike);
      turned += d;
      rate.push_back(d / static_cast<float>(kStep));
    }
    const float steady = rate.back();
    EXPECT_GE(steady, c.slowest) << c.kmh << " km/h";
    EXPECT_LE(steady, c.fastest) << c.kmh << " km/h";
    const auto reached = std::find_if(rate.begin(), rate.end(), [&](float r) { return r >= 0.9f * steady; });
    const double build = (reached - rate.begin() + 1) * kStep;
    EXPECT_GE(build, 0.15) << c.kmh << " km/h: the turn builds, it does not snap";
    EXPECT_LE(build, 0.3) << c.kmh << " km/h: nor does it lag";
    Steer(0);
    const float atRelease = turned;
    for (int i = 0; i < 50; ++i) {
      hold();
      Step();
      turned += wrap(Heading(bike) - previous);
      previous = Heading(bike);
    }
    EXPECT_LT(turned - atRelease, 5.0f) << c.kmh << " km/h: the bike stops turning when the steering is let go";
    Reset();
  }
}

TEST_F(Handling, OffTheRoadTheGroundCostsSpeed) {
  Node* grass = Road();
  grass->Get<BoxCollider>()->material = content::surfaces::Grass();
  Node* bike = RidingAt(60, 0);  // as fast as grass lets it
  const float onGrass = Controller(bike).bikeVelocity.z;
  EXPECT_LT(onGrass, 0.6f * Controller(bike).MaxSpeed);
  EXPECT_GT(onGrass, 0.3f * Controller(bike).MaxSpeed) << "slow, not stuck";
}

TEST_F(Handling, ABadSurfaceDragIsReportedAndCostsNothing) {
  Node* road = Road();
  auto bad = std::make_shared<PhysicsMaterial>();
  bad->rollingDrag = -3;
  road->Get<BoxCollider>()->material = bad;
  LogCapture log;
  const float onBadGround = Controller(RidingAt(60, 0)).bikeVelocity.z;
  EXPECT_TRUE(log.Contains("rollingDrag"));
  Reset();
  Road();
  EXPECT_NEAR(onBadGround, Controller(RidingAt(60, 0)).bikeVelocity.z, 0.05f) << "rides as on plain road";
}

}  // namespace
}  // namespace km::test
