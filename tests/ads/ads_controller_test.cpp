// The interstitial controller: one per run, surviving scene loads; found by the race manager.
#include <gtest/gtest.h>

#include "ads/AdsController.h"
#include "platform/core/Scenes.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

using Ads = HeadlessWorld;

TEST_F(Ads, TheFirstControllerSurvivesAndLaterDuplicatesRemoveThemselves) {
  Scenes::Register("WithAds", [](World& w) { w.CreateNode("Ads")->Add<AdsController>(); });
  ASSERT_TRUE(world->LoadSceneNow("WithAds"));
  Frame();
  AdsController* first = AdsController::instance();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(world->LoadSceneNow("WithAds"));  // the new scene brings a second controller
  Frame();
  EXPECT_EQ(AdsController::instance(), first);
  EXPECT_EQ(world->FindAll<AdsController>().size(), 1u);

  LogCapture log;
  first->GameOver();
  first->GameOver();
  EXPECT_EQ(first->GameOverRequests(), 2);
  EXPECT_LE(log.Count("[AdHub]"), 1);  // the missing ad network is said once per run, not per race
}

}  // namespace
}  // namespace km::test
