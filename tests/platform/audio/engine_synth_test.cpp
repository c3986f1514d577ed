/*
 * Drives an engine synth with set speeds, loads and throttle, steps the world, and reads back the
 * gains, pitches and voices that result. The inputs are plain fields that take effect when a frame
 * runs, so each check follows a Frame or Frames call. The mixer runs without a sound device, which
 * keeps the timing exact.
 */
#include <cmath>

#include "platform/audio/EngineSoundSynth.h"
#include "tests/platform/audio/AudioWorld.h"

namespace km::test {
namespace {

class EngineSynth : public AudioWorld {
 protected:
  // Load layers at 2000 / 6000 rpm, one coasting layer at 4000, a limiter and road noise.
  EngineSoundSynth* Synth() {
    Listener();
    auto* s = world->CreateNode("Engine")->Add<EngineSoundSynth>();
    s->rpmLimit = 8000;
    s->layers = {{Tone(100, 0.1f), 2000, true}, {Tone(300, 0.1f), 6000, true}, {Tone(200, 0.1f), 4000, false}};
    s->limiterClip = Tone(300, 0.1f);
    s->roadClip = Tone(50, 0.1f);
    // With the pedal simulation off, the engineLoad a test sets is the load that counts.
    s->simulatePedal = false;
    return s;
  }
};

TEST_F(EngineSynth, LayersCrossfadeAndRepitchWithEngineSpeed) {
  EngineSoundSynth* s = Synth();
  s->engineLoad = 1;
  // Pitch is engine speed over the layer's own speed: 7900 / 2000 = 3.95. Between layers the
  // squared gains add up to 1, so 4000 rpm, midway from 2000 to 6000, gives √0.5 each; outside
  // that range the nearest layer plays alone.
  struct Case {
    float rpm, low, high, lowPitch;
  } cases[] = {{1000, 1, 0, 0.5f}, {2000, 1, 0, 1}, {4000, std::sqrt(0.5f), std::sqrt(0.5f), 2}, {6000, 0, 1, 3}, {7900, 0, 1, 3.95f}};
  for (const Case& c : cases) {
    s->engineRpm = c.rpm;
    Frame();
    EXPECT_NEAR(s->LayerGain(0), c.low, 1e-3f) << c.rpm;
    EXPECT_NEAR(s->LayerGain(1), c.high, 1e-3f) << c.rpm;
    EXPECT_NEAR(s->LayerPitch(0), c.lowPitch, 1e-3f) << c.rpm;
    EXPECT_NEAR(s->LayerGain(2), 0, 1e-3f) << "full load leaves the coasting layer out";
  }
  // Load balances the two kinds with constant power.
  s->engineRpm = 4000;
  s->engineLoad = 0.25f;
  Frame();
  // Power is the square of gain: the two load layers together carry 0.25 and the coasting layer
  // the other 0.75.
  float load = s->LayerGain(0) * s->LayerGain(0) + s->LayerGain(1) * s->LayerGain(1);
  EXPECT_NEAR(load, 0.25f, 1e-3f);
  EXPECT_NEAR(s->LayerGain(2), std::sqrt(0.75f), 1e-3f);
  // The voices carry it: one per layer, then limiter and road, all playing.
  ASSERT_EQ(s->Voices().size(), 5u);
  EXPECT_NEAR(s->Voices()[2]->volume, std::sqrt(0.75f), 1e-3f);
  EXPECT_NEAR(s->Voices()[0]->pitch, 2, 1e-3f);
  for (auto& v : s->Voices()) EXPECT_TRUE(v->IsPlaying());
  // Switched off it falls silent; back on, it plays again.
  s->SetEnabled(false);
  for (auto& v : s->Voices()) EXPECT_FALSE(v->IsPlaying());
  s->SetEnabled(true);
  for (auto& v : s->Voices()) EXPECT_TRUE(v->IsPlaying());
  // Destroying the synth must take its voices along, while the node itself stays.
  world->DestroyImmediate(s);
  Frame();
  EXPECT_TRUE(world->FindNode("Engine")->GetAll<AudioSource>().empty());
}

TEST_F(EngineSynth, TheLimiterTakesOverOnlyOnTheThrottleAtTheLimit) {
  EngineSoundSynth* s = Synth();
  s->engineLoad = 1;
  s->engineRpm = 8000;
  s->throttle = false;
  Frames(10);
  EXPECT_EQ(s->LimiterGain(), 0.0f) << "at the limit but off the throttle";
  s->throttle = true;
  // The limiter fades over several frames, so the test allows 20 for it to rise and 40 to die
  // away.
  Frames(20);
  EXPECT_GT(s->LimiterGain(), 0.99f);
  EXPECT_LT(s->LayerGain(1), 0.01f) << "the load layers give way to the limiter";
  s->engineRpm = 7000;
  Frames(40);
  EXPECT_LT(s->LimiterGain(), 0.01f);
  // 7000 rpm lies above the top load layer's 6000, so that layer comes back once the limiter has
  // let go.
  EXPECT_GT(s->LayerGain(1), 0.5f);
}

TEST_F(EngineSynth, PedalSimulationRoleVolumeAndRoad) {
  EngineSoundSynth* s = Synth();
  s->simulatePedal = true;
  s->throttle = true;
  s->engineRpm = 2000;
  s->masterVolume = 0.5f;
  s->vehicleSpeed = 10;
  s->vehicleMaxSpeed = 20;
  Frames(120);
  EXPECT_NEAR(s->EffectiveLoad(), 1, 1e-3f) << "the simulated pedal follows the throttle";
  // At 2000 rpm and full load the first layer's gain is 1, which leaves the master volume of 0.5.
  EXPECT_NEAR(s->Voices()[0]->volume, 0.5f, 1e-3f);
  // Road noise grows with the square of the speed share: (10 / 20)² = 0.25.
  EXPECT_NEAR(s->RoadGain(), s->roadVolume * 0.25f, 1e-4f);
  EXPECT_EQ(s->Voices()[0]->spatialBlend, 1.0f) << "an opponent's engine sits in the world";
  s->role = EngineSoundSynth::Role::Player;
  Frame();
  EXPECT_EQ(s->Voices()[0]->spatialBlend, 0.0f);

  // A copy takes the settings, not the running state.
  auto* copy = world->CreateNode("Copy")->Add<EngineSoundSynth>();
  copy->CopySettingsFrom(*s);
  EXPECT_EQ(copy->RpmLimit(), 8000);
  EXPECT_EQ(copy->layers.size(), 3u);
  // The source is still at 2000 rpm here, so 0 shows that its speed was not copied.
  EXPECT_EQ(copy->engineRpm, 0);
}

}  // namespace
}  // namespace km::test
