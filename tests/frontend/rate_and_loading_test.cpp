// The rate badge, the loading screen's way to a race that is missing, and the character picture.
#include <gtest/gtest.h>

#include <cmath>

#include "content/frontend/FrontendScenes.h"
#include "frontend/RateStarButton.h"
#include "platform/core/Resources.h"
#include "platform/render/Texture.h"
#include "tests/frontend/FrontendFixture.h"

namespace km::test {
namespace {

using RateBadge = FrontendWorld;

TEST_F(RateBadge, SitsTopRightPulsesAndOpensTheStorePage) {
  Screen::SetSize(1920, 1080);  // one reference pixel is one screen pixel
  OpenAnsweredGarage();
  RateStarButton* rate = world->FindFirst<RateStarButton>();
  ASSERT_NE(rate, nullptr);
  UiRect* badge = rate->Badge();
  EXPECT_EQ(badge->Size(), vec2(104, 104));
  // Unscaled, its top-right corner lies 56 pixels in from the screen's top-right corner.
  badge->SetScale(1);
  badge->SetRotation(0);
  UiBox box = badge->ScreenBox();
  EXPECT_NEAR(box.max.x, 1920 - 56, 0.01f);
  EXPECT_NEAR(box.max.y, 1080 - 56, 0.01f);
  EXPECT_EQ(badge->GetNode().FindChild("Star")->Get<UiText>()->fontSize, 57);

  // The pulse follows the game clock: at most 1.1, back to 1 at multiples of pi / 3.8.
  float peak = 0;
  for (int i = 0; i < 120; ++i) {
    Frame();
    peak = std::max(peak, badge->Scale().x);
    EXPECT_LE(badge->Scale().x, 1.1f + 1e-4f);
    EXPECT_LE(std::fabs(badge->Rotation() > 180 ? badge->Rotation() - 360 : badge->Rotation()), 4.0f + 1e-3f);
  }
  EXPECT_GT(peak, 1.09f);

  ASSERT_TRUE(Tap("StarButton"));
  EXPECT_EQ(Device::LastOpenedUrl(), "market://details?id=" + Device::PackageId());
  EXPECT_EQ(world->ActiveSceneName(), "Garage");  // nothing waits or leaves
}

TEST_F(RateBadge, ThePictureIsADarkDiscWithARedRimAndASoftEdge) {
  OpenAnsweredGarage();
  auto sprite = world->FindFirst<RateStarButton>()->CircleSprite();
  Texture& t = *sprite->texture;
  ASSERT_EQ(t.Width(), 128);
  const uint8_t* centre = &t.Rgba8()[(64 * 128 + 64) * 4];
  EXPECT_EQ(centre[3], 234);  // 0.92 × 255, truncated
  EXPECT_EQ(centre[0], static_cast<uint8_t>(0.09f * 255));
  vec4 rim = t.GetPixel(121, 64);  // r ≈ 0.91: the red band
  EXPECT_GT(rim.r, 0.8f);
  EXPECT_LT(rim.g, 0.2f);
  EXPECT_EQ(t.GetPixel(0, 0).a, 0.0f);
  EXPECT_EQ(world->FindFirst<RateStarButton>()->CircleSprite(), sprite);  // made once
}

class LoadingFlow : public FrontendWorld {};

TEST_F(LoadingFlow, AMissingRaceSendsThePlayerToTheGarageWithOneLine) {
  ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
  LogCapture log;
  LoadingScreen::LoadRace("GamePlay99");
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "Garage");
  EXPECT_EQ(log.Count("\"GamePlay99\" is not in this build"), 1);
  // A target set some other way is caught when the loading screen is done.
  LoadingScreen::Target = "GamePlay98";
  ASSERT_TRUE(world->LoadSceneNow("Loading"));
  EXPECT_TRUE(FramesUntilScene("Garage", 120));
  EXPECT_EQ(log.Count("\"GamePlay98\" is not in this build"), 1);
}

TEST_F(LoadingFlow, TheCharacterStandsOnTheTipPanel) {
  content::RegisterCharacterPicture();
  LoadingScreen::LoadRace("GamePlay1");
  Frame();
  ASSERT_EQ(world->ActiveSceneName(), "Loading");
  Node* figure = Find("Character");
  ASSERT_NE(figure, nullptr);
  UiImage* image = figure->Get<UiImage>();
  ASSERT_NE(image->sprite, nullptr);
  EXPECT_EQ(image->sprite->texture, Texture::FromResource("character"));
  EXPECT_FLOAT_EQ(figure->Get<UiRect>()->Size().y, 430.0f);
  EXPECT_FLOAT_EQ(figure->Get<UiRect>()->Size().x, 430.0f * 400 / 600);
  EXPECT_TRUE(image->preserveAspect);
}

TEST(CharacterPicture, AFigureOnAClearBackground) {
  auto t = content::DrawCharacterPicture(200, 300);
  ASSERT_EQ(t->Width(), 200);
  ASSERT_EQ(t->Height(), 300);
  int opaque = 0, red = 0, dark = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x) {
      vec4 c = t->GetPixel(x, y);
      if (c.a > 0.99f) ++opaque;
      if (c.a > 0.99f && c.r > 0.5f && c.g < 0.25f) ++red;
      if (c.a > 0.99f && c.r < 0.2f && c.g < 0.2f && c.b < 0.25f) ++dark;
    }
  EXPECT_EQ(t->GetPixel(0, 299).a, 0.0f);    // clear above the shoulders
  EXPECT_EQ(t->GetPixel(199, 299).a, 0.0f);
  EXPECT_EQ(t->GetPixel(100, 220).a, 1.0f);  // the helmet
  EXPECT_EQ(t->GetPixel(100, 60).a, 1.0f);   // the jacket
  EXPECT_GT(opaque, 200 * 300 / 3);          // a figure, not a speck...
  EXPECT_LT(opaque, 200 * 300 * 9 / 10);     // ...and not a filled card
  EXPECT_GT(red, opaque / 10);               // the red helmet and panels
  EXPECT_GT(dark, opaque / 10);              // the outline, visor and jacket
}

}  // namespace
}  // namespace km::test
