// Automatic quality's decisions on recorded frame-time sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GlContext.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/render/QualityStepper.h"
#include "platform/render/Shader.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

constexpr float kBudget = 1.0f / 60.0f;
using Stepper = QualityStepper;

// A recorded stretch: `frames` frames of `ms` milliseconds each.
struct Stretch {
  int frames;
  float ms;
};

// Feeds the stretches and returns the level after each one.
std::vector<int> Play(Stepper& s, const std::vector<Stretch>& recording) {
  std::vector<int> levels;
  for (const Stretch& st : recording) {
    for (int i = 0; i < st.frames; ++i) s.AddFrame(st.ms / 1000.0f);
    levels.push_back(s.Level());
  }
  return levels;
}

constexpr int kDecision = Stepper::kWindowFrames + Stepper::kSettleFrames;  // frames per judged window

TEST(QualityStepper, StepsDownUntilTheFrameFitsAndNoFurther) {
  Stepper s(kBudget);
  s.Begin(0);
  // 28 ms frames for three windows: three steps down; then the frame fits at 15 ms and stays.
  auto levels = Play(s, {{kDecision, 28}, {kDecision, 28}, {kDecision, 28}, {kDecision * 4, 15}});
  EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 3}));
  EXPECT_TRUE(s.MarkedTooSlow(0) && s.MarkedTooSlow(1) && s.MarkedTooSlow(2));
  EXPECT_FALSE(s.MarkedTooSlow(3));

  // Always too slow: down to the floor, never below it.
  Stepper floor(kBudget);
  floor.Begin(0);
  Play(floor, {{kDecision * (Stepper::Floor() + 4), 80}});
  EXPECT_EQ(floor.Level(), Stepper::Floor());
  EXPECT_EQ(floor.Changes(), Stepper::Floor());
}

TEST(QualityStepper, StepsUpWithRoomButOnlyIntoLevelsNotFoundTooSlow) {
  Stepper s(kBudget);
  s.Begin(4);  // a stored level from a slower day
  auto levels = Play(s, {{kDecision, 6}, {kDecision, 6}, {kDecision, 6}, {kDecision, 6}, {kDecision * 3, 6}});
  EXPECT_EQ(levels, (std::vector<int>{3, 2, 1, 0, 0}));

  // Too slow at 0, fast at 1: it goes back to 1 and stays there instead of trying 0 again.
  Stepper again(kBudget);
  again.Begin(0);
  levels = Play(again, {{kDecision, 25}, {kDecision * 10, 5}});
  EXPECT_EQ(levels, (std::vector<int>{1, 1}));
}

TEST(QualityStepper, HitchesAndTheBandBetweenTheMarginsChangeNothing) {
  struct Case {
    const char* what;
    std::vector<Stretch> recording;
  };
  const std::vector<Case> cases = {
      {"one long frame in every window", {{20, 14}, {1, 250}, {30, 14}, {1, 250}, {30, 14}, {1, 250}, {40, 14}}},
      {"a shade over the room margin", {{kDecision * 6, 1000 * kBudget * Stepper::kRoomMargin * 1.05f}}},
      {"a shade under the slow margin", {{kDecision * 6, 1000 * kBudget * Stepper::kSlowMargin * 0.97f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stepper s(kBudget);
    s.Begin(2);
    Play(s, c.recording);
    EXPECT_EQ(s.Level(), 2);
    EXPECT_EQ(s.Changes(), 0);
  }
}

TEST(QualityStepper, NeverOscillatesWhateverTheFramesDo) {
  // The picture gets cheaper and the game faster in turn, the worst case for a naive stepper:
  // every level may be left downwards once and entered upwards only while not found too slow.
  Stepper s(kBudget);
  s.Begin(0);
  std::vector<Stretch> seesaw;
  for (int i = 0; i < 40; ++i) seesaw.push_back({kDecision, i % 2 ? 4.0f : 30.0f});
  Play(s, seesaw);
  EXPECT_LE(s.Changes(), 2 * (Stepper::Floor() + 1));
  int before = s.Changes();
  Play(s, seesaw);
  EXPECT_EQ(s.Changes(), before) << "settled for good";
}

TEST(QualityCalibration, StartsFromTheBestRungThatFitsMeasuredFromTheFloorUp) {
  struct Case {
    const char* what;
    std::vector<float> msPerLevel;  // what a frame costs at each rung, best first
    int chosen, tooSlow;
  };
  const std::vector<Case> cases = {
      {"a mid-range device", {40, 35, 25, 15, 12, 8}, 3, 2},
      {"a fast one fits the top", {9, 8, 7, 6, 5, 4}, 0, -1},
      {"too slow even at the floor", {90, 80, 70, 60, 50, 40}, Stepper::Floor(), Stepper::Floor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.msPerLevel.size(), Stepper::Ladder().size());
    QualityCalibration cal(kBudget);
    int frames = 0;
    while (!cal.Finished() && frames < 100) {
      // The first frames after a change still carry the last level's drawing, and one hitches.
      float ms = c.msPerLevel[static_cast<size_t>(cal.Level())];
      int atLevel = frames++ % QualityCalibration::kFramesPerLevel;
      if (atLevel == 0) ms = 200;
      if (atLevel == 2) ms *= 3;
      cal.AddFrame(ms / 1000.0f);
    }
    EXPECT_TRUE(cal.Finished());
    EXPECT_EQ(cal.Chosen(), c.chosen);
    EXPECT_EQ(cal.TooSlow(), c.tooSlow);
  }
}

class AutoQualityRace : public test::HeadlessWorld {};

TEST_F(AutoQualityRace, AFreshDeviceMeasuresItsLevelOnlyWhileFramesAreDrawnOneAfterAnother) {
  // A frame drawn only now and then (screenshots): the top level, and nothing is measured.
  AutoQuality::BeginRace();
  for (int i = 0; i < 40; ++i) {
    Frames(2);
    AutoQuality::AddFrame(0.030f);
  }
  EXPECT_EQ(AutoQuality::Level(), 0);
  EXPECT_TRUE(AutoQuality::Calibrating());
  EXPECT_FALSE(Prefs::Has(AutoQuality::kPrefKey));

  // Every frame drawn, on a device where only the floor fits: measured, started there, stored,
  // and never stepped up into what was found too slow.
  AutoQuality::BeginRace();
  int frames = 0;
  while (AutoQuality::Calibrating() && frames++ < 100) {
    Frame();
    AutoQuality::AddFrame(AutoQuality::Level() == Stepper::Floor() ? 0.010f : 0.030f);
  }
  EXPECT_FALSE(AutoQuality::Calibrating());
  EXPECT_LT(frames, 30) << "measured within the frames the race's warm-up leaves out";
  EXPECT_EQ(AutoQuality::Level(), Stepper::Floor());
  EXPECT_EQ(Prefs::GetInt(AutoQuality::kPrefKey), Stepper::Floor());
  for (int i = 0; i < kDecision * 3; ++i) {
    Frame();
    AutoQuality::AddFrame(0.004f);
  }
  EXPECT_EQ(AutoQuality::Level(), Stepper::Floor());
}

TEST_F(AutoQualityRace, ARaceStartsAtTheStoredLevelAndStoresWhereItWent) {
  Prefs::SetInt(AutoQuality::kPrefKey, 2);
  AutoQuality::BeginRace();
  EXPECT_EQ(AutoQuality::Level(), 2);
  EXPECT_FLOAT_EQ(Quality::Current().renderScale, Stepper::Ladder()[2].renderScale);
  for (int i = 0; i < kDecision; ++i) AutoQuality::AddFrame(0.040f);
  EXPECT_EQ(AutoQuality::Level(), 3);
  EXPECT_EQ(Prefs::GetInt(AutoQuality::kPrefKey), 3);
  EXPECT_FALSE(Quality::Current().softShadows);

  // A stored value that is not a level is reported and the race starts from the top.
  Prefs::SetInt(AutoQuality::kPrefKey, 99);
  LogCapture log;
  AutoQuality::BeginRace();
  EXPECT_EQ(AutoQuality::Level(), 0);
  EXPECT_TRUE(log.ContainsWarning("not one of ours"));
}

// A step down lets go of the programs only the levels above drew with; what the new level still
// draws stays, and a variant let go is built again when it is asked for after all.
TEST_F(AutoQualityRace, SteppingDownLetsGoOfWhatOnlyTheLevelsAboveDrewWith) {
  app::GlContext gl;
  if (!gl.Open("quality", 64, 64, false, false)) FAIL() << "no offscreen GL context: the install is incomplete";
  gl.MakeCurrent();
  AutoQuality::Hold(0);
  AutoQuality::BeginRace();
  struct Built {
    const char* shader;
    std::vector<std::string> keywords;
    bool keptAtTheFloor;
  };
  const std::vector<Built> built = {
      {"Lit", {"SHADOWS", "FOG"}, false},
      {"Lit", {"FOG"}, true},  // what takes no shadows draws so at every level
      {"Lit/Detail", {"SHADOWS", "FOG", "DETAIL"}, false},
      {"Sky/Gradient", {"CLOUDS", "CLOUD_DETAIL"}, false},
      {"Unlit/Color", {"FOG"}, true},
  };
  for (const Built& b : built) ASSERT_NE(Shader::Find(b.shader)->Program(b.keywords), 0u) << b.shader;
  AutoQuality::Hold(1);  // hard shadows: the rest of the best level's variants all stay
  for (const Built& b : built) EXPECT_TRUE(Shader::Find(b.shader)->IsCompiled(b.keywords)) << b.shader;

  AutoQuality::Hold(QualityStepper::Floor());
  for (const Built& b : built)
    EXPECT_EQ(Shader::Find(b.shader)->IsCompiled(b.keywords), b.keptAtTheFloor) << b.shader << " " << b.keywords.size();
  EXPECT_NE(Shader::Find("Lit")->Program({"SHADOWS", "FOG"}), 0u) << "built again when asked for";
}

}  // namespace
}  // namespace km
