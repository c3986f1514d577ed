// The player's bike model, step by step, on the real physics world.
#include "bikes/SkidMarks.h"
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

// Puts the player's bike on a simulated road, holds throttle, steering or hand brake, and checks
// the heading, velocity, lean, friction and skid effects that follow. Step and Simulate advance
// the whole world, while a direct call to PhysicsTick, AudioManager or Visuals runs one routine
// alone, so its effect can be compared with the state just before it. Inputs stay held until
// changed, and a frame has to read them before a direct PhysicsTick can act on them, which is why
// a Step comes before those calls.
class ArcadeBike : public BikeWorld {};

TEST_F(ArcadeBike, NoSteeringAtStandstillButSteersOnceRolling) {
  Road();
  Node* bike = Player();
  Steer(1);
  Simulate(1.0);
  EXPECT_NEAR(Heading(bike), 0.0f, 0.1f) << "steering alone must not spin a bike standing still";
  Throttle(0.3f);  // above the 0.1 dead zone
  Simulate(1.0);
  EXPECT_GT(Heading(bike), 20.0f) << "positive steering turns right (clockwise from above)";
}

TEST_F(ArcadeBike, ThrottleAloneOpensTheSteeringBeforeTheBikeRolls) {
  // Pulling away with the bars turned: the throttle, not the speed, lets the steering act, so
  // the bike turns while it is still slower than walking pace.
  Road();
  Node* bike = Player();
  Controller(bike).MaxSpeed = 5;  // at 0.15 throttle it never passes 1 unit per second
  // The target speed is 0.15 × 5 = 0.75, under the 1 unit per second asserted below, while the
  // throttle still clears the 0.1 dead zone.
  Throttle(0.15f);
  Steer(1);
  Simulate(1.0);
  ASSERT_LT(Controller(bike).bikeVelocity.z, 1.0f);
  EXPECT_GT(Heading(bike), 2.0f);
}

TEST_F(ArcadeBike, ReversingWithRightSteeringTurnsTheOtherWay) {
  Road();
  Node* bike = Player();
  Throttle(-1);
  // A second of full reverse builds enough backward speed for the bike to be still rolling once
  // the throttle is dropped.
  Simulate(1.0);
  ASSERT_LT(Controller(bike).bikeVelocity.z, -1.0f);
  Throttle(0);  // rolling backwards, not driven: the speed alone allows steering
  Steer(1);
  Simulate(0.5);
  EXPECT_LT(Heading(bike), -5.0f);
}

TEST_F(ArcadeBike, VelocityDriveBlendsTwoPercentPerStepAtAccelarationTen) {
  Road();
  // With the bike turned 90 degrees the drive target lies along x, so a drive along the world's z
  // instead of the body's forward would fail the checks.
  Node* bike = Player(vec3(0, content::kDriveSphereRadius, 0), 90);  // facing +x
  auto& c = Controller(bike);
  c.accelaration = 10;
  Throttle(1);
  Step(10);
  RigidBody& sphere = Sphere(bike);
  vec3 before = sphere.Velocity();
  vec3 target = Body(bike).Rotation() * kForward * c.MaxSpeed;
  // Called directly, the tick blends the velocity with no gravity or friction from a world step
  // mixed in. The share is accelaration / 10 times the 0.02 s step, here 10 / 10 × 0.02 = 0.02.
  // With a top speed of 40, a bike at 5 would go to 5 + 35 × 0.02 = 5.7.
  c.PhysicsTick();
  vec3 expected = before + (target - before) * 0.02f;
  EXPECT_NEAR(sphere.Velocity().x, expected.x, 1e-3f);
  EXPECT_NEAR(sphere.Velocity().z, expected.z, 1e-3f);
}

TEST_F(ArcadeBike, HandBrakeLocksTheRollAndSkipsTheDrive) {
  Road();
  Node* bike = Player();
  auto& c = Controller(bike);
  Throttle(1);
  Step(20);
  RigidBody& sphere = Sphere(bike);
  HandBrake(1);
  Step();  // the frame reads the axes; the step locks
  EXPECT_TRUE(AxleLocked(bike));
  vec3 before = sphere.Velocity();
  // The throttle is still held at 1, so an unchanged velocity comes from the brake and not from a
  // missing command.
  c.PhysicsTick();
  EXPECT_EQ(sphere.Velocity(), before) << "no drive while the hand brake is pulled";
  HandBrake(0);
  Step();
  EXPECT_TRUE(SpinFree(bike));
  // Read again because the Step above may have changed the velocity, and that change must not be
  // credited to the tick below.
  before = sphere.Velocity();
  c.PhysicsTick();
  EXPECT_GT(sphere.Velocity().z, before.z);
}

TEST_F(ArcadeBike, InTheAirTheBodyRightsItselfTwoPercentPerStepWithoutDriveOrTorque) {
  Road();
  Node* bike = Player(vec3(0, 40, 0));
  auto& c = Controller(bike);
  Throttle(1);
  Steer(1);
  Step();
  ASSERT_FALSE(c.grounded());
  RigidBody& body = Body(bike);
  RigidBody& sphere = Sphere(bike);
  body.SetRotation(Euler(0, 0, 30));
  // With the spin cleared and no world step in between, the tick's own righting is what changes
  // the angle: 30 × 0.98 = 29.4 degrees.
  body.SetAngularVelocity(vec3(0));
  vec3 sphereVelocity = sphere.Velocity();
  c.PhysicsTick();
  EXPECT_NEAR(Tilt(bike), 30.0f * 0.98f, 0.01f);
  EXPECT_EQ(sphere.Velocity(), sphereVelocity);
  Step();  // a whole step: no torque reached the body
  EXPECT_NEAR(glm::length(body.AngularVelocity()), 0.0f, 1e-5f);
}

TEST_F(ArcadeBike, SkidSoundAndTrailOnlyStrictlyAboveTenSideways) {
  Road();
  Node* bike = Player();
  // The skid checks rely on the ground found in a step, so the bike has to ride a few before they
  // are called.
  Step(5);
  auto& c = Controller(bike);
  SkidMarks* skid = bike->FindChild("SkidmarkB")->Get<SkidMarks>();
  ASSERT_TRUE(skid && skid->skidMark && skid->smoke);
  EXPECT_FLOAT_EQ(skid->skidMark->startWidth, c.skidWidth);
  // The size of the sideways speed counts, not its side: 10 and -10 stay quiet, 10.01 and -12
  // skid.
  struct Case {
    float sideways;
    bool skids;
  } cases[] = {{0, false}, {10.0f, false}, {-10.0f, false}, {10.01f, true}, {-12.0f, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sideways);
    // Written by hand with no bike tick before the readers, since that tick works bikeVelocity out
    // from the body again and would overwrite the test value.
    c.bikeVelocity = vec3(k.sideways, 0, 20);
    c.AudioManager();
    skid->PhysicsTick();
    EXPECT_EQ(!c.SkidSound->mute, k.skids);
    EXPECT_EQ(skid->skidMark->emitting, k.skids);
    EXPECT_EQ(skid->smoke->IsPlaying(), k.skids);
  }
  // Off the ground nothing skids, however fast it slides: both read the ground the bike found
  // in its step.
  Sphere(bike).SetPosition(vec3(0, 30, 0));
  Step();
  // Set after the Step for the same reason. On the road 15 would skid, so the silence comes from
  // the missing ground.
  c.bikeVelocity = vec3(15, 0, 20);
  c.AudioManager();
  skid->PhysicsTick();
  EXPECT_TRUE(c.SkidSound->mute);
  EXPECT_FALSE(skid->skidMark->emitting);
}

TEST_F(ArcadeBike, FrictionFollowsSidewaysSpeedAndKeepsItsValueAtExactlyZero) {
  Road();
  Node* bike = Player();
  Step(5);
  auto& c = Controller(bike);
  RigidBody& body = Body(bike);
  // A marker value: at a sideways speed of exactly zero the tick leaves the friction alone, so
  // 0.42 must survive.
  c.frictionMaterial->dynamicFriction = 0.42f;
  body.SetVelocity(vec3(0, 0, 5));
  c.PhysicsTick();
  EXPECT_EQ(c.bikeVelocity.x, 0.0f);
  EXPECT_EQ(c.frictionMaterial->dynamicFriction, 0.42f);
  // The curve is read at the size of the sideways speed divided by 100, so -25 looks up 0.25.
  body.SetVelocity(vec3(-25, 0, 5));
  c.PhysicsTick();
  EXPECT_FLOAT_EQ(c.frictionMaterial->dynamicFriction, c.frictionCurve.Evaluate(0.25f));
  // The sphere's collider rubs with exactly this material.
  EXPECT_EQ(Sphere(bike).GetNode().Get<SphereCollider>()->material, c.frictionMaterial);
}

TEST_F(ArcadeBike, LeansIntoTheBendOnlyAboveWalkingSpeed) {
  Road();
  Node* bike = Player();
  auto& c = Controller(bike);
  Steer(1);
  c.bikeVelocity = vec3(0, 0, 1);  // exactly 1: the lean target is upright
  c.Visuals();
  EXPECT_NEAR(Angle(c.BodyMesh->LocalRotation(), kIdentity), 0.0f, 1e-3f);
  Throttle(1);
  Simulate(2.0);
  // Leaning right: the body's right side has gone down.
  EXPECT_LT((c.BodyMesh->Rotation() * kRight).y, -0.2f);
  EXPECT_GT(c.Handle->LocalEuler().y, 10.0f) << "the handlebar turns with the steering";
}

TEST_F(ArcadeBike, LockedMovementHoldsTheBikeOnTheGrid) {
  Road();
  Node* bike = Player();
  MobileInput::MovementLocked = true;
  Throttle(1);
  Steer(1);
  Simulate(1.0);
  EXPECT_LT(Speed(bike), 0.05f);
  EXPECT_NEAR(Heading(bike), 0.0f, 0.1f);
  // Throttle and steering have been held since the lock was set and are not sent again, so
  // clearing the flag must be enough to set the bike moving.
  MobileInput::MovementLocked = false;
  Simulate(1.0);
  EXPECT_GT(Speed(bike), 5.0f);
}

}  // namespace
}  // namespace km::test

namespace km::test {
namespace {

TEST_F(ArcadeBike, GroundTestFindsTheRoadByRayOrSweepAndNothingElse) {
  Road();
  Node* wall = world->CreateNode("NotRoad");
  wall->SetLayer(content::kObstacleLayer);
  wall->SetPosition(vec3(40, -0.5f, 0));
  wall->Add<BoxCollider>()->size = vec3(10, 1, 10);
  Node* bike = Player();
  Step(3);
  auto& c = Controller(bike);
  using G = ArcadeBikeController::groundCheck;
  // The two ray cases at 0.69 and 0.75 bracket the ray's reach, measured from the sphere's centre
  // down to the road.
  struct Case {
    const char* name;
    G mode;
    vec3 at;
    bool ground;
  } cases[] = {
      {"ray on the road", G::rayCast, vec3(0, 0.5f, 0), true},
      {"sweep on the road", G::sphereCaste, vec3(0, 0.5f, 0), true},
      {"ray just within reach", G::rayCast, vec3(0, 0.69f, 0), true},
      {"ray out of reach", G::rayCast, vec3(0, 0.75f, 0), false},
      {"sweep high in the air", G::sphereCaste, vec3(0, 5, 0), false},
      {"an unknown mode finds nothing", static_cast<G>(7), vec3(0, 0.5f, 0), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.GroundCheck = k.mode;
    // No step runs between the move and the test, so gravity cannot shift the sphere off the
    // height under test.
    Sphere(bike).SetPosition(k.at);
    EXPECT_EQ(c.grounded(), k.ground);
    if (k.ground) {
      EXPECT_NEAR(c.hit.normal.y, 1.0f, 1e-3f);
    }
  }
  // Only the road's layers count.
  c.GroundCheck = G::rayCast;
  Sphere(bike).SetPosition(vec3(0, 0.5f, 0));
  // Spot and mode match the first case, which found the road, so the changed mask alone accounts
  // for the miss.
  c.drivableSurface = LayerMask::Of(content::kObstacleLayer);
  EXPECT_FALSE(c.grounded());
}

TEST_F(ArcadeBike, SpinDriveRollsTheBikeUpToSpeedThroughFriction) {
  Road();
  Node* bike = Player(vec3(0, content::kDriveSphereRadius, 0), 0, [](Node* root) {
    auto* c = root->Get<ArcadeBikeController>();
    // This mode spins the sphere instead of setting its velocity, so forward speed has to come
    // from its grip on the road.
    c->movementMode = ArcadeBikeController::MovementMode::AngularVelocity;
    c->accelaration = 3;
  });
  Throttle(1);
  Step();
  // A sphere rolling at speed v turns at v / radius: 40 with a radius of 0.5 needs 80 radians per
  // second. A lower cap on the spin would also cap the bike's speed.
  EXPECT_EQ(Physics::DefaultMaxAngularSpeed(), 150.0f);
  Simulate(6.0);
  auto& c = Controller(bike);
  EXPECT_GT(c.bikeVelocity.z, 0.6f * c.MaxSpeed);
  EXPECT_LT(Tilt(bike), 5.0f);
}

}  // namespace
}  // namespace km::test
