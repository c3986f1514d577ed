// The direction guide's judgement: bends ahead, their arrow, and the wrong-way warning.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/Texture.h"
#include "race/RaceDirectionGuide.h"

namespace {
using km::vec3;
using km::vec4;
constexpr float kDt = 1.0f / 60.0f;

// A clockwise square seen from above: every corner is a 90° right-hand bend.
std::vector<vec3> Square(float side) { return {{0, 0, 0}, {0, 0, side}, {side, 0, side}, {side, 0, 0}}; }

void ExpectColor(const vec4& got, const vec4& want) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << "channel " << i;
}

TEST(GuideBends, WindowedAngleSignAndSize) {
  struct Case { const char* name; std::vector<vec3> route; int at; float angle; };
  const Case cases[] = {
      {"right corner", Square(200), 1, 90},
      {"left corner", {{0, 0, 0}, {0, 0, 200}, {-200, 0, 200}, {-200, 0, 0}}, 1, -90},
      // A hairpin drawn with close points: the window reaches past the near ones.
      {"left hairpin", {{0, 0, 0}, {0, 0, 100}, {0, 0, 190}, {-5, 0, 200}, {-100 * std::sin(2.0944f), 0, 200 + 100 * std::cos(2.0944f)}}, 2, -120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(RaceDirectionGuide::WindowedTurnAngle(c.route, c.at, 22), c.angle, 8.0f);
  }
  // Two points on top of each other have no direction.
  EXPECT_EQ(RaceDirectionGuide::WindowedTurnAngle({{0, 0, 0}, {0, 0, 0.01f}, {0, 0, 0.02f}}, 1, 0.001f), 0.0f);
}

TEST(GuideBends, ArrowGrowsAndBrightensTowardsTheBend) {
  RaceDirectionGuide guide;
  auto route = Square(200);
  // 70 units before the corner: halfway through the look-ahead.
  guide.ResetMotion({0, 0, 130});
  auto half = guide.Step(route, 1, {0, 0, 130}, kDt, 0);
  EXPECT_TRUE(half.arrowOn);
  EXPECT_FALSE(half.textOn);
  EXPECT_EQ(half.arrowRotation, 0.0f);  // right-hand: the chevron points right
  EXPECT_NEAR(half.arrowScale, 0.725f, 1e-4f);
  EXPECT_NEAR(half.arrowColor.a, 0.725f, 1e-4f);
  auto at = guide.Step(route, 1, {0, 0, 200}, kDt, 0);
  EXPECT_NEAR(at.arrowScale, 0.9f, 1e-4f);
  EXPECT_NEAR(at.arrowColor.a, 1.0f, 1e-4f);
  // Beyond the look-ahead nothing shows.
  RaceDirectionGuide far;
  far.ResetMotion({0, 0, 10});
  EXPECT_FALSE(far.Step(route, 1, {0, 0, 10}, kDt, 0).arrowOn);
}

TEST(GuideBends, ColourAndDirectionByBend) {
  struct Case { const char* name; float turn; bool shown; vec4 color; float rotation; };
  const Case cases[] = {
      {"15 degree kink", 15, false, {}, 0},
      {"45 degrees right", 45, true, {1, 0.92f, 0.2f, 1}, 0},
      {"45 degrees left", -45, true, {1, 0.92f, 0.2f, 1}, 180},
      {"120 degree left hairpin", -120, true, {1, 0.45f, 0.1f, 1}, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float rad = c.turn * km::kDeg2Rad;
    // Straight north for 300, the bend at (0,0,300), then 300 along the new heading, back to start.
    std::vector<vec3> route = {{0, 0, 0}, {0, 0, 150}, {0, 0, 300},
                               {300 * std::sin(rad), 0, 300 + 300 * std::cos(rad)}};
    RaceDirectionGuide guide;
    guide.ResetMotion({0, 0, 300});
    auto view = guide.Step(route, 2, {0, 0, 300}, kDt, 0);  // standing on the bend
    EXPECT_EQ(view.arrowOn, c.shown);
    if (!c.shown) continue;
    ExpectColor(view.arrowColor, c.color);
    EXPECT_EQ(view.arrowRotation, c.rotation);
  }
}

TEST(GuideBends, ArrowHoldsForOneSecondAfterTheBend) {
  RaceDirectionGuide guide;
  auto route = Square(400);
  guide.ResetMotion({0, 0, 400});
  ASSERT_TRUE(guide.Step(route, 1, {0, 0, 400}, kDt, 0).arrowOn);
  // Past the corner, the next one 390 away: out of sight.
  RaceDirectionGuide::View view;
  for (int f = 1; f <= 30; ++f) view = guide.Step(route, 2, {10, 0, 400}, kDt, 0);
  EXPECT_TRUE(view.arrowOn);
  EXPECT_NEAR(view.arrowScale, 0.9f, 1e-5f);
  ExpectColor(view.arrowColor, {1, 0.45f, 0.1f, 1});  // a 90° corner is sharp
  for (int f = 31; f <= 66; ++f) view = guide.Step(route, 2, {10, 0, 400}, kDt, 0);
  EXPECT_FALSE(view.arrowOn);
}

// Straight north for 300 to a bend at (0,0,300) turning by `turn` degrees, then 300 along the
// new heading, and back to the start.
std::vector<vec3> BendAt300(float turn) {
  float rad = turn * km::kDeg2Rad;
  return {{0, 0, 0}, {0, 0, 150}, {0, 0, 300}, {300 * std::sin(rad), 0, 300 + 300 * std::cos(rad)}};
}

TEST(GuideBends, ThresholdsCountFromTheirOwnValue) {
  // A bend whose angle is exactly the threshold is a bend, and exactly the sharp threshold is sharp:
  // the thresholds are set to the measured angle itself so no rounding decides the case.
  auto route = BendAt300(40);
  float angle = RaceDirectionGuide::WindowedTurnAngle(route, 2, 22);
  struct Case { const char* name; float turnThreshold; float sharpThreshold; bool shown; vec4 color; };
  const Case cases[] = {
      {"at the bend threshold", angle, 70, true, {1, 0.92f, 0.2f, 1}},
      {"just under the bend threshold", std::nextafter(angle, 1000.0f), 70, false, {}},
      {"at the sharp threshold", 20, angle, true, {1, 0.45f, 0.1f, 1}},
      {"just under the sharp threshold", 20, std::nextafter(angle, 1000.0f), true, {1, 0.92f, 0.2f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceDirectionGuide guide;
    guide.turnThreshold = c.turnThreshold;
    guide.sharpThreshold = c.sharpThreshold;
    guide.ResetMotion({0, 0, 300});
    auto view = guide.Step(route, 2, {0, 0, 300}, kDt, 0);
    EXPECT_EQ(view.arrowOn, c.shown);
    if (c.shown) ExpectColor(view.arrowColor, c.color);
  }
}

// Rides from `from` in `direction` at `speed` for `seconds`, heading for route[1] of a 400 square.
RaceDirectionGuide::View Ride(RaceDirectionGuide& guide, vec3& p, vec3 velocity, float seconds, float& clock) {
  RaceDirectionGuide::View view;
  int frames = static_cast<int>(std::lround(seconds / kDt));
  for (int f = 0; f < frames; ++f) {
    p += velocity * kDt;
    clock += kDt;
    view = guide.Step(Square(400), 1, p, kDt, clock);
  }
  return view;
}

TEST(GuideWrongWay, NeedsPointEightSecondsAndPulses) {
  RaceDirectionGuide guide;
  vec3 p{0, 0, 200};
  float clock = 0;
  guide.ResetMotion(p);
  auto view = Ride(guide, p, {0, 0, -10}, 0.5f, clock);
  EXPECT_FALSE(view.textOn);
  view = Ride(guide, p, {0, 0, -10}, 0.35f, clock);
  ASSERT_TRUE(view.textOn);
  EXPECT_TRUE(view.vignetteOn);
  EXPECT_TRUE(view.arrowOn);
  EXPECT_EQ(view.arrowRotation, -90.0f);
  ExpectColor(view.arrowColor, {1, 0.2f, 0.2f, 1});
  float pulse = std::sin(8 * clock) * 0.5f + 0.5f;
  ExpectColor(view.textColor, {1, 0.15f, 0.15f, pulse});
  ExpectColor(view.vignetteColor, {1, 1, 1, 0.55f + 0.45f * pulse});
  // The timer is capped: after long wrong riding the warning clears within a quarter second.
  Ride(guide, p, {0, 0, -10}, 3.0f, clock);
  EXPECT_NEAR(guide.WrongTimer(), 1.3f, 1e-4f);
  EXPECT_TRUE(Ride(guide, p, {0, 0, 0}, 0.2f, clock).textOn);
  EXPECT_FALSE(Ride(guide, p, {0, 0, 0}, 0.06f, clock).textOn);
}

TEST(GuideWrongWay, NeverRaisedWhenExcused) {
  struct Case { const char* name; vec3 start; vec3 velocity; };
  const Case cases[] = {
      {"too slow", {0, 0, 200}, {0, 0, -2.9f}},
      {"sharp corner within 60 ahead", {0, 0, 360}, {0, 0, -10}},
      {"riding towards the waypoint", {0, 0, 200}, {0, 0, 10}},
      {"standing still", {0, 0, 200}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceDirectionGuide guide;
    vec3 p = c.start;
    float clock = 0;
    guide.ResetMotion(p);
    EXPECT_FALSE(Ride(guide, p, c.velocity, 2.0f, clock).textOn);
    EXPECT_EQ(guide.WrongTimer(), 0.0f);
  }
  // The corner case is excused only by the corner: without it the same ride is wrong.
  RaceDirectionGuide guide;
  guide.sharpSuppressDist = 0;
  vec3 p{0, 0, 360};
  float clock = 0;
  guide.ResetMotion(p);
  EXPECT_TRUE(Ride(guide, p, {0, 0, -10}, 2.0f, clock).textOn);
}

TEST(GuideWrongWay, OnlyASharpBendExcusesRidingBack) {
  // A gentle bend 40 units ahead excuses nothing: riding away from it is still the wrong way.
  auto route = BendAt300(35);
  ASSERT_LT(std::abs(RaceDirectionGuide::WindowedTurnAngle(route, 2, 22)), 70.0f);
  RaceDirectionGuide guide;
  vec3 p{0, 0, 260};
  guide.ResetMotion(p);
  RaceDirectionGuide::View view;
  for (int f = 0; f < 120; ++f) {
    p.z -= 10 * kDt;
    view = guide.Step(route, 2, p, kDt, f * kDt);
  }
  EXPECT_TRUE(view.textOn);
}

TEST(GuideWrongWay, FirstFrameOnANewWaypointNeverCounts) {
  RaceDirectionGuide guide;
  auto route = Square(400);
  vec3 p{0, 0, 200};
  guide.ResetMotion(p);
  // Each frame aims at a different waypoint while riding away: the approach rate never exists.
  for (int f = 0; f < 120; ++f) {
    p.z -= 10 * kDt;
    guide.Step(route, f % 2 == 0 ? 1 : 2, p, kDt, 0);
  }
  EXPECT_EQ(guide.WrongTimer(), 0.0f);
}

TEST(GuideTextures, ChevronAndEdgeGlow) {
  auto arrow = RaceDirectionGuide::MakeArrowTexture();
  ASSERT_EQ(arrow->Width(), 256);
  EXPECT_EQ(arrow->GetPixel(204, 128), vec4(1, 1, 1, 1));   // the tip, pointing right
  EXPECT_EQ(arrow->GetPixel(138, 82), vec4(1, 1, 1, 1));    // the lower arm
  EXPECT_EQ(arrow->GetPixel(138, 174), vec4(1, 1, 1, 1));   // the upper arm
  EXPECT_EQ(arrow->GetPixel(128, 128).a, 0.0f);             // hollow inside the V
  EXPECT_EQ(arrow->GetPixel(240, 128).a, 0.0f);             // beyond the tip
  EXPECT_EQ(arrow->wrap, km::TextureWrap::Clamp);
  EXPECT_FALSE(arrow->HasMipmaps());

  auto glow = RaceDirectionGuide::MakeVignetteTexture();
  ASSERT_EQ(glow->Width(), 128);
  EXPECT_EQ(glow->GetPixel(0, 64), vec4(1, 0, 0, 1));
  EXPECT_EQ(glow->GetPixel(127, 127), vec4(1, 0, 0, 1));
  EXPECT_EQ(glow->GetPixel(64, 64).a, 0.0f);
  EXPECT_EQ(glow->GetPixel(28, 64).a, 0.0f);  // 22% in, the glow has faded out
  // Halfway into the band: a quarter alpha (the fall-off is squared).
  EXPECT_NEAR(glow->GetPixel(14, 64).a, 0.25f, 0.01f);
}

}  // namespace
