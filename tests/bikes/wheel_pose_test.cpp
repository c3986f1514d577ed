// The visible wheels roll about their own axle and nothing else: after bends, slides and a hand
// brake the axle still lies along the bike's right axis, and the roll follows the distance ridden.
#include "tests/bikes/BikeFixture.h"

#include "bikes/BikeMotion.h"

namespace km::test {
namespace {

class WheelPose : public BikeWorld {};

// The wheels lean with the body mesh, as a bike does: the axle must stay along its right axis.
float AxleMisalignment(Node* bike, Node* wheel) {
  return Angle(wheel->Rotation() * kRight, bike->Get<ArcadeBikeController>()->BodyMesh->Rotation() * kRight);
}

TEST_F(WheelPose, WheelsKeepTheirAxleAlongTheBikeThroughBendsAndSlides) {
  Road();
  Node* bike = Player();
  auto& c = Controller(bike);
  struct Leg {
    float steer, throttle, brake;
    double seconds;
  };
  // Straight, a hard right, a hand-brake slide to the left, then reversing.
  const Leg legs[] = {{0, 1, 0, 1.5}, {1, 1, 0, 1.5}, {-1, 1, 1, 1.0}, {0, -1, 0, 1.0}};
  float worst = 0;
  for (const Leg& leg : legs) {
    Steer(leg.steer);
    Throttle(leg.throttle);
    HandBrake(leg.brake);
    for (int i = 0; i < static_cast<int>(leg.seconds / kStep); ++i) {
      Step();
      for (auto& w : c.Wheels) worst = std::max(worst, AxleMisalignment(bike, w.Get()));
    }
  }
  EXPECT_LT(worst, 0.5f) << "a wheel's axle swung off the bike's right axis";
  EXPECT_GT(Speed(bike), 0.5f);
}

TEST_F(WheelPose, TheWheelRollsByTheDistanceRidden) {
  Road();
  Node* bike = Player();
  auto& c = Controller(bike);
  Throttle(1);
  // At cruising speed: while the drive still pushes hard the sphere slips a little on the road
  // and spins slower than it travels.
  Simulate(3.0);
  // Sum the roll over a second of straight riding and compare it with the distance covered.
  Node* front = c.Wheels[0].Get();
  auto roll = [&] {
    vec3 up = front->LocalRotation() * kUp;
    return std::atan2(up.z, up.y);
  };
  float turned = 0, prev = roll();
  vec3 start = Body(bike).GetNode().Position();
  for (int i = 0; i < 50; ++i) {
    Step();
    float now = roll();
    float d = now - prev;
    if (d > kPi) d -= 2 * kPi;
    if (d < -kPi) d += 2 * kPi;
    turned += d;
    prev = now;
  }
  float distance = glm::distance(Body(bike).GetNode().Position(), start);
  ASSERT_GT(distance, 5.0f);
  EXPECT_NEAR(turned * BikeMotion::kWheelRadius, distance, distance * 0.1f) << "rolled " << turned << " rad";
}

}  // namespace
}  // namespace km::test
