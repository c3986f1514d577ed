#pragma once
// Working time of each frame (simulation, drawing, waiting for the drawing to finish; not the
// pacing), for the report's percentiles and the frames its 1 % low is made of.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "app/FrameSamples.h"

namespace km::app {

class FrameTimes {
 public:
  // The first frames compile shaders and fill caches: they say nothing about the steady frame.
  static constexpr long kWarmUpFrames = 30;
  // The slowest 1 % of every sample kept one by one; a longer run names no more of them.
  static constexpr size_t kSlowestKept = FrameSamples::kExactSamples / 100 + 1;
  void Add(long frame, double seconds);
  nlohmann::json Summary() const;
  size_t Held() const { return times_.Held() + slowest_.size(); }

 private:
  FrameSamples times_;
  std::vector<std::pair<double, long>> slowest_;  // a heap, its fastest frame on top
};

}  // namespace km::app
