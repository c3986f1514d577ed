// The garage: motors and accessories, ownership and the reward, START RACE, the turntable.
#include <gtest/gtest.h>

#include "ads/RewardAdsController.h"
#include "bikes/BikeVariantRandomizer.h"
#include "frontend/GarageManager.h"
#include "platform/ads/AdCard.h"
#include "platform/core/Prefs.h"
#include "platform/online/AnalyticsLog.h"
#include "platform/render/Renderer.h"
#include "tests/ads/AdsFixture.h"
#include "tests/frontend/FrontendFixture.h"

namespace km::test {
namespace {

class Garage : public FrontendWorld {
 protected:
  void SetUp() override {
    FrontendWorld::SetUp();
    OpenAnsweredGarage();
  }
  GarageManager* G() const { return world->FindFirst<GarageManager>(); }
  bool StartShown() const { return Find("Btn_Start") != nullptr; }
  bool BuyShown() const { return Find("Btn_BuyMotor") != nullptr; }
  // What the display bike shows: the model of the visible parts of each category (0 body, 1
  // wheels, 2 exhaust), and whether any visible part belongs to another model.
  void ShownModels(int& base, int& wheel, int& exhaust, bool& mixed) const {
    base = wheel = exhaust = 0;
    mixed = false;
    Node* bike = Find("DisplayBike");
    for (Renderer* r : bike->GetAllInChildren<Renderer>()) {
      int m = BikeVariantRandomizer::ModelOf(r->GetNode());
      if (m == 0 || !r->Enabled()) continue;
      int* slots[] = {&base, &wheel, &exhaust};
      int& slot = *slots[BikeVariantRandomizer::CatOf(r->GetNode().Name())];
      if (slot != 0 && slot != m) mixed = true;
      slot = m;
    }
  }
};

TEST(GarageIndex, MotorNumberGivesModelLiveryAndName) {
  const struct { int idx, model, livery; const char* name; } cases[] = {
      {1, 1, 1, "SUPR4 X"}, {2, 1, 2, "SUPR4 BOOST"}, {3, 2, 1, "M1O R"},    {4, 2, 2, "M1O TURBO"},
      {5, 3, 1, "S4TR14 R"}, {6, 3, 2, "S4TR1A NOS"}, {7, 4, 1, "N1NJ4 R"}, {8, 4, 2, "N1NJ4 GP"},
      {9, 5, 1, "N1TR0 R"}, {10, 5, 2, "N1TR0 GP"}};
  for (auto c : cases) {
    SCOPED_TRACE(c.idx);
    EXPECT_EQ(GarageManager::ModelFromIdx(c.idx), c.model);
    EXPECT_EQ(GarageManager::LiveryFromIdx(c.idx), c.livery);
    EXPECT_STREQ(GarageManager::MotorNames[c.idx - 1], c.name);
  }
  EXPECT_EQ(GarageManager::Cyc(10, 1, 10, 1), 1);
  EXPECT_EQ(GarageManager::Cyc(1, 1, 10, -1), 10);
  EXPECT_EQ(GarageManager::Cyc(2, 1, 2, 1), 1);
  // A thin space between characters, the blank included; none at the ends.
  EXPECT_EQ(GarageManager::Track("M1O R"), "M\u20091\u2009O\u2009 \u2009R");
  EXPECT_EQ(GarageManager::Track(""), "");
}

TEST_F(Garage, AFreshInstallShowsMotorOneReadyToRace) {
  EXPECT_EQ(Find("Panel")->FindChild("Label")->Get<UiText>()->text, GarageManager::Track("GARAGE"));
  EXPECT_EQ(G()->vMotor->text, GarageManager::Track("SUPR4 X"));
  EXPECT_EQ(G()->vPos->text, "1 / 10");
  EXPECT_EQ(G()->lWheel->text, "1 / 10");
  EXPECT_EQ(G()->lKnal->text, "1 / 10");
  EXPECT_EQ(G()->lEngine->text, "1 / 2");
  EXPECT_TRUE(StartShown());
  EXPECT_FALSE(BuyShown());
}

TEST_F(Garage, ArrowsAndRowsStepTheChoiceAndTheBikeFollows) {
  ASSERT_TRUE(Tap("Arrow_>"));
  EXPECT_EQ(G()->motorIdx, 2);
  EXPECT_EQ(G()->vMotor->text, GarageManager::Track("SUPR4 BOOST"));
  EXPECT_EQ(G()->lWheel->text, "2 / 10");
  EXPECT_EQ(G()->lEngine->text, "2 / 2");
  EXPECT_GT(G()->nameAnim, 0.0f);  // the name pops...
  Simulate(0.2);
  EXPECT_EQ(G()->nameAnim, 0.0f);  // ...and relaxes within 0.18 s
  EXPECT_FLOAT_EQ(G()->vMotor->Rect()->Scale().x, 1.0f);
  EXPECT_TRUE(BuyShown());  // motor 2 is not owned yet
  EXPECT_FALSE(StartShown());

  ASSERT_TRUE(Tap("Arrow_<"));
  ASSERT_TRUE(Tap("Arrow_<"));
  EXPECT_EQ(G()->motorIdx, 10);

  // Motor 7 with wheels 3, exhaust 10 and engine 1: each part from its own model.
  G()->motorIdx = 6;
  ASSERT_TRUE(Tap("Arrow_>"));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Tap("Row_WHEELS"));  // 7 → 10, 1, 2, 3
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Tap("Row_EXHAUST"));  // 7 → 10
  ASSERT_TRUE(Tap("Row_ENGINE"));                               // 1 → 2
  ASSERT_TRUE(Tap("Row_ENGINE"));                               // 2 → 1
  EXPECT_EQ(G()->wheelIdx, 3);
  EXPECT_EQ(G()->knalIdx, 10);
  EXPECT_EQ(G()->engineIdx, 1);
  int base, wheel, exhaust;
  bool mixed;
  ShownModels(base, wheel, exhaust, mixed);
  EXPECT_EQ(base, 4);
  EXPECT_EQ(wheel, 2);
  EXPECT_EQ(exhaust, 5);
  EXPECT_FALSE(mixed);  // exactly the chosen parts are shown
}

TEST_F(Garage, EveryMotorShowsItsOwnModelOnTheDisplayBike) {
  for (int motor = 1; motor <= 10; ++motor) {
    SCOPED_TRACE(motor);
    if (motor > 1) G()->SelectMotor(+1);
    ASSERT_EQ(G()->motorIdx, motor);
    int base, wheel, exhaust;
    bool mixed;
    ShownModels(base, wheel, exhaust, mixed);
    const int model = GarageManager::ModelFromIdx(motor);
    EXPECT_EQ(base, model);
    EXPECT_EQ(wheel, model);
    EXPECT_EQ(exhaust, model);
    EXPECT_FALSE(mixed);
  }
}

TEST_F(Garage, OnlyAStoredOneMakesAMotorOwned) {
  const struct { const char* key; int value; int motor; bool owned; } cases[] = {
      {nullptr, 0, 1, true},  // motor 1 is always owned
      {nullptr, 0, 3, false}, {"skin4", 2, 4, false}, {"skin4", 1, 4, true}, {"skin10", 1, 10, true}};
  for (auto c : cases) {
    SCOPED_TRACE(c.motor);
    if (c.key) Prefs::SetInt(c.key, c.value);
    EXPECT_EQ(GarageManager::IsMotorSold(c.motor), c.owned);
  }
}

// The rewarded advert from the real ads service with quick house ads: watched to the end,
// closed early, or none to be had.
class GarageReward : public FrontendWorld {
 protected:
  void SetUp() override {
    FrontendWorld::SetUp();
    ads::AdService::SetHouseAds(&SmallHouseAds);
  }
  void TearDown() override {
    FrontendWorld::TearDown();
    ads::AdService::SetHouseAds(nullptr);
  }
  void Open(float fillRate, bool autoClose) {
    ads::AdSettings settings;
    settings.latency = 0.1f;
    settings.initLatency = 0.05f;
    settings.fillRate = fillRate;
    settings.rewardSeconds = 1;
    settings.autoClose = autoClose;
    world->System<ads::AdService>().Configure(settings);
    OpenAnsweredGarage();
    Simulate(0.5);  // the controller initialises the service and loads an advert
    GarageManager* g = world->FindFirst<GarageManager>();
    g->SelectMotor(+1);
    g->SelectMotor(+1);  // motor 3, not owned
  }
};

TEST_F(GarageReward, AWatchedAdvertOwnsTheShownMotorAndStoresIt) {
  Open(1, true);
  ASSERT_TRUE(Tap("Btn_BuyMotor"));
  Simulate(2);  // the card plays to the end and closes itself
  EXPECT_TRUE(GarageManager::IsMotorSold(3));
  EXPECT_NE(Find("Btn_Start"), nullptr);
  EXPECT_EQ(Find("Btn_BuyMotor"), nullptr);
  Prefs::Reload();  // stored at once, as a new run reads it
  EXPECT_EQ(Prefs::GetInt("skin3"), 1);
  EXPECT_FALSE(GarageManager::IsMotorSold(2));
}

TEST_F(GarageReward, AnAdvertClosedEarlyOrNoneToHaveOwnsNothing) {
  for (float fill : {1.0f, 0.0f}) {
    SCOPED_TRACE(fill);
    Open(fill, false);
    ASSERT_TRUE(Tap("Btn_BuyMotor"));
    Simulate(0.3);
    if (ads::AdCardView* card = world->System<ads::AdService>().Card()) card->RequestClose();  // before the end
    Simulate(2);
    EXPECT_FALSE(GarageManager::IsMotorSold(3));
    EXPECT_NE(Find("Btn_BuyMotor"), nullptr);
  }
}

TEST_F(Garage, WithoutAnAdsControllerBuyingDoesNothing) {
  world->DestroyImmediate(RewardAdsController::instance()->GetNode().Root());
  ASSERT_TRUE(Tap("Arrow_>"));
  ASSERT_TRUE(Tap("Btn_BuyMotor"));
  Frame();
  EXPECT_FALSE(GarageManager::IsMotorSold(2));
  EXPECT_EQ(world->ActiveSceneName(), "Garage");
}

TEST_F(Garage, StartRaceStoresTheChoiceCountsItAndOpensTrackSelect) {
  G()->motorIdx = 7;
  G()->wheelIdx = 3;
  G()->knalIdx = 10;
  G()->engineIdx = 1;
  ASSERT_TRUE(Tap("Btn_Start"));
  ASSERT_TRUE(GarageSelection::HasSelection);
  EXPECT_EQ(GarageSelection::baseModel, 4);
  EXPECT_EQ(GarageSelection::baseLivery, 1);
  EXPECT_EQ(GarageSelection::wheelModel, 2);
  EXPECT_EQ(GarageSelection::wheelLivery, 1);
  EXPECT_EQ(GarageSelection::knalpotModel, 5);
  EXPECT_EQ(GarageSelection::knalpotLivery, 2);
  EXPECT_EQ(GarageSelection::engineLivery, 1);
  EXPECT_EQ(PlayerProfile::BikeUsage(7), 1);
  EXPECT_EQ(PlayerProfile::RaceCount(), 1);
  bool logged = false;
  for (const auto& e : Analytics::ReadEvents())
    if (e.name == "race_start") logged = e.parameter == "bike" && e.value == 7;
  EXPECT_TRUE(logged);
  EXPECT_EQ(world->ActiveSceneName(), "TrackSelect");
}

TEST_F(Garage, APressOverThePanelNeverDragsTheBike) {
  Node* table = G()->turntable.Get();
  ASSERT_NE(table, nullptr);
  auto yaw = [&] { return table->Euler().y; };
  // Idle: 25 degrees a second.
  float y0 = yaw();
  Simulate(1);
  EXPECT_NEAR(std::fmod(yaw() - y0 + 360.0f, 360.0f), 25.0f, 0.6f);

  // A press on the panel that moves right: the idle turn goes on.
  vec2 panel = Get<UiRect>("Panel")->ScreenBox().Centre();
  FrameFeeding([&] { Input::SetPointer(panel, true); });
  EXPECT_FALSE(G()->dragging);
  // A press over the 3D view drags, against the pointer.
  vec2 view(1000, 400);
  FrameFeeding([&] { Input::SetPointer(view, false); });
  FrameFeeding([&] { Input::SetPointer(view, true); });
  ASSERT_TRUE(G()->dragging);
  y0 = yaw();
  FrameFeeding([&] { Input::SetPointer(view + vec2(3, 0), true); });
  EXPECT_GT(std::fmod(y0 - yaw() + 360.0f, 360.0f), 0.5f);
  FrameFeeding([&] { Input::SetPointer(view + vec2(3, 0), false); });
  EXPECT_FALSE(G()->dragging);
}

TEST_F(Garage, ASwipeAcrossTheViewTurnsTheBikeAboutOnceOnEveryScreen) {
  Node* table = G()->turntable.Get();
  ASSERT_NE(table, nullptr);
  // A phone's dense screen, this window and a large monitor: the turn follows the distance in the
  // screen's reference pixels, not in its own.
  for (vec2 size : {vec2(2400, 1080), vec2(1280, 720), vec2(3840, 2160)}) {
    SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
    Screen::SetSize(static_cast<int>(size.x), static_cast<int>(size.y));
    Frame();
    float left = Get<UiRect>("Panel")->ScreenBox().max.x + 10, right = size.x - 10;
    FrameFeeding([&] { Input::SetPointer(vec2(right, size.y / 2), false); });
    FrameFeeding([&] { Input::SetPointer(vec2(right, size.y / 2), true); });
    ASSERT_TRUE(G()->dragging);
    float turned = 0;
    const int steps = 40;
    for (int i = 1; i <= steps; ++i) {
      float before = table->Euler().y;
      float x = right + (left - right) * static_cast<float>(i) / steps;
      FrameFeeding([&] { Input::SetPointer(vec2(x, size.y / 2), true); });
      turned += std::fmod(table->Euler().y - before + 540.0f, 360.0f) - 180.0f;
    }
    FrameFeeding([&] { Input::SetPointer(vec2(left, size.y / 2), false); });
    // Right to left across the whole view: about one turn, to the right.
    float perReferencePixel = turned / ((right - left) / Get<UiCanvas>("GarageCanvas")->ScaleFactor());
    EXPECT_NEAR(perReferencePixel, 0.3f, 0.01f);
    EXPECT_GT(turned, 300.0f);
    EXPECT_LT(turned, 480.0f);
  }
}

}  // namespace
}  // namespace km::test
