// Speed lines: made for race scenes only and once, their level from the throttle and the
// player's speed, the pulse and fade that follow it, and the streak picture made the same way
// every time.
#include <algorithm>
#include <gtest/gtest.h>

#include "bikes/MobileInput.h"
#include "fx/SpeedLinesFX.h"
#include "platform/core/Scenes.h"
#include "platform/input/Input.h"
#include "platform/render/Texture.h"
#include "race/RaceParticipant.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

class SpeedLines : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Input::SetAxisSmoothing(false);
    for (const char* name : {"GamePlay98", "Garage98"}) Scenes::Register(name, [](World&) {});
    Scenes::Register("GamePlay97", [](World& w) { w.CreateNode("Own")->Add<SpeedLinesFX>(); });
  }
  void TearDown() override {
    Input::ClearScripted();
    Input::SetAxisSmoothing(true);
    HeadlessWorld::TearDown();
  }
  SpeedLinesFX* Overlay(Node** player, bool flagged = true) {
    *player = world->CreateNode("Bike");
    (*player)->Add<RaceParticipant>()->isPlayer = flagged;
    return world->CreateNode("Lines")->Add<SpeedLinesFX>();
  }
  // Frames with the player moving at `speed` units a second along +z and the throttle at `throttle`.
  void Ride(Node* player, float speed, float throttle, float seconds) {
    Input::SetScriptedAxis("Vertical", throttle);
    for (int f = 0, n = static_cast<int>(std::lround(seconds * 60)); f < n; ++f) {
      player->Translate({0, 0, speed / 60});
      Frame();
    }
  }
  float Alpha(SpeedLinesFX* fx) { return fx->Image()->colour.a; }
  float Scale(SpeedLinesFX* fx) { return fx->Rect()->Scale().x; }
};

TEST_F(SpeedLines, TheHookAddsOneToRaceScenesOnly) {
  SpeedLinesFX::AutoBootstrap();
  SpeedLinesFX::AutoBootstrap();  // a second call must not hear loads twice
  ASSERT_TRUE(world->LoadSceneNow("Garage98"));
  EXPECT_EQ(world->FindFirst<SpeedLinesFX>(true), nullptr);
  ASSERT_TRUE(world->LoadSceneNow("GamePlay98"));
  EXPECT_EQ(world->FindAll<SpeedLinesFX>(true).size(), 1u);
  EXPECT_NE(world->FindNode("SpeedLinesFX (auto)"), nullptr);
  ASSERT_TRUE(world->LoadSceneNow("GamePlay97"));  // it brings its own
  EXPECT_EQ(world->FindAll<SpeedLinesFX>(true).size(), 1u);
  EXPECT_EQ(world->FindNode("SpeedLinesFX (auto)"), nullptr);
}

TEST_F(SpeedLines, FullEffectPulsesBetweenOneAnd114AtMaxAlpha) {
  Node* player;
  SpeedLinesFX* fx = Overlay(&player);
  Frame();
  EXPECT_EQ(Alpha(fx), 0.0f);
  EXPECT_EQ(Scale(fx), 3.0f);
  Ride(player, 20, 1, 1.0f);
  EXPECT_EQ(fx->Reach(), 1.0f);
  float lo = 9, hi = 0;
  for (int f = 0; f < 90; ++f) {
    Ride(player, 20, 1, 1 / 60.0f);
    lo = std::min(lo, Scale(fx)), hi = std::max(hi, Scale(fx));
    EXPECT_NEAR(Alpha(fx), 0.06f, 1e-6f);
  }
  EXPECT_NEAR(lo, 1.0f, 0.01f);
  EXPECT_NEAR(hi, 1.14f, 0.01f);
  // Throttle off at full speed: gone within 1 / 2.6 s, back at the resting scale.
  Ride(player, 20, 0, 1 / 2.6f + 0.02f);
  EXPECT_EQ(fx->Reach(), 0.0f);
  EXPECT_EQ(Alpha(fx), 0.0f);
  EXPECT_EQ(Scale(fx), 3.0f);
}

TEST_F(SpeedLines, TheLevelIsTheLesserOfThrottleAndSpeed) {
  struct Case { const char* name; float speed, throttle, reach; bool flagged; };
  const Case cases[] = {
      {"standing still, throttle open", 0, 1, 0, true},
      {"below moveMinSpeed", 1.5f, 1, 0, true},
      {"halfway to full speed", 8, 1, 0.5f, true},
      {"fast, half throttle", 30, 0.5f, 0.5f, true},
      {"braking", 30, -1, 0, true},
      {"no player flagged: throttle alone", 0, 0.7f, 0.7f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world = std::make_unique<World>();
    Node* player;
    SpeedLinesFX* fx = Overlay(&player, c.flagged);
    Ride(player, c.speed, c.throttle, 2);
    EXPECT_NEAR(fx->Reach(), c.reach, 1e-3f);
    const float f = Clamp01(c.reach / 0.15f);
    EXPECT_NEAR(Alpha(fx), f * f * (3 - 2 * f) * 0.06f, 1e-4f);
  }
}

TEST_F(SpeedLines, TheStreakPictureIsTheSameEveryTimeWithAClearMiddle) {
  auto a = SpeedLinesFX::BuildSprite(), b = SpeedLinesFX::BuildSprite();
  ASSERT_EQ(a->texture->Width(), 512);
  EXPECT_EQ(a->texture->Rgba8(), b->texture->Rgba8());
  EXPECT_EQ(a->texture->GetPixel(256, 256).a, 0.0f);
  int streaked = 0;
  for (int i = 0; i < 512; i += 4) streaked += a->texture->GetPixel(i, 8).a > 0.1f;
  EXPECT_GT(streaked, 10);  // the edges carry streaks
  for (int n : {0, 1, 77, -5, 1 << 30}) {
    EXPECT_GE(SpeedLinesFX::Hash(n), 0.0f);
    EXPECT_LT(SpeedLinesFX::Hash(n), 1.0f);
  }
  EXPECT_NE(SpeedLinesFX::Hash(1), SpeedLinesFX::Hash(2));
}

// The overlay covers the whole screen, its streaks a sixth of it: it is drawn over their
// wedges alone, and every texel that shows (and what filtering spreads of it) lies inside one.
TEST_F(SpeedLines, TheStreaksAreDrawnOverWedgesHoldingEveryVisibleTexel) {
  auto sprite = SpeedLinesFX::BuildSprite();
  const auto& wedges = sprite->shownQuads;
  ASSERT_FALSE(wedges.empty());
  auto cross = [](vec2 a, vec2 b, vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  auto inside = [&](const std::array<vec2, 4>& q, vec2 p) {
    bool anyPositive = false, anyNegative = false;
    for (size_t i = 0; i < 4; ++i) {
      float c = cross(q[i], q[(i + 1) % 4], p);
      anyPositive |= c > 1e-7f;
      anyNegative |= c < -1e-7f;
    }
    return !(anyPositive && anyNegative);
  };
  float area = 0;
  for (const auto& q : wedges) {
    area += 0.5f * std::abs(cross(q[0], q[1], q[2]) + cross(q[0], q[2], q[3]));
    for (const vec2& corner : q) {
      EXPECT_GE(corner.x, -1e-5f);
      EXPECT_LE(corner.x, 1 + 1e-5f);
      EXPECT_GE(corner.y, -1e-5f);
      EXPECT_LE(corner.y, 1 + 1e-5f);
    }
  }
  EXPECT_LT(area, 0.35f) << "of the square";
  const auto& rgba = sprite->texture->Rgba8();
  int outside = 0, shown = 0;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      if (rgba[(static_cast<size_t>(y) * 512 + x) * 4 + 3] <= 1) continue;
      ++shown;
      for (vec2 d : {vec2(0), vec2(-0.5f), vec2(0.5f), vec2(-0.5f, 0.5f), vec2(0.5f, -0.5f)}) {
        vec2 p = (vec2(x, y) + vec2(0.5f) + d) / 512.0f;
        if (std::none_of(wedges.begin(), wedges.end(), [&](const auto& q) { return inside(q, p); })) {
          ++outside;
          break;
        }
      }
    }
  EXPECT_GT(shown, 10000);
  EXPECT_EQ(outside, 0) << "texels that show outside every wedge";
}

}  // namespace
}  // namespace km
