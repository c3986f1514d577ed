// The two ads controllers over the house network: one of each per run, the interstitial's
// request chains after a finish, the rewarded ad bought from the garage, and the retries.
#include <gtest/gtest.h>

#include "content/ads/HouseAds.h"

#include "ads/AdsController.h"
#include "ads/RewardAdsController.h"
#include "frontend/GarageManager.h"
#include "platform/core/Prefs.h"
#include "platform/core/Scenes.h"
#include "tests/ads/AdsFixture.h"

namespace km::test {
namespace {

// A controller outlives the scene that made it, so a test loads AdsBoth or AdsInterstitialOnly to
// bring controllers in, then AdsEmpty or AdsGarage to go elsewhere while they keep working.
class AdsControllers : public AdsWorld {
 protected:
  void SetUp() override {
    AdsWorld::SetUp();
    Scenes::Register("AdsBoth", [](World& w) {
      w.CreateNode("AdsController")->Add<AdsController>();
      w.CreateNode("RewardAdsController")->Add<RewardAdsController>();
    });
    Scenes::Register("AdsInterstitialOnly", [](World& w) { w.CreateNode("AdsController")->Add<AdsController>(); });
    Scenes::Register("AdsEmpty", [](World&) {});
    Scenes::Register("AdsGarage", [](World& w) { w.CreateNode("Garage")->Add<GarageManager>(); });
  }
  void Load(const std::string& scene) {
    ASSERT_TRUE(world->LoadSceneNow(scene));
    Frame();
  }
  int Shown(const LogCapture& log) { return log.Count("[AdHub] Interstitial ad opened"); }
};

TEST_F(AdsControllers, ADuplicateInALaterSceneRemovesItselfAndTheFirstKeepsWorking) {
  Load("AdsBoth");
  AdsController* ads = AdsController::instance();
  RewardAdsController* reward = RewardAdsController::instance();
  ASSERT_TRUE(ads && reward);
  Load("AdsBoth");
  Frame();
  EXPECT_EQ(AdsController::instance(), ads);
  EXPECT_EQ(RewardAdsController::instance(), reward);
  EXPECT_EQ(world->FindAll<AdsController>().size(), 1u);
  EXPECT_EQ(world->FindAll<RewardAdsController>().size(), 1u);
  // Each handler is on once: a duplicate never subscribed.
  EXPECT_EQ(Sdk().Interstitial().Loaded.Count(), 1u);
  EXPECT_EQ(Sdk().Rewarded().Earned.Count(), 1u);
  // Two, because the interstitial and the rewarded controller each listen to the same service; a
  // duplicate that subscribed would raise it.
  EXPECT_EQ(Sdk().InitialisedEvent.Count(), 2u);

  LogCapture log;
  // One second covers the initialisation (0.25 s) and the load after it (0.4 s), so the finish
  // below finds an ad ready and opens it within a frame.
  Simulate(1);
  ads->GameOver();
  Frame();
  EXPECT_EQ(Shown(log), 1);
  EXPECT_TRUE(Sdk().Interstitial().Showing());
}

TEST_F(AdsControllers, HandlersComeOffWhenDisabledAndAreNotPutBackOnReEnabling) {
  Load("AdsBoth");
  Frame();
  ads::AdUnit& interstitial = Sdk().Interstitial();
  ads::AdUnit& rewarded = Sdk().Rewarded();
  EXPECT_EQ(interstitial.Loaded.Count() + interstitial.LoadFailed.Count() + interstitial.Opened.Count() +
                interstitial.OpenFailed.Count() + interstitial.Closed.Count(), 5u);
  AdsController::instance()->SetEnabled(false);
  RewardAdsController::instance()->SetEnabled(false);
  // A count cannot be negative, so a sum of 0 means that none of the six events has a handler
  // left, on either unit.
  for (ads::AdUnit* unit : {&interstitial, &rewarded})
    EXPECT_EQ(unit->Loaded.Count() + unit->LoadFailed.Count() + unit->Opened.Count() + unit->OpenFailed.Count() +
                  unit->Closed.Count() + unit->Earned.Count(), 0u);
  EXPECT_EQ(Sdk().InitialisedEvent.Count(), 0u);
  AdsController::instance()->SetEnabled(true);
  // Read straight after the enabling, with no frame between, so handlers put back by the enabling
  // itself would show here.
  EXPECT_EQ(interstitial.Loaded.Count(), 0u);
}

TEST_F(AdsControllers, AFinishWithNoAdLoadedShowsOneOnceALoadSucceedsEvenInAnotherScene) {
  // Set before the scene loads, so that the controller's very first load already comes back with
  // no fill.
  settings.fillRate = 0;
  Reconfigure();
  Load("AdsInterstitialOnly");
  LogCapture log;
  Simulate(1);
  AdsController::instance()->GameOver();
  Simulate(20);
  EXPECT_EQ(Shown(log), 0);
  EXPECT_TRUE(log.Contains("[AdHub] Interstitial ad failed to load with error code: no fill (3)"));
  EXPECT_FALSE(log.ContainsWarning("[AdHub]")) << "the Part's lines are plain lines";

  settings.fillRate = 1;  // the network fills again a while later, while the player is elsewhere
  Reconfigure();
  Load("AdsEmpty");
  Simulate(40);
  // GameOver was called once, before the scene changed, so this ad answers that old request: it
  // has to stay pending through the failed loads and the scene load.
  EXPECT_EQ(Shown(log), 1);
  // autoClose is off in this test, so the card stays up until somebody closes it.
  EXPECT_TRUE(Sdk().Showing());
}

TEST_F(AdsControllers, TwoFinishesWithoutAnAdStartTwoChainsAndEachShowsAnAd) {
  settings.fillRate = 0;
  // Nobody presses the close button here, so the cards have to go by themselves for both closings
  // to be counted below.
  settings.autoClose = true;
  Reconfigure();
  Load("AdsInterstitialOnly");
  LogCapture log;
  Simulate(1);
  AdsController::instance()->GameOver();
  // With a fill rate of 0 no ad can have come by now, so the second finish arrives while the first
  // is still waiting for its own.
  Simulate(0.5);
  AdsController::instance()->GameOver();
  Simulate(5);
  settings.fillRate = 1;
  Reconfigure();
  Simulate(90);
  // One ad for each finish: requests merged into one chain would give 1, and a chain that went on
  // after its ad would give more.
  EXPECT_EQ(Shown(log), 2);
  EXPECT_EQ(log.Count("[AdHub] Interstitial ad closed"), 2);
  EXPECT_FALSE(Sdk().Showing());
}

TEST_F(AdsControllers, TheHouseCardsTakeTurnsThroughTheirPosters) {
  ads::AdService::SetHouseAds(&content::MakeHouseAds);
  settings.autoClose = true;
  Reconfigure();
  Load("AdsInterstitialOnly");
  Simulate(2);
  std::vector<std::string> shown;
  for (int race = 0; race < 4; ++race) {
    if (race == 2) {  // the game is closed and started again: the turn goes on where it was
      // The order matters: the flush stores the turn before the old world goes, and the reload
      // makes the new run read what was stored. The new world also has a new ads service, which
      // needs the settings again.
      ASSERT_TRUE(Prefs::Flush());
      world.reset();
      Prefs::Reload();
      world = std::make_unique<World>();
      Reconfigure();
      Load("AdsInterstitialOnly");
      Simulate(2);
    }
    AdsController::instance()->GameOver();
    // Both waits are bounded by a number of frames, so an ad that never opens or never closes
    // fails the assertion after it instead of hanging the test.
    for (int i = 0; i < 600 && !Sdk().Showing(); ++i) Frame();
    ASSERT_TRUE(Sdk().Showing());
    shown.push_back(Sdk().Card()->Shown().id);
    for (int i = 0; i < 600 && Sdk().Showing(); ++i) Frame();
    ASSERT_FALSE(Sdk().Showing());
    Load("AdsEmpty");  // the garage, then the next race
    Load("AdsInterstitialOnly");
    Simulate(1);
  }
  // Compares each card with all earlier ones, across the restart as well. Four finishes make six
  // pairs, so this needs at least four different interstitial posters.
  for (size_t i = 1; i < shown.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(shown[i], shown[j]) << "finish " << i + 1 << " showed " << shown[i] << " again";
}

TEST_F(AdsControllers, TheRetryRoutineChecksFiveTimesPerInitialisation) {
  // With no fill, all five checks find nothing and the stop line is not written. With full fill,
  // the first check already finds an ad, so there is one stop line and no retry.
  struct Case {
    float fill;
    int retries;
    int stopped;
  } cases[] = {{0.0f, 5, 0}, {1.0f, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    world = std::make_unique<World>();  // a new run: a fresh service
    settings.fillRate = c.fill;
    Reconfigure();
    LogCapture log;
    Load("AdsInterstitialOnly");
    Simulate(60);
    // A single successful initialisation shows that the retry lines counted next belong to one run
    // of the routine.
    EXPECT_EQ(log.Count("[AdHub] The initialization has succeeded"), 1);
    EXPECT_EQ(log.Count("Belum loaded, retry..."), c.retries);
    EXPECT_EQ(log.Count("Interstitial sudah loaded, stop retry."), c.stopped);
  }
}

TEST_F(AdsControllers, AnInitialisationThatKeepsFailingIsRetriedAFewTimesASecondNotEveryFrame) {
  ads::AdService::SetHouseAds(nullptr);  // nothing to show and no server: initialising fails
  LogCapture log;
  Load("AdsBoth");
  Simulate(3);
  AdsController* ads = AdsController::instance();
  EXPECT_GE(ads->InitialisationAttempts(), 6);
  // One attempt at once, then at most four a second for 3 s: 13. An attempt made on every frame
  // would go far past that.
  EXPECT_LE(ads->InitialisationAttempts(), 1 + 3 * 4);
  EXPECT_LE(RewardAdsController::instance()->InitialisationAttempts(), 1 + 3 * 4);
  // One fewer than the least number of attempts above, as the last attempt may still be waiting
  // for its answer.
  EXPECT_GE(log.Count("[AdHub] The initialization has failed with error "), 5);

  ads::AdService::SetHouseAds(&SmallHouseAds);  // the network comes good: the next attempt succeeds
  // This second also has to hold the 0.4 s load that follows the initialisation, since a loaded ad
  // is expected at its end.
  Simulate(1);
  EXPECT_EQ(log.Count("[AdHub] The initialization has succeeded"), 1);
  EXPECT_TRUE(Sdk().Interstitial().IsLoaded());
}

TEST_F(AdsControllers, TheBuyTapWithNoAdOnlyLoadsAndALaterTapShowsItAndTheRewardBuysTheShownMotor) {
  Load("AdsBoth");
  // The controllers come along from the scene before. Only a few frames have run by the first tap,
  // fewer than the initialisation takes.
  Load("AdsGarage");
  GarageManager* garage = world->FindFirst<GarageManager>();
  ASSERT_NE(garage, nullptr);
  garage->SelectMotor(+1);  // motor 2, not owned
  ASSERT_FALSE(GarageManager::IsMotorSold(2));
  LogCapture log;
  garage->OnBuyMotorClicked();  // the service is still initialising: nothing to show yet
  Frame();
  EXPECT_FALSE(Sdk().Showing());
  // The first tap must not even try to open an ad, as that would log a failure; it only gets one
  // loaded for the next tap.
  EXPECT_EQ(log.Count("[AdHub] Reward ad failed to open"), 0);
  Simulate(1);
  ASSERT_TRUE(Sdk().Rewarded().IsLoaded());

  garage->OnBuyMotorClicked();
  Frame();
  ASSERT_TRUE(Sdk().Showing());
  // The reward falls due after 5 s on screen: at 4.5 s the motor must still be unsold, and at 5.5
  // s it is sold with the card still up.
  Simulate(4.5);
  EXPECT_FALSE(GarageManager::IsMotorSold(2)) << "rewarded before the end";
  Simulate(1);
  EXPECT_TRUE(log.Contains("[AdHub] Reward ad earned"));
  EXPECT_TRUE(GarageManager::IsMotorSold(2));
  PressKey(Key::Escape);
  EXPECT_FALSE(Sdk().Showing());
  Prefs::Reload();  // what a new run would read
  // The test does not flush the prefs itself, so the sale must have been stored by the code that
  // granted it.
  EXPECT_EQ(Prefs::GetInt("skin2"), 1);
  EXPECT_EQ(RewardAdsController::instance()->RewardsHandedOver(), 1);
}

TEST_F(AdsControllers, ARewardEarnedWithNoGarageInTheSceneGrantsNothing) {
  settings.autoClose = true;
  Reconfigure();
  Load("AdsBoth");
  Load("AdsEmpty");
  Simulate(1);
  LogCapture log;
  // Called directly, as there is no garage here whose buy button could ask for the ad.
  RewardAdsController::instance()->ShowRewardAds();
  // Long enough for the 5 s of the reward and for the card to close by itself afterwards.
  Simulate(7);
  EXPECT_TRUE(log.Contains("[AdHub] Reward ad earned"));
  EXPECT_TRUE(log.Contains("[AdHub] Reward ad closed"));
  EXPECT_EQ(RewardAdsController::instance()->RewardsHandedOver(), 0);
  // Searching backwards from position 0 can match only at the start of the key: "skin2" gives 0
  // and fails, while a key without that prefix gives npos.
  for (const std::string& key : Prefs::Keys()) EXPECT_NE(key.rfind("skin", 0), 0u) << key;
}

}  // namespace
}  // namespace km::test
