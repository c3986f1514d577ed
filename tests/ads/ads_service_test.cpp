// The ads service and its house network: initialisation, loads with their latency, fill and
// back-off, and the card that shows an advert and holds the input while it is up.
#include <gtest/gtest.h>

#include <fstream>

#include "ads/AdsController.h"
#include "ads/RewardAdsController.h"
#include "content/ads/AdsBootstrap.h"
#include "platform/ads/AdCreative.h"
#include "tests/ads/AdsFixture.h"

namespace km::test {
namespace {

using ads::AdError;
using ads::AdFormat;
using AdService = AdsWorld;

struct Events {
  int loaded = 0, opened = 0, closed = 0, earned = 0;
  std::vector<AdError> loadFailed, openFailed;
  std::vector<std::string> order;
  void Watch(ads::AdUnit& unit) {
    unit.Loaded.Add([this] { ++loaded; order.push_back("loaded"); });
    unit.LoadFailed.Add([this](const AdError& e) { loadFailed.push_back(e); order.push_back("load failed"); });
    unit.Opened.Add([this] { ++opened; order.push_back("opened"); });
    unit.OpenFailed.Add([this](const AdError& e) { openFailed.push_back(e); order.push_back("open failed"); });
    unit.Closed.Add([this] { ++closed; order.push_back("closed"); });
    unit.Earned.Add([this] { ++earned; order.push_back("earned"); });
  }
};

TEST_F(AdService, InitialisationAnswersOnALaterFrameOncePerRunOfItAndNeedsASource) {
  std::vector<std::pair<bool, int64_t>> results;
  Sdk().InitialisedEvent.Add([&](bool ok, const AdError&) { results.push_back({ok, world->GetClock().frame}); });
  Sdk().Initialise();
  Sdk().Initialise();  // both controllers ask: the second joins the first
  EXPECT_TRUE(results.empty());
  Simulate(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].first);
  EXPECT_GT(results[0].second, 0);
  EXPECT_TRUE(Sdk().Initialised());

  // With no server and no house ads there is nothing to show: the failure says why, and a
  // handler that starts again at once is answered no more often than the initialisation takes.
  ads::AdService::SetHouseAds(nullptr);
  ads::AdService fresh(*world);
  fresh.Configure(settings);
  int failures = 0;
  std::string reason;
  fresh.InitialisedEvent.Add([&](bool ok, const AdError& e) {
    if (ok) return;
    ++failures;
    reason = e.ToString();
    fresh.Initialise();
  });
  fresh.Initialise();
  for (int i = 0; i < 60; ++i) {
    world->RunFrame(1.0 / 60);
    fresh.OnFrameBegin(*world);
  }
  EXPECT_GE(failures, 3);
  EXPECT_LE(failures, 5);
  EXPECT_NE(reason.find("no house ads"), std::string::npos) << reason;
}

TEST_F(AdService, LoadsTakeTheirLatencyAndFailWithNoFillWhenTheNetworkHasNone) {
  struct Case {
    float fill;
    bool loads;
  } cases[] = {{1.0f, true}, {0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    ads::AdService sdk(*world);
    settings.fillRate = c.fill;
    sdk.Configure(settings);
    Events ev;
    ev.Watch(sdk.Interstitial());
    sdk.Interstitial().Load();  // before the initialisation: starts once it is done
    sdk.Initialise();
    for (int i = 0; i < 30; ++i) {  // 0.5 s: initialisation (0.25 s) done, the load (0.4 s) not yet
      world->RunFrame(1.0 / 60);
      sdk.OnFrameBegin(*world);
    }
    EXPECT_FALSE(sdk.Interstitial().IsLoaded());
    EXPECT_EQ(ev.loaded + ev.loadFailed.size(), 0u);
    for (int i = 0; i < 30; ++i) {
      world->RunFrame(1.0 / 60);
      sdk.OnFrameBegin(*world);
    }
    EXPECT_EQ(sdk.Interstitial().IsLoaded(), c.loads);
    EXPECT_EQ(ev.loaded, c.loads ? 1 : 0);
    if (!c.loads) {
      ASSERT_EQ(ev.loadFailed.size(), 1u);
      EXPECT_EQ(ev.loadFailed[0].code, AdError::NoFill);
      EXPECT_EQ(ev.loadFailed[0].ToString(), "no fill (3)");
    }
  }
}

TEST_F(AdService, AutomaticBackoffSpacesOutLoadsThatKeepFailing) {
  settings.fillRate = 0;
  Reconfigure();
  Sdk().Initialise();
  Simulate(0.5);
  ads::AdUnit& unit = Sdk().Interstitial();
  unit.LoadFailed.Add([&](const AdError&) { unit.Load(); });  // as the controllers do
  unit.Load();
  Simulate(20);
  int withoutBackoff = unit.LoadsStarted();

  ads::AdUnit& rewarded = Sdk().Rewarded();
  rewarded.SetAutomaticBackoff(true);
  rewarded.LoadFailed.Add([&](const AdError&) { rewarded.Load(); });
  rewarded.Load();
  Simulate(20);
  // Without back-off a load starts as soon as the last failed (every 0.4 s); with it the waits
  // double: 1, 2, 4, 8 s after the failures at 0.4, 1.8, 4.2 and 8.6 s.
  EXPECT_GE(withoutBackoff, 40);
  EXPECT_GE(rewarded.LoadsStarted(), 4);
  EXPECT_LE(rewarded.LoadsStarted(), 6);
  EXPECT_GE(rewarded.FailuresInARow(), 4);
}

TEST_F(AdService, AnInterstitialCardHoldsTheInputAndClosesOnlyAfterItsCountdown) {
  Events ev;
  ev.Watch(Sdk().Interstitial());
  Sdk().Initialise();
  Sdk().Interstitial().Show();  // nothing loaded yet
  Frame();
  ASSERT_EQ(ev.openFailed.size(), 1u);
  EXPECT_EQ(ev.openFailed[0].code, AdError::NotLoaded);

  Sdk().Interstitial().Load();
  Simulate(1);
  ASSERT_TRUE(Sdk().Interstitial().IsLoaded());
  Sdk().Interstitial().Show();
  Frame();
  EXPECT_EQ(ev.opened, 1);
  ASSERT_TRUE(Sdk().Showing());
  EXPECT_TRUE(Input::AxesSuspended());
  Input::SetScriptedAxis("Vertical", 1);
  double gameTime = world->GetClock().gameTime;
  Frame();
  EXPECT_EQ(Input::Axis("Vertical"), 0.0f);
  EXPECT_EQ(world->GetClock().gameTime, gameTime) << "the game runs on behind the card";
  // Every point of the screen lands on the card: nothing behind it can be pressed.
  for (vec2 p : {vec2(5, 5), vec2(1915, 1075), vec2(960, 540)}) {
    UiGraphic* hit = UiEventDispatcher::HitTest(p);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Rect()->Canvas()->GetNode().Name(), "AdCard");
  }

  Simulate(1);
  PressKey(Key::Escape);
  TapClose();
  EXPECT_TRUE(Sdk().Showing()) << "closed before its countdown ended";
  EXPECT_FALSE(Sdk().Card()->CloseButton()->interactable);

  Simulate(2);
  TapClose();
  Frame();
  EXPECT_FALSE(Sdk().Showing());
  EXPECT_EQ(ev.closed, 1);
  EXPECT_FALSE(Input::AxesSuspended());
  EXPECT_NE(Input::Axis("Vertical"), 0.0f);
  EXPECT_GT(world->GetClock().gameTime, gameTime);
  EXPECT_EQ(world->FindNode("AdCard"), nullptr);
}

TEST_F(AdService, AHouseAdsPosterIsPaintedOnlyOnceItsCardIsAboutToBeSeen) {
  static int paintings = 0;
  paintings = 0;
  ads::AdService::SetHouseAds([](AdFormat format) {
    std::vector<ads::AdCreative> ads = SmallHouseAds(format);
    for (ads::AdCreative& c : ads) {
      c.picture = nullptr;
      c.later = std::make_shared<ads::LaterPicture>(64, 32, [] {
        ++paintings;
        return std::make_shared<Texture>(64, 32);
      });
    }
    return ads;
  });
  // A run that draws nothing (a headless race): the card comes and goes unpainted.
  world->SetFrameDrawn(false);
  world->SetDrawnSoon(false);
  Sdk().Initialise();
  Sdk().Interstitial().Load();
  Simulate(1);
  Sdk().Interstitial().Show();
  Frame();
  ASSERT_TRUE(Sdk().Showing());
  Node* picture = world->FindNode("Picture");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(paintings, 0);
  EXPECT_EQ(picture->Get<UiImage>()->sprite, nullptr);
  // A frame to be drawn coming up: the poster is painted for it.
  world->SetDrawnSoon(true);
  Frame();
  EXPECT_EQ(paintings, 1);
  EXPECT_NE(picture->Get<UiImage>()->sprite, nullptr);
}

TEST_F(AdService, ARewardedCardEarnsOnlyWhenWatchedToTheEnd) {
  struct Case {
    double closeAfter;  // seconds on screen before Escape
    bool earns;
  } cases[] = {{2.0, false}, {4.9, false}, {5.2, true}};
  Events ev;
  ev.Watch(Sdk().Rewarded());
  Sdk().Initialise();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closeAfter);
    int earnedBefore = ev.earned, closedBefore = ev.closed;
    Sdk().Rewarded().Load();
    Simulate(1);
    ASSERT_TRUE(Sdk().Rewarded().IsLoaded());
    Sdk().Rewarded().Show();
    Simulate(c.closeAfter);
    PressKey(Key::Escape);  // a rewarded card may always be closed; early, it earns nothing
    Frame();
    EXPECT_FALSE(Sdk().Showing());
    EXPECT_EQ(ev.earned - earnedBefore, c.earns ? 1 : 0);
    EXPECT_EQ(ev.closed - closedBefore, 1);
    if (c.earns) {
      EXPECT_EQ(ev.order.end()[-2], "earned");  // then "closed"
    }
  }
}

TEST_F(AdService, AutoCloseWatchesCardsToTheEndWhenNobodyIsThere) {
  settings.autoClose = true;
  Reconfigure();
  Events ev;
  ev.Watch(Sdk().Rewarded());
  Sdk().Initialise();
  Sdk().Rewarded().Load();
  Simulate(1);
  Sdk().Rewarded().Show();
  Simulate(4.5);
  EXPECT_TRUE(Sdk().Showing());
  Simulate(1);
  EXPECT_FALSE(Sdk().Showing());
  EXPECT_EQ(ev.earned, 1);
  EXPECT_EQ(ev.closed, 1);
}

TEST_F(AdService, DeploymentSettingsSayWhetherAdsAreOnAndBadValuesKeepTheirDefaults) {
  std::ofstream(dataDir / "deployment.json")
      << R"({"ads": {"enabled": false, "fillRate": 2, "server": "ftp://ads.example", "latency": 1.5}})";
  ::setenv("KOTAMOTO_ADS_LATENCY", "0.1", 1);
  LogCapture log;
  ads::AdSettings s = ads::AdSettings::FromDeployment();
  ::unsetenv("KOTAMOTO_ADS_LATENCY");
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.fillRate, 1.0f);
  EXPECT_EQ(s.server, "");
  EXPECT_FLOAT_EQ(s.latency, 0.1f);  // the environment wins over the file
  EXPECT_TRUE(log.ContainsWarning("fillRate must be a number from 0 to 1"));
  EXPECT_TRUE(log.ContainsWarning("server must start with http://"));

  // Switched off, the start-up hook brings no controller into the run.
  Sdk().Configure(s);
  content::AdsBootstrap();
  Frame();
  EXPECT_EQ(AdsController::instance(), nullptr);
  EXPECT_EQ(RewardAdsController::instance(), nullptr);
  EXPECT_TRUE(log.Contains("[AdHub] ads are switched off for this deployment"));
  s.enabled = true;
  Sdk().Configure(s);
  content::AdsBootstrap();
  Frame();
  EXPECT_NE(AdsController::instance(), nullptr);
  EXPECT_NE(RewardAdsController::instance(), nullptr);
}

TEST(AdCreatives, RepliesThatAreNotAUsableCreativeAreRefusedWithTheReason) {
  struct Case {
    std::string body;
    bool malformed;
    std::string reason;
  } cases[] = {
      {"<html>oops</html>", true, "not JSON"},
      {"[1, 2]", true, "not a JSON object"},
      {R"({"id": "a", "title": "T", "cta": "GO"})", true, "lacks"},
      {R"({"id": "a", "title": "T", "cta": "GO", "image": "!!!"})", false, "not base64"},
      {R"({"id": "a", "title": "T", "cta": "GO", "image": "aGVsbG8gd29ybGQ="})", false, "not an image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ads::CreativeCheck check = ads::ParseCreative(c.body);
    EXPECT_FALSE(check.creative);
    EXPECT_EQ(check.malformedReply, c.malformed);
    EXPECT_NE(check.problem.find(c.reason), std::string::npos) << check.problem;
  }

  // Creatives made in the game go through the same checks; text is cleaned, not refused.
  auto picture = std::make_shared<Texture>(64, 32);
  auto ok = ads::CheckCreative({"id-1", "  Night\x01 Run\n", "GO", picture, vec4(1, 0, 0, 1)});
  ASSERT_TRUE(ok.creative) << ok.problem;
  EXPECT_EQ(ok.creative->title, "Night Run");
  EXPECT_FALSE(ads::CheckCreative({"id-1", "T", "GO", std::make_shared<Texture>(8, 8), vec4(1)}).creative);
  EXPECT_FALSE(ads::CheckCreative({"id/../1", "T", "GO", picture, vec4(1)}).creative);
  EXPECT_EQ(ads::CleanAdText(std::string(80, 'x'), 48).size(), 48u);
  EXPECT_EQ(ads::Base64Decode(ads::Base64Encode({1, 2, 3, 250, 251})), (std::vector<unsigned char>{1, 2, 3, 250, 251}));
}

}  // namespace
}  // namespace km::test
