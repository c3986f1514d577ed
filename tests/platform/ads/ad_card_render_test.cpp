// The house ads as the player sees them: the game's own posters, drawn as a card over the
// scene on the offscreen renderer.
#include <gtest/gtest.h>

#include "content/ads/HouseAds.h"
#include "platform/ads/AdCreative.h"
#include "platform/ads/AdCard.h"
#include "platform/ads/AdService.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"
#include "tests/platform/render/RenderFixture.h"

namespace km::test {
namespace {

TEST(HouseAds, PostersOfTheGamesTracksAndMotorsPassTheCreativeChecks) {
  SetLogEcho(false);
  for (ads::AdFormat format : {ads::AdFormat::Interstitial, ads::AdFormat::Rewarded}) {
    auto made = content::MakeHouseAds(format);
    ASSERT_GE(made.size(), 2u);
    for (ads::AdCreative& c : made) {
      SCOPED_TRACE(c.id);
      // A painted picture, not a flat fill: its pixels spread over a wide range.
      float lo = 1, hi = 0;
      std::shared_ptr<Texture> picture = c.Picture();
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->Width(), c.PictureWidth());
      EXPECT_EQ(picture->Height(), c.PictureHeight());
      for (int y = 0; y < picture->Height(); y += 17)
        for (int x = 0; x < picture->Width(); x += 13) {
          vec4 p = picture->GetPixel(x, y);
          float v = (p.r + p.g + p.b) / 3;
          lo = std::min(lo, v), hi = std::max(hi, v);
        }
      EXPECT_GT(hi - lo, 0.4f);
      EXPECT_TRUE(ads::CheckCreative(std::move(c)).creative);
    }
  }
  auto tracks = content::MakeHouseAds(ads::AdFormat::Interstitial);
  EXPECT_EQ(tracks.front().title, "Track 1: Old Town Loop");
}

// A run shows few posters: each is painted when an advert first wants it, once, whichever copy
// of the creative asks, and a worker paints the very poster the main thread would.
TEST(HouseAds, APosterIsPaintedOnceWhenFirstWantedAndTheSameOnAWorker) {
  SetLogEcho(false);
  auto made = content::MakeHouseAds(ads::AdFormat::Interstitial);
  ASSERT_GE(made.size(), 2u);
  for (const ads::AdCreative& c : made) {
    ASSERT_TRUE(c.later) << c.id;
    EXPECT_FALSE(c.later->Painted()) << c.id << " was painted before anything wanted it";
  }
  ads::AdCreative copy = made[0];
  std::shared_ptr<Texture> first = copy.Picture();
  ASSERT_TRUE(first);
  EXPECT_TRUE(made[0].later->Painted());
  EXPECT_FALSE(made[1].later->Painted());
  EXPECT_EQ(made[0].Picture(), first) << "a second copy painted the poster again";

  auto again = content::MakeHouseAds(ads::AdFormat::Interstitial);
  again[0].later->PaintSoon();
  again[0].later->PaintSoon();  // already under way: joins it
  std::shared_ptr<Texture> fromWorker = again[0].Picture();
  ASSERT_TRUE(fromWorker);
  EXPECT_NE(fromWorker, first);
  EXPECT_EQ(fromWorker->Rgba8(), first->Rgba8());
}

class AdCardRender : public RenderTest {};

TEST_F(AdCardRender, TheCardCoversTheSceneUntilItCloses) {
  ads::AdService::SetHouseAds(&content::MakeHouseAds);
  UiCanvas* scene = UiCanvas::Create(nullptr, "Scene", 100);
  UiRect* fill = UiRect::Create(&scene->GetNode(), "Green");
  fill->Stretch();
  fill->GetNode().Add<UiImage>()->colour = vec4(0, 1, 0, 1);

  ads::AdService& sdk = W().System<ads::AdService>();
  ads::AdSettings settings;
  settings.closeAfter = 1;
  settings.autoClose = true;
  sdk.Configure(settings);
  sdk.Initialise();
  sdk.Interstitial().Load();
  Steps(60);
  ASSERT_TRUE(sdk.Interstitial().IsLoaded());
  sdk.Interstitial().Show();
  Frame();
  vec3 corner = Mean(4, 4);
  EXPECT_LT(corner.g, 0.15f) << "the scene shows through the backdrop";
  vec3 picture = Mean(kSize / 2, kSize / 2 + 20);
  EXPECT_FALSE(picture.g > 0.9f && picture.r < 0.1f) << "the card's picture is missing";

  Steps(70);  // past the countdown: the card closes by itself
  Frame();
  EXPECT_GT(Mean(4, 4).g, 0.9f);
  ads::AdService::SetHouseAds(nullptr);
}

}  // namespace
}  // namespace km::test
