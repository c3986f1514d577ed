// Rides a rider would notice: the bike reaches speed, corners upright and lands a jump.
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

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
  EXPECT_GE(top, 0.9f * c.MaxSpeed);
  EXPECT_LT(Tilt(bike), 5.0f);
}

}  // namespace
}  // namespace km::test
