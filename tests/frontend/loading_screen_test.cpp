// The loading scene: minimum time on screen, the race it opens, dots and tips over time.
#include <gtest/gtest.h>

#include "frontend/LoadingScreen.h"
#include "platform/core/Scenes.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

class Loading : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Scenes::Register("Loading", &BuildLoadingScene);
    for (const char* name : {"GamePlay1", "GamePlay3"}) Scenes::Register(name, [](World& w) { w.CreateNode("Race"); });
    Scenes::Register("Start", [](World& w) { w.CreateNode("Start"); });
    ASSERT_TRUE(world->LoadSceneNow("Start"));
  }
  LoadingScreen* Screen() const {
    Node* n = world->FindNode("LoadingScreen");
    return n ? n->Get<LoadingScreen>() : nullptr;
  }
  // Frames until the race scene replaces the loading scene; returns how many.
  int FramesUntilLeft(double dt) {
    int frames = 0;
    while (world->ActiveSceneName() == "Loading" && frames < 1000) {
      Frame(dt);
      ++frames;
    }
    return frames;
  }
};

TEST_F(Loading, OpensTheTargetAfterTheMinimumTimeAndTwoFrames) {
  const struct { double dt; const char* target; const char* opens; int minFrames; } cases[] = {
      {1.0 / 60.0, "GamePlay3", "GamePlay3", 30},  // 0.5 s of real time at 60 frames a second
      {1.0, "GamePlay3", "GamePlay3", 2},          // slow frames: still two waits
      {1.0 / 60.0, "", "GamePlay1", 30},           // no target opens track 1
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.dt << " '" << c.target << "'");
    LoadingScreen::LoadRace(c.target);
    EXPECT_EQ(LoadingScreen::Target, c.target);
    Frame(c.dt);  // the requested load happens at the end of this frame
    ASSERT_EQ(world->ActiveSceneName(), "Loading");
    int frames = FramesUntilLeft(c.dt);
    EXPECT_GE(frames, c.minFrames);
    EXPECT_LE(frames, c.minFrames + 3);
    EXPECT_EQ(world->ActiveSceneName(), c.opens);
  }
}

TEST_F(Loading, BarTitleDotsAndTipsMoveWithRealTime) {
  LoadingScreen::LoadRace("GamePlay3");
  Frame();
  LoadingScreen* screen = Screen();
  ASSERT_NE(screen, nullptr);
  screen->minDisplay = 100.0f;
  Frame();  // the screen starts: a random tip, the bar at 0.15
  int first = screen->TipIndex();
  EXPECT_EQ(screen->TipId(), LoadingScreen::Tips[first].first);
  EXPECT_EQ(screen->TipEn(), LoadingScreen::Tips[first].second);
  EXPECT_FLOAT_EQ(screen->Bar(), 0.15f);
  EXPECT_EQ(screen->Title(), "G E T T I N G   R E A D Y");
  Frames(3);
  EXPECT_FLOAT_EQ(screen->Bar(), 1.0f);

  Simulate(0.45);
  EXPECT_EQ(screen->Title(), "G E T T I N G   R E A D Y .");
  Simulate(1.3);  // 1.75 s: four changes, back to no dots
  EXPECT_EQ(screen->Title(), "G E T T I N G   R E A D Y");
  Simulate(1.6);  // 3.35 s: the next tip in table order
  EXPECT_EQ(screen->TipIndex(), (first + 1) % LoadingScreen::TipCount);
  float spin = screen->Spin();
  Simulate(1.0);
  EXPECT_NEAR(screen->Spin() - spin, 540.0f, 0.5f);  // one and a half turns a second
}

TEST_F(Loading, TipsWrapBothWaysAndTextIsSpaced) {
  LoadingScreen::LoadRace("GamePlay3");
  Frame();
  LoadingScreen* screen = Screen();
  screen->ShowTip(6);
  EXPECT_EQ(screen->TipIndex(), 0);
  screen->ShowTip(-1);
  EXPECT_EQ(screen->TipIndex(), 5);
  EXPECT_EQ(LoadingScreen::Track("TIPS"), "T I P S");
  EXPECT_EQ(LoadingScreen::Track("\xE2\x80\x94" "a"), "\xE2\x80\x94" " a");  // a character is not split
  EXPECT_EQ(LoadingScreen::Track(""), "");
  screen->SetBar(3.0f);
  EXPECT_FLOAT_EQ(screen->Bar(), 1.0f);
}

TEST_F(Loading, GeneratedPictures) {
  auto wheel = LoadingScreen::WheelSprite()->texture;
  ASSERT_EQ(wheel->Width(), 256);
  auto at = [&](float r, float degrees) {
    float a = degrees * kDeg2Rad;
    return wheel->GetPixel(static_cast<int>(std::lround(127.5f + r * 127.5f * std::cos(a))),
                           static_cast<int>(std::lround(127.5f + r * 127.5f * std::sin(a))));
  };
  const struct { float r, degrees; vec4 colour; } cases[] = {
      {0.0f, 0, LoadingScreen::Accent},                 // centre cap
      {0.11f, 0, vec4(0.50f, 0.53f, 0.58f, 1)},         // hub
      {0.4f, 90, LoadingScreen::RimSilver},             // on a spoke's centre line (nearest pixel)
      {0.4f, 0, vec4(0)},                               // between spokes: see-through
      {0.69f, 45, LoadingScreen::RimSilver},            // rim
      {0.76f, 200, LoadingScreen::Accent},              // rim stripe
      {0.9f, 300, LoadingScreen::TireDark},             // tyre
  };
  for (auto c : cases) {
    vec4 got = at(c.r, c.degrees);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.colour[k], 0.02f) << c.r << " at " << c.degrees;
  }
  EXPECT_EQ(wheel->GetPixel(0, 0).a, 0.0f);  // beyond the soft outer edge

  auto gradient = LoadingScreen::VerticalGradient(vec4(1, 0, 0, 1), vec4(0, 0, 1, 1))->texture;
  EXPECT_EQ(gradient->Height(), 64);
  EXPECT_EQ(gradient->GetPixel(0, 0), vec4(0, 0, 1, 1));   // row 0 is the bottom
  EXPECT_EQ(gradient->GetPixel(0, 63), vec4(1, 0, 0, 1));
  auto glow = LoadingScreen::RadialGlow(vec4(1, 0, 0, 0.3f))->texture;
  EXPECT_NEAR(glow->GetPixel(64, 64).a, 0.3f, 0.01f);
  EXPECT_EQ(glow->GetPixel(0, 0).a, 0.0f);
}

TEST_F(Loading, ScreenLayoutAndTheSpinningWheel) {
  LoadingScreen::LoadRace("GamePlay3");
  Frame();
  Frame();
  Node* canvas = world->FindNode("LoadingCanvas");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->Get<UiCanvas>()->sortOrder, 0);
  EXPECT_EQ(world->FindNode("Character"), nullptr);  // no "character" picture in the test assets
  UiRect* wheel = world->FindNode("Wheel")->Get<UiRect>();
  EXPECT_EQ(wheel->Size(), vec2(260, 260));
  EXPECT_GT(Screen()->Spin(), 0.0f);
  EXPECT_NEAR(DeltaAngle(wheel->Rotation(), -Screen()->Spin()), 0.0f, 0.01f);  // clockwise
  for (UiGraphic* g : world->FindAll<UiGraphic>()) EXPECT_FALSE(g->touchTarget) << g->GetNode().Name();
  EXPECT_EQ(world->FindNode("BarFill")->Get<UiRect>()->Size().x, 620.0f * Screen()->Bar());
}

}  // namespace
}  // namespace km::test
