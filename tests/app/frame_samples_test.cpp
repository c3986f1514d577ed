// The report's frame figures from memory that stays the same however long a run goes on: a
// race left paused, a menu left open, still draw frames and time them.
#include <gtest/gtest.h>

#include "app/FrameTimes.h"
#include "app/FramesShown.h"

namespace km {
namespace {

using Clock = std::chrono::steady_clock;

// Every fiftieth frame a slow one: the median is the steady frame, the 1 % low the slow one.
double WorkOf(long frame) { return frame % 50 == 0 ? 0.050 : 0.010; }

TEST(FrameSamples, ALongRunHoldsNoMoreThanTheExactSamplesAndKeepsItsFigures) {
  app::FrameTimes times;
  app::FramesShown shown;
  Clock::time_point t{};
  long frame = 0;
  auto run = [&](long frames) {
    for (long end = frame + frames; frame < end; ++frame) {
      times.Add(frame, WorkOf(frame));
      t += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(WorkOf(frame)));
      shown.Shown(t);
    }
  };
  run(static_cast<long>(app::FrameSamples::kExactSamples) + 1000);
  const size_t timesHeld = times.Held(), shownHeld = shown.Held();
  run(3 * static_cast<long>(app::FrameSamples::kExactSamples));
  EXPECT_EQ(times.Held(), timesHeld);
  EXPECT_EQ(shown.Held(), shownHeld);

  nlohmann::json s = times.Summary();
  EXPECT_NEAR(s["medianMs"].get<double>(), 10.0, 0.1);
  EXPECT_NEAR(s["p99Ms"].get<double>(), 50.0, 0.5);
  EXPECT_EQ(s["count"].get<size_t>(), static_cast<size_t>(frame - app::FrameTimes::kWarmUpFrames));
  ASSERT_EQ(s["slowest"].size(), app::FrameTimes::kSlowestKept);
  for (const auto& slow : s["slowest"]) EXPECT_EQ(slow["frame"].get<long>() % 50, 0);

  nlohmann::json d = shown.Summary();
  EXPECT_NEAR(d["medianFps"].get<double>(), 100.0, 1.0);
  EXPECT_NEAR(d["onePercentLowFps"].get<double>(), 20.0, 0.2);
  EXPECT_NEAR(d["fps"].get<double>(), 1.0 / (0.98 * 0.010 + 0.02 * 0.050), 0.5);
}

}  // namespace
}  // namespace km
