// The delivered frame rate of the report, from the moments frames reach the screen.
#include <gtest/gtest.h>

#include "app/FramesShown.h"

namespace km {
namespace {

using Clock = std::chrono::steady_clock;

TEST(FramesShown, CountsTheFramesShownAfterTheWarmUpWithTheirSlowestGaps) {
  app::FramesShown shown;
  Clock::time_point t{};
  auto after = [&](double seconds) {
    t += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    shown.Shown(t);
  };
  // The warm-up's slow frames say nothing about the run.
  for (long i = 0; i <= app::FramesShown::kWarmUpFrames; ++i) after(0.5);
  EXPECT_TRUE(shown.Summary().empty());
  // 99 frames a thirtieth of a second apart and one that took a fifth: fewer frames a second
  // were shown than the median says.
  for (int i = 0; i < 99; ++i) after(1.0 / 30);
  after(0.2);
  nlohmann::json s = shown.Summary();
  EXPECT_EQ(s["count"], 100);
  EXPECT_NEAR(s["medianFps"].get<double>(), 30.0, 0.01);
  EXPECT_NEAR(s["onePercentLowFps"].get<double>(), 5.0, 0.01);
  EXPECT_NEAR(s["fps"].get<double>(), 100 / (99.0 / 30 + 0.2), 0.01);
}

}  // namespace
}  // namespace km
