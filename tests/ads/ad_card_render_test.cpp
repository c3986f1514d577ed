// The house ads as the player sees them: the game's own posters, drawn as a card over the
// scene on the offscreen renderer.
#include <gtest/gtest.h>

#include "content/ads/HouseAds.h"
#include "platform/ads/AdCreative.h"
#include "platform/ads/AdCard.h"
#include "platform/ads/AdService.h"
#include "platform/ui/Ui.h"
#include "tests/render/RenderFixture.h"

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
      for (int y = 0; y < c.picture->Height(); y += 17)
        for (int x = 0; x < c.picture->Width(); x += 13) {
          vec4 p = c.picture->GetPixel(x, y);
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
