#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/MixCore.h"
#include "tests/platform/audio/AudioTestClips.h"

namespace km::test {
namespace {

audio::VoiceCommand Voice(std::shared_ptr<AudioClip> clip, double rate = 1, bool loop = true) {
  audio::VoiceCommand v;
  v.id = 7;
  v.clip = std::move(clip);
  v.rate = rate;
  v.loop = loop;
  return v;
}

// Renders one second of output in device-sized buffers.
std::vector<float> RenderSecond(audio::MixCore& core) {
  std::vector<float> out(2 * 44100);
  for (int at = 0; at < 44100; at += 441) core.Render(out.data() + 2 * at, 441);
  return out;
}

TEST(MixCore, PitchResamplesTheToneToTheExpectedFrequency) {
  struct Case {
    float hz;
    int clipRate;
    double pitch;
    int expectedHz;
  } cases[] = {{440, 44100, 1.0, 440}, {440, 44100, 2.0, 880}, {440, 44100, 0.5, 220}, {440, 22050, 1.0, 440}};
  for (const Case& c : cases) {
    audio::MixCore core;
    core.Submit({Voice(Tone(c.hz, 1.0f, c.clipRate), c.pitch * c.clipRate / 44100.0)});
    auto out = RenderSecond(core);
    // Two sign changes per cycle; the first buffer fades in, so allow a couple either way.
    EXPECT_NEAR(ZeroCrossings(out.data(), 44100, 0), 2 * c.expectedHz, 3) << c.hz << " Hz at pitch " << c.pitch;
  }
}

TEST(MixCore, GainsPanAndGlideWithoutSteps) {
  audio::MixCore core;
  auto v = Voice(Tone(440, 1.0f));
  v.gainL = 1;
  v.gainR = 0;
  core.Submit({v});
  std::vector<float> out(2 * 2048);
  core.Render(out.data(), 1024);
  core.Render(out.data() + 2048, 1024);
  float peakL = 0, peakR = 0;
  for (int i = 1024; i < 2048; ++i) {
    peakL = std::max(peakL, std::fabs(out[2 * i]));
    peakR = std::max(peakR, std::fabs(out[2 * i + 1]));
  }
  EXPECT_NEAR(peakL, 0.5f, 0.01f);
  EXPECT_EQ(peakR, 0.0f);
  // The first buffer of a new voice fades in: its first samples are far below full level.
  EXPECT_LT(std::fabs(out[2 * 10]), 0.01f);
}

TEST(MixCore, OneShotsEndLoopsWrapAndANewSerialRestarts) {
  audio::MixCore core;
  auto shot = Voice(Tone(440, 0.01f), 1, false);  // 441 frames
  shot.id = 1;
  auto loop = Voice(Tone(440, 0.01f), 1, true);
  loop.id = 2;
  core.Submit({shot, loop});
  std::vector<float> out(2 * 1000);
  core.Render(out.data(), 1000);
  auto reports = core.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].ended);
  EXPECT_FALSE(reports[1].ended);
  EXPECT_NEAR(reports[1].position, 1000 - 2 * 441, 1e-6);

  shot.serial = 1;  // played again
  shot.startPosition = 100;
  core.Submit({shot, loop});
  core.Render(nullptr, 10);
  reports = core.Reports();
  EXPECT_FALSE(reports[0].ended);
  EXPECT_NEAR(reports[0].position, 110, 1e-6);
}

TEST(MixCore, AHeldVoiceKeepsItsPlaceAndClampsTheSum) {
  audio::MixCore core;
  auto v = Voice(Tone(440, 1.0f));
  core.Submit({v});
  core.Render(nullptr, 500);
  v.running = false;
  core.Submit({v});
  core.Render(nullptr, 500);
  EXPECT_NEAR(core.Reports()[0].position, 500, 1e-6);
  // Four loud voices at once never leave -1..1.
  std::vector<audio::VoiceCommand> loud;
  for (uint64_t id = 1; id <= 4; ++id) {
    auto l = Voice(Tone(100, 1.0f));
    l.id = id;
    l.gainL = l.gainR = 1;
    loud.push_back(l);
  }
  audio::MixCore sum;
  sum.Submit(loud);
  std::vector<float> out(2 * 4410);
  sum.Render(out.data(), 2205);
  sum.Render(out.data() + 4410, 2205);
  for (float s : out) ASSERT_LE(std::fabs(s), 1.0f);
  // Quiet sound passes the output stage untouched; loud peaks bend, keeping their order.
  EXPECT_EQ(audio::SoftLimit(0.5f), 0.5f);
  EXPECT_EQ(audio::SoftLimit(-0.8f), -0.8f);
  EXPECT_LT(audio::SoftLimit(1.2f), audio::SoftLimit(2.0f));
  EXPECT_LT(audio::SoftLimit(2.0f), 1.0f);
  EXPECT_EQ(audio::SoftLimit(-2.0f), -audio::SoftLimit(2.0f));
}

TEST(SpatialGain, DistanceAndSide) {
  const quat facingForward = kIdentity;
  struct Case {
    float blend;
    vec3 at;
    float left, right;
  } cases[] = {
      {0.0f, {50, 0, 0}, 1, 1},                  // 2D ignores where it is
      {1.0f, {0, 0, 1}, 1, 1},                   // inside the minimum distance, straight ahead
      {1.0f, {0, 0, 8}, 0.25f, 0.25f},           // 4 × minDistance: a quarter
      {1.0f, {10, 0, 0}, 0, 0.2f},               // hard right
      {1.0f, {-10, 0, 0}, 0.2f, 0},              // hard left
      {1.0f, {0, 0, 300}, 0, 0},                 // beyond maxDistance
      {0.5f, {0, 0, 300}, 0.5f, 0.5f},           // half 2D
  };
  for (const Case& c : cases) {
    StereoGain g = SpatialGain(c.blend, c.at, vec3(0), facingForward, 2, 250);
    EXPECT_NEAR(g.left, c.left, 1e-3f) << c.at.x << "," << c.at.z;
    EXPECT_NEAR(g.right, c.right, 1e-3f) << c.at.x << "," << c.at.z;
  }
  // The listener's turn counts: facing +x, a source at +z is on the left.
  StereoGain turned = SpatialGain(1, vec3(0, 0, 10), vec3(0), Euler(0, 90, 0), 2, 250);
  EXPECT_GT(turned.left, turned.right);
}

}  // namespace
}  // namespace km::test
