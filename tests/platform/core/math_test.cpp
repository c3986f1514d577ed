// The house conventions: left-handed, +z forward, positive yaw turns right, Euler order z-x-y.
#include <gtest/gtest.h>

#include "platform/core/Math.h"

namespace km {
namespace {

// Compares the math helpers with values worked out by hand, or with the same result built another
// way. ExpectVec checks each component on its own against an absolute tolerance, so a failure
// names the one that is off. Rotations are often judged by where they take a vector, since
// different angle triples can describe the same turn. Angles are in degrees.
void ExpectVec(const vec3& a, const vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(HouseMath, LookRotationGivesEulerAngles) {
  struct Case {
    vec3 direction;
    vec3 euler;
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 0, 0}},
      {{1, 0, 0}, {0, 90, 0}},     // looking along +x is yaw 90
      {{-1, 0, 0}, {0, 270, 0}},   // read back in 0..360, never -90
      {{0, 0, -1}, {0, 180, 0}},
      {{0, -1, 1}, {45, 0, 0}},    // looking down is a positive pitch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z);
    quat q = LookRotation(c.direction);
    ExpectVec(EulerAngles(q), c.euler, 1e-2f);
    // The input need not have unit length: (0, -1, 1) is about 1.41 long, so it is normalized
    // before the comparison.
    ExpectVec(q * kForward, glm::normalize(c.direction));
  }
}

TEST(HouseMath, EulerAppliesRollThenPitchThenYaw) {
  quat q = Euler(30, 60, 10);
  // Quaternion products apply from right to left: roll about forward, then pitch, then yaw.
  quat manual = AngleAxis(60, kUp) * AngleAxis(30, kRight) * AngleAxis(10, kForward);
  ExpectVec(q * vec3(0.3f, 0.5f, 0.7f), manual * vec3(0.3f, 0.5f, 0.7f));
  const vec3 samples[] = {{30, 60, 10}, {350, 200, 5}, {10, 359, 300}, {80, 45, 45}};
  for (const vec3& e : samples) {
    SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
    vec3 back = EulerAngles(Euler(e));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    // Compares the effect on a vector, because the angles read back may differ from those put in
    // and still mean the same rotation.
    ExpectVec(Euler(back) * vec3(1, 2, 3), Euler(e) * vec3(1, 2, 3), 1e-3f);
  }
  // Negative angles come back with 360 added: -30 as 330, -10 as 350, -1 as 359.
  ExpectVec(EulerAngles(Euler(-30, -10, -1)), {330, 350, 359}, 1e-2f);
}

TEST(HouseMath, RightHandBendHasPositiveSignedAngle) {
  EXPECT_NEAR(SignedAngle(kForward, kRight, kUp), 90.0f, 1e-4f);
  EXPECT_NEAR(SignedAngle(kForward, -kRight, kUp), -90.0f, 1e-4f);
  EXPECT_NEAR(SignedAngle(kForward, glm::normalize(vec3(1, 0, 1)), kUp), 45.0f, 1e-3f);
  ExpectVec(AngleAxis(90, kUp) * kForward, kRight);  // positive yaw turns clockwise seen from above
}

TEST(HouseMath, RotationHelpers) {
  quat ft = FromToRotation(kUp, kRight);
  ExpectVec(ft * kUp, kRight);
  ExpectVec(FromToRotation(kUp, -kUp) * kUp, -kUp);  // opposite directions still find a turn
  quat a = kIdentity, b = AngleAxis(90, kUp);
  EXPECT_NEAR(Angle(Slerp(a, b, 0.5f), a), 45.0f, 1e-3f);
  EXPECT_NEAR(Angle(Slerp(a, b, 2.0f), b), 0.0f, 1e-3f);  // t is clamped
  // The last argument is the largest step. 30 of the 90 degrees are covered here, while 300 below
  // stops at the target.
  EXPECT_NEAR(Angle(RotateTowards(a, b, 30), a), 30.0f, 1e-3f);
  EXPECT_NEAR(Angle(RotateTowards(a, b, 300), b), 0.0f, 1e-3f);
}

TEST(HouseMath, ScalarHelpers) {
  EXPECT_EQ(Clamp01(-2.0f), 0.0f);
  EXPECT_EQ(Clamp01(0.25f), 0.25f);
  EXPECT_EQ(Clamp01(7.0f), 1.0f);
  EXPECT_FLOAT_EQ(MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
  EXPECT_FLOAT_EQ(MoveTowards(9.0f, 10.0f, 3.0f), 10.0f);
  ExpectVec(MoveTowards(vec3(0), vec3(0, 0, 10), 4), {0, 0, 4});
  EXPECT_FLOAT_EQ(Smooth01(0, 1, 0.5f), 0.5f);
  // t = 0.5 / 2 = 0.25, and t² (3 - 2t) = 0.0625 × 2.5 = 0.15625; the 0.5 in the brackets is 2t.
  EXPECT_FLOAT_EQ(Smooth01(0, 2, 0.5f), 0.25f * 0.25f * (3 - 0.5f));
  EXPECT_FLOAT_EQ(Smooth01(0.985f, 1.0f, 2.0f), 1.0f);
  // The shorter way round crosses zero: +20, not -340.
  EXPECT_FLOAT_EQ(DeltaAngle(350, 10), 20.0f);
  // Halves go to the even neighbour, so 0.5 falls to 0 while 1.5 rises to 2.
  EXPECT_EQ(RoundHalfEven(0.5f), 0);
  EXPECT_EQ(RoundHalfEven(1.5f), 2);
}

TEST(HouseMath, CatmullRomPassesThroughItsInnerPoints) {
  vec3 p0(0, 0, 0), p1(1, 0, 0), p2(2, 1, 0), p3(3, 1, 5);
  ExpectVec(CatmullRom(p0, p1, p2, p3, 0), p1);
  ExpectVec(CatmullRom(p0, p1, p2, p3, 1), p2);
  // Mid-point by the formula: 0.5 (2 P1 + (P2 - P0) t + (2 P0 - 5 P1 + 4 P2 - P3) t² + (-P0 + 3 P1 - 3 P2 + P3) t³)
  float t = 0.5f;
  auto f = [t](float a, float b, float c, float d) {
    return 0.5f * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (-a + 3 * b - 3 * c + d) * t * t * t);
  };
  // Each call takes one coordinate of the four points, which gives (1.5, 0.5, -0.3125).
  ExpectVec(CatmullRom(p0, p1, p2, p3, t), {f(0, 1, 2, 3), f(0, 0, 1, 1), f(0, 0, 0, 5)});
}

}  // namespace
}  // namespace km
