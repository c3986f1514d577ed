#include "app/FrameTimes.h"

#include <algorithm>
#include <functional>

namespace km::app {

void FrameTimes::Add(long frame, double seconds) {
  if (frame < kWarmUpFrames) return;
  times_.Add(seconds);
  std::pair<double, long> entry{seconds, frame};
  auto fasterOnTop = std::greater<std::pair<double, long>>{};
  if (slowest_.size() < kSlowestKept) {
    slowest_.push_back(entry);
    std::push_heap(slowest_.begin(), slowest_.end(), fasterOnTop);
  } else if (seconds > slowest_.front().first) {
    std::pop_heap(slowest_.begin(), slowest_.end(), fasterOnTop);
    slowest_.back() = entry;
    std::push_heap(slowest_.begin(), slowest_.end(), fasterOnTop);
  }
}

nlohmann::json FrameTimes::Summary() const {
  nlohmann::json j;
  j["warmUpFramesSkipped"] = kWarmUpFrames;
  j["count"] = times_.Count();
  if (times_.Count() == 0) return j;
  double median = times_.At(0.5), slow = times_.At(0.99);
  j["medianMs"] = median * 1000;
  j["p99Ms"] = slow * 1000;
  j["medianFps"] = median > 0 ? 1.0 / median : 0.0;
  j["onePercentLowFps"] = slow > 0 ? 1.0 / slow : 0.0;  // the frame rate of the slowest 1 %
  // Which frames the 1 % low is made of: a hitch (a shader compiled late, a scene part built)
  // shows as a frame number, steady slowness as many.
  std::vector<std::pair<double, long>> order = slowest_;
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  size_t n = std::min({order.size(), std::max<size_t>(1, times_.Count() / 100 + 1)});
  j["slowest"] = nlohmann::json::array();
  for (size_t i = 0; i < n; ++i) j["slowest"].push_back({{"frame", order[i].second}, {"ms", order[i].first * 1000}});
  return j;
}

}  // namespace km::app
