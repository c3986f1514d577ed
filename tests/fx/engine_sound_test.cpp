/*
 * Checks how the garage's exhaust choice becomes a running engine synthesiser on the player's
 * bike, and how throttle and road speed then drive it. The template tests build bikes or bare
 * selectors and look for the copied engine under the selector. The others use StillRig: the test
 * sets bikeVelocity and the scripted "Vertical" axis, BikeEngineRES turns them into rpm, load and
 * volume, and the results are read back after some frames. Input and the garage choice are static
 * state, so they are set before those frames run.
 */
#include <cmath>

#include "fx/BikeEngineRES.h"
#include "fx/PlayerEngineSoundSelector.h"
#include "platform/audio/EngineSoundSynth.h"
#include "profile/GarageSelection.h"
#include "tests/platform/audio/AudioTestClips.h"
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

class EngineSound : public BikeWorld {
 protected:
  static void Select(int knalpot) { GarageSelection::Set(1, 1, 1, 1, knalpot, 1, 1); }
  // Null covers both a bike without a selector and a selector that made no copy. Searching back
  // from position 0 matches the prefix at the start of the name alone.
  Node* PlayerEngine(Node* bike) {
    Node* selector = bike->FindChild("EngineSoundSelector");
    if (!selector) return nullptr;
    for (Node* c : selector->Children())
      if (c->Name().rfind("PlayerEngine_", 0) == 0) return c;
    return nullptr;
  }

  // A bike that stands still in the air (its controller switched off, so bikeVelocity is ours to
  // set) with a synthesiser limited at 10000 rpm and the engine-sound driver on it.
  struct Rig {
    ArcadeBikeController* bike;
    EngineSoundSynth* synth;
    BikeEngineRES* res;
  };
  Rig StillRig(float maxSpeed = 30) {
    Node* bikeNode = world->CreateNode("Bike");
    auto* bike = bikeNode->Add<ArcadeBikeController>();
    bike->SetEnabled(false);
    bike->MaxSpeed = maxSpeed;
    Node* engine = bikeNode->CreateChild("Engine");
    // The node stays inactive until the limit, layers and limiter clip are set and both components
    // are present, so neither runs half configured.
    engine->SetActive(false);
    auto* synth = engine->Add<EngineSoundSynth>();
    synth->rpmLimit = 10000;
    synth->layers = {{Tone(100, 0.1f), 2000, true}};
    synth->limiterClip = Tone(150, 0.1f);
    auto* res = engine->Add<BikeEngineRES>();
    engine->SetActive(true);
    Frame();
    return {bike, synth, res};
  }
};

TEST_F(EngineSound, TheGarageExhaustPicksTheTemplate) {
  Road();
  struct Case {
    int knalpot;  // 0: no garage selection
    const char* copy;
  } cases[] = {{0, "PlayerEngine_StockTwin"}, {1, "PlayerEngine_StockTwin"}, {2, "PlayerEngine_SportSingle"},
               {3, "PlayerEngine_RaceFour"},  {4, "PlayerEngine_RaceFour"},  {5, "PlayerEngine_StockTwin"}};
  float x = 0;
  for (const Case& c : cases) {
    GarageSelection::ResetForTests();
    if (c.knalpot) Select(c.knalpot);
    // Earlier bikes stay in the world, so each new one is placed 10 units further along x, from 10
    // to 60.
    Node* bike = content::BuildPlayerBike(*world, vec3(x += 10, 0.5f, 0));
    Frame();
    Node* engine = PlayerEngine(bike);
    ASSERT_NE(engine, nullptr) << c.knalpot;
    EXPECT_EQ(engine->Name(), c.copy) << c.knalpot;
    EXPECT_EQ(engine->LocalPosition(), vec3(0));
    auto* synth = engine->Get<EngineSoundSynth>();
    auto* res = engine->Get<BikeEngineRES>();
    ASSERT_TRUE(synth && res);
    EXPECT_EQ(synth->role, EngineSoundSynth::Role::Player);
    EXPECT_FALSE(synth->simulatePedal);
    EXPECT_EQ(res->controller.Get(), bike->Get<ArcadeBikeController>());
    EXPECT_EQ(res->res.Get(), synth);
    // Idle is 13% of the copied template's own limit: a limit of 10000 would give 1300, give or
    // take 100.
    EXPECT_NEAR(res->rpm, synth->RpmLimit() * 0.13f, synth->RpmLimit() * 0.01f);
    EXPECT_GE(synth->Voices().size(), 4u);
    EXPECT_TRUE(synth->Voices()[0]->IsPlaying()) << "the copy sounds; the templates stay off";
  }
  // The plain loops of the prefab have their clips too.
  auto* controller = world->FindFirst<ArcadeBikeController>();
  ASSERT_TRUE(controller->engineSound && controller->SkidSound);
  EXPECT_TRUE(controller->engineSound->clip && controller->SkidSound->clip);
}

// All three selectors are asked for template 2 and have none. The first falls back to template 1,
// the second has nothing to copy and warns, and the third copies a node without a synthesiser,
// warns and leaves it without a driver. Each message must come once.
TEST_F(EngineSound, MissingTemplatesFallBackOrWarn) {
  auto selectorOn = [&](const char* name, Node* first, Node* second) {
    Node* n = world->CreateNode(name);
    n->SetActive(false);
    auto* s = n->Add<PlayerEngineSoundSelector>();
    s->knalpot1Engine = first;
    s->knalpot2Engine = second;
    n->SetActive(true);
    return n;
  };
  Node* templates = world->CreateNode("Templates");
  templates->SetActive(false);
  Node* withSynth = templates->CreateChild("Good");
  withSynth->Add<EngineSoundSynth>();
  Node* empty = templates->CreateChild("Hollow");

  Select(2);  // asks for template 2
  LogCapture log;
  Node* fallback = selectorOn("Fallback", withSynth, nullptr);
  Node* none = selectorOn("None", nullptr, nullptr);
  Node* hollow = selectorOn("HollowOne", empty, nullptr);
  Frame();
  EXPECT_NE(fallback->FindChild("PlayerEngine_Good"), nullptr);
  EXPECT_EQ(none->ChildCount(), 0u);
  EXPECT_TRUE(log.ContainsWarning("PlayerEngineSoundSelector"));
  EXPECT_EQ(log.Count("no engine template has been assigned"), 1);
  EXPECT_EQ(log.Count("lacks the engine-sound component"), 1);
  Node* hollowCopy = hollow->FindChild("PlayerEngine_Hollow");
  ASSERT_NE(hollowCopy, nullptr);
  EXPECT_EQ(hollowCopy->Get<BikeEngineRES>(), nullptr);
}

TEST_F(EngineSound, OnTheGridTheThrottleBlipsIntoTheLimiterAndFallsBackToIdle) {
  Rig r = StillRig();
  MobileInput::MovementLocked = true;
  Input::SetScriptedAxis("Vertical", 1);
  Simulate(2.0);
  EXPECT_NEAR(r.res->rpm, 10800, 20) << "aims past the limit";
  EXPECT_EQ(r.synth->engineRpm, 10000) << "but is sent capped at it";
  EXPECT_TRUE(r.synth->throttle);
  EXPECT_EQ(r.synth->engineLoad, 1);
  EXPECT_GT(r.synth->LimiterGain(), 0.9f);
  Input::SetScriptedAxis("Vertical", 0);
  float before = r.res->rpm;
  Frames(5);
  float dt = 1.0f / 60;
  // Each frame closes 9 * dt = 0.15 of the gap to idle. After five frames about 0.444 of it is
  // left, so a fall from 10800 has reached about 5515.
  float expected = 1300 + (before - 1300) * std::pow(1 - 9 * dt, 5.0f);
  EXPECT_NEAR(r.res->rpm, expected, 1);
  EXPECT_EQ(r.synth->engineLoad, 0.12f);
  Simulate(2.0);
  EXPECT_NEAR(r.res->rpm, 1300, 5);
  EXPECT_LT(r.synth->LimiterGain(), 0.01f);
}

// With a limit of 10000 the rpm settles at 1300 + 8300 * |speed| / MaxSpeed: 15 of 30 gives 5450
// even at full throttle, and -30 gives the same 9600 as 30.
TEST_F(EngineSound, RidingTheEngineSpeedFollowsRoadSpeedAlone) {
  struct Case {
    float maxSpeed, forward, throttle, settles;
  } cases[] = {{30, 30, 1, 9600}, {30, 0, 0, 1300}, {30, -30, 0, 9600}, {30, 15, 1, 1300 + 0.5f * 8300},
               {0.5f, 0.5f, 0, 1300 + 0.5f * 8300}};  // MaxSpeed under 1 divides by 1
  for (const Case& c : cases) {
    Rig r = StillRig(c.maxSpeed);
    r.bike->bikeVelocity = vec3(0, 0, c.forward);
    Input::SetScriptedAxis("Vertical", c.throttle);
    Simulate(1.5);
    EXPECT_NEAR(r.res->rpm, c.settles, 5) << c.forward << " of " << c.maxSpeed;
    EXPECT_NEAR(r.synth->vehicleSpeed, std::fabs(c.forward), 1e-4f);
    EXPECT_EQ(r.synth->vehicleMaxSpeed, c.maxSpeed);
    // A finished rig is switched off, or it would go on running from the shared axis beside the
    // next one.
    r.bike->GetNode().SetActive(false);
  }
}

TEST_F(EngineSound, TheThrottleLowersTheMasterVolumeAndReleasingRaisesIt) {
  Rig r = StillRig();
  Input::SetScriptedAxis("Vertical", 1);
  Simulate(1.0);
  EXPECT_NEAR(r.synth->masterVolume, 0.7f, 0.01f);
  Input::SetScriptedAxis("Vertical", 0.04f);  // under the threshold: released
  Frame();
  EXPECT_GT(r.synth->masterVolume, 0.7f);
  EXPECT_FALSE(r.synth->throttle);
  Simulate(1.0);
  EXPECT_NEAR(r.synth->masterVolume, 1.0f, 0.01f);
}

}  // namespace
}  // namespace km::test
