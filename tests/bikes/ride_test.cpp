// Rides a rider would notice: the bike reaches speed, corners upright and lands a jump.
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

// Rides a road step by step and keeps the worst or best value seen, so a brief tip or hop cannot
// hide behind a good final state. Each test lays the road, places the bike and holds full throttle
// before the bend or jump is judged.
class Ride : public BikeWorld {};

TEST_F(Ride, FullThrottleOnTheFlatReachesTopSpeedOnTheGround) {
  Road();
  Node* bike = Player();
  auto& c = Controller(bike);
  Throttle(1);
  bool everAirborne = false;
  float top = 0;
  for (int i = 0; i < 300; ++i) {
    Step();
    if (i > 5 && !c.grounded()) everAirborne = true;
    top = std::max(top, c.bikeVelocity.z);
  }
  EXPECT_FALSE(everAirborne);
  EXPECT_GE(top, 0.8f * c.MaxSpeed) << "six seconds of full throttle are most of the way to top speed";
  EXPECT_LT(Tilt(bike), 5.0f);
}

}  // namespace
}  // namespace km::test

namespace km::test {
namespace {

TEST_F(Ride, FullSteeringAtSpeedThroughANinetyDegreeBendStaysUpright) {
  Road();
  Node* bike = Player();
  auto& c = Controller(bike);
  Throttle(1);
  Simulate(3.0);
  ASSERT_GT(c.bikeVelocity.z, 25.0f);
  Steer(1);
  float worstTilt = 0;
  int steps = 0;
  while (Heading(bike) < 90.0f && steps < 400) {
    Step();
    ++steps;
    worstTilt = std::max(worstTilt, Tilt(bike));
    ASSERT_TRUE(c.grounded()) << "left the road at step " << steps;
  }
  // At speed full steering is a sweep, not a spin: the turn stays within what the tyres hold,
  // so the bike goes where it points.
  EXPECT_GT(steps, 175) << "a 90° bend at speed takes more than 3.5 s";
  EXPECT_LT(steps, 300) << "and less than 6 s";
  EXPECT_LT(worstTilt, 5.0f);
  EXPECT_LT(std::fabs(c.bikeVelocity.x), 3.0f) << "the tyres hold the bike on its line";
  Steer(0);
  Simulate(3.0);
  EXPECT_GT(c.bikeVelocity.z, 25.0f) << "and straightens up at full speed on the way out";
  EXPECT_LT(std::fabs(c.bikeVelocity.x), 2.0f);
}

TEST_F(Ride, LandsFromTheRampUprightAndDrivesOn) {
  Road();
  Ramp(40, 12, 14);
  Node* bike = Player();
  auto& c = Controller(bike);
  Throttle(1);
  int airSteps = 0;
  float worstTilt = 0;
  bool landed = false;
  for (int i = 0; i < 400 && !landed; ++i) {
    Step();
    worstTilt = std::max(worstTilt, Tilt(bike));
    if (!c.grounded()) ++airSteps;
    else if (airSteps > 20) landed = true;
  }
  ASSERT_TRUE(landed);
  EXPECT_GT(airSteps, 40) << "the ramp throws the bike well clear of the road";
  EXPECT_LT(worstTilt, 20.0f);
  Simulate(1.0);
  EXPECT_TRUE(c.grounded());
  EXPECT_LT(Tilt(bike), 2.0f);
  EXPECT_GT(c.bikeVelocity.z, 24.0f);
  EXPECT_NEAR(Heading(bike), 0.0f, 2.0f);
}

}  // namespace
}  // namespace km::test
