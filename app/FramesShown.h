#pragma once
// When each drawn frame was handed to the screen, for the report's delivered frame rate. The
// frame times count the work of a frame; a player sees the frames that reach the screen, which
// pacing, a swap waiting for the display or a renderer falling behind can make fewer.
#include <chrono>
#include <nlohmann/json.hpp>

#include "app/FrameSamples.h"

namespace km::app {

class FramesShown {
 public:
  // The same warm-up the frame times leave out: shaders compiled, caches filled.
  static constexpr long kWarmUpFrames = 30;
  void Shown(std::chrono::steady_clock::time_point when);
  void Shown() { Shown(std::chrono::steady_clock::now()); }
  // Frames shown per second over the run after the warm-up, with the median and the 1 % low of
  // the gaps between them; empty without two frames to measure between.
  nlohmann::json Summary() const;
  size_t Held() const { return gaps_.Held(); }

 private:
  long shown_ = 0;
  std::chrono::steady_clock::time_point last_{};
  FrameSamples gaps_;
};

}  // namespace km::app
