// The opponent's bike model: tuning from the donor, the AI's commands, the mirrored velocity.
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

// Puts opponents on a road, sets their AI command fields and checks what one or more physics steps
// make of them. Each opponent carries two controllers: the one from Enemy() drives, while its
// donor from Controller() stays disabled, supplies tuning and repeats the ground test and velocity
// for other readers. Some tests step the whole world; those that check a drive formula call
// PhysicsTick by hand, so nothing else touches the sphere between the two readings.
class EnemyBike : public BikeWorld {};

TEST_F(EnemyBike, WhatReadsTheGroundAfterTheStepSeesWhatTheBikeRodeOn) {
  // Smoke, skid marks and the rescue watch read the ground after the step, through the
  // opponent's controller or its donor: all see the test the bike made for its step.
  Node* road = Road();
  Node* bike = Opponent(vec3(0, content::kDriveSphereRadius, 0));
  auto& e = Enemy(bike);
  auto& donor = Controller(bike);
  Step(3);
  ASSERT_TRUE(e.groundedLastStep());
  // Switching the road off without stepping separates the stored result from a fresh test: the
  // stored one must stay true for both controllers, while grounded() looks again and misses.
  road->SetActive(false);
  EXPECT_TRUE(e.groundedLastStep());
  EXPECT_TRUE(donor.groundedLastStep());
  EXPECT_NEAR(donor.hit.normal.y, 1.0f, 1e-3f);
  EXPECT_FALSE(e.grounded()) << "a test of its own, made after the step, finds the road gone";

  // The next step's test finds no road, and every reader hears it.
  Step(1);
  EXPECT_FALSE(e.groundedLastStep());
  EXPECT_FALSE(donor.groundedLastStep());
}

TEST_F(EnemyBike, CommandsAreClampedToOne) {
  Road();
  Node* bike = Opponent(vec3(0, content::kDriveSphereRadius, 0));
  auto& e = Enemy(bike);
  e.aiHorizontal = 3;
  e.aiVertical = -7;
  Step(5);
  EXPECT_EQ(e.SteerInput(), 1.0f);
  RigidBody& sphere = Sphere(bike);
  // Read after the world steps, so the single tick below is the only change between the two
  // velocities.
  vec3 before = sphere.Velocity();
  e.PhysicsTick();
  // −7 acts as −1: a full brake, which from a standstill reverses at full reverse speed.
  vec3 target = Body(bike).Rotation() * kForward * -e.reverseSpeed;
  // The share of the remaining gap that one 0.02 s tick closes: an accelaration of 25 gives 25 /
  // 10 * 0.02 = 0.05, so 5% of the way to the target.
  float k = e.accelaration / 10.0f * 0.02f;
  EXPECT_NEAR(sphere.Velocity().z, before.z + (target.z - before.z) * k, 1e-3f);
}

TEST_F(EnemyBike, OverrideSpeedKeepsItsOwnSpeedOverTheDonors) {
  Road();
  for (bool override : {true, false}) {
    SCOPED_TRACE(override);
    // Both bikes stay in the same world, so the second stands 10 to the side. The callback gives
    // donor and opponent different numbers, so each expected value shows which of the two it came
    // from.
    Node* bike = Opponent(vec3(override ? 0 : 10, 0.5f, 0), 0, [&](Node* root) {
      root->Get<ArcadeBikeController>()->MaxSpeed = 40;
      root->Get<ArcadeBikeController>()->accelaration = 25;
      auto* e = root->Get<EnemyBikeController>();
      e->MaxSpeed = 30;
      e->accelaration = 12;
      e->overrideSpeed = override;
    });
    auto& e = Enemy(bike);
    EXPECT_EQ(e.MaxSpeed, override ? 30.0f : 40.0f);
    EXPECT_EQ(e.accelaration, override ? 12.0f : 25.0f);
    // The override covers only the two speed values; turn comes from the donor in both cases.
    EXPECT_EQ(e.turn, Controller(bike).turn);
    EXPECT_TRUE(e.rb == &Sphere(bike));
    EXPECT_TRUE(e.bikeBody == &Body(bike));
  }
}

TEST_F(EnemyBike, DonorWithoutRoadMaskBorrowsThePlayersMask) {
  Road();
  auto emptyMask = [](Node* root) { root->Get<ArcadeBikeController>()->drivableSurface = LayerMask(); };
  // This bike must be built before the player's: at this point there is no enabled controller
  // whose mask it could borrow.
  Node* alone = Opponent(vec3(0, 0.5f, 0), 0, emptyMask);
  EXPECT_TRUE(Enemy(alone).drivableSurface.Empty()) << "no switched-on controller with a mask: stays empty";
  Node* player = Player(vec3(-10, 0.5f, 0));
  Node* other = Opponent(vec3(10, 0.5f, 0), 0, emptyMask);
  EXPECT_EQ(Enemy(other).drivableSurface, Controller(player).drivableSurface);
  // Equality alone would also hold if both masks were empty.
  EXPECT_FALSE(Enemy(other).drivableSurface.Empty());
}

TEST_F(EnemyBike, EachOpponentRubsWithItsOwnFrictionMaterial) {
  Road();
  Node* player = Player(vec3(-10, 0.5f, 0));
  Node* a = Opponent(vec3(0, 0.5f, 0));
  Node* b = Opponent(vec3(10, 0.5f, 0));
  auto& ea = Enemy(a);
  ASSERT_TRUE(ea.frictionMaterial);
  EXPECT_NE(ea.frictionMaterial, Controller(a).frictionMaterial);
  EXPECT_NE(ea.frictionMaterial, Enemy(b).frictionMaterial);
  // The collider has to hold this very material, or changing its friction through the controller
  // would not reach the wheel.
  EXPECT_EQ(Sphere(a).GetNode().Get<SphereCollider>()->material, ea.frictionMaterial);
  float playerGrip = Controller(player).frictionMaterial->dynamicFriction;
  float otherGrip = Enemy(b).frictionMaterial->dynamicFriction;
  // Writing through one opponent's material would show up in the grips read above if any of them
  // shared it.
  ea.frictionMaterial->dynamicFriction = 0.05f;
  EXPECT_EQ(Controller(player).frictionMaterial->dynamicFriction, playerGrip);
  EXPECT_EQ(Enemy(b).frictionMaterial->dynamicFriction, otherGrip);
}

TEST_F(EnemyBike, BrakeStopsTheVelocityDriveButNotTheSpinDrive) {
  Road();
  // At 45° the roll axis has both x and z parts, so a drive about a fixed world axis would miss
  // the expected spin.
  Node* bike = Opponent(vec3(0, 0.5f, 0), 45);
  auto& e = Enemy(bike);
  RigidBody& sphere = Sphere(bike);
  e.aiVertical = 1;
  e.aiBrake = true;
  Step(3);
  EXPECT_TRUE(AxleLocked(bike));
  EXPECT_EQ(e.BrakeInput(), 1.0f);
  vec3 before = sphere.Velocity();
  e.PhysicsTick();
  EXPECT_EQ(sphere.Velocity(), before) << "Velocity mode: the brake holds the throttle off";

  e.movementMode = EnemyBikeController::MovementMode::AngularVelocity;
  vec3 spin = sphere.AngularVelocity();
  e.PhysicsTick();
  float radius = sphere.GetNode().Get<SphereCollider>()->radius;
  // Rolling speed over radius, about the body's right axis: 30 on a radius of 0.5 would be a spin
  // of 60.
  vec3 target = Body(bike).Rotation() * kRight * (e.MaxSpeed / radius);
  // Unlike the velocity drive there is no division by 10: an accelaration of 25 closes 25 * 0.02 =
  // half the gap in one tick, and from 50 up the clamp lands on the target without passing it.
  vec3 expected = spin + (target - spin) * Clamp(e.accelaration * 0.02f, 0.0f, 1.0f);
  EXPECT_NEAR(glm::length(sphere.AngularVelocity() - expected), 0.0f, 1e-3f);
  EXPECT_TRUE(AxleLocked(bike)) << "the roll stays locked meanwhile";
  e.aiBrake = false;
  e.PhysicsTick();
  EXPECT_TRUE(SpinFree(bike));
}

TEST_F(EnemyBike, DonorMirrorsTheOpponentsVelocityEveryStepAndNeverRidesItself) {
  Road();
  Player(vec3(-10, 0.5f, 0));
  Node* bike = Opponent(vec3(0, 0.5f, 0));
  auto& e = Enemy(bike);
  auto& donor = Controller(bike);
  EXPECT_FALSE(donor.Enabled());
  Throttle(1);  // the player's keys must not move the opponent
  Steer(1);
  Simulate(0.5);
  EXPECT_LT(Speed(bike), 0.05f);
  e.aiVertical = 1;
  e.aiHorizontal = 0.5f;
  for (int i = 0; i < 100; ++i) {
    Step();
    ASSERT_EQ(donor.bikeVelocity, e.bikeVelocity) << "step " << i;
  }
  // The equality above would also hold for two velocities stuck at zero; these checks prove that
  // the bike really rode and turned.
  EXPECT_GT(e.bikeVelocity.z, 15.0f);
  EXPECT_GT(Heading(bike), 20.0f);
}

}  // namespace
}  // namespace km::test
