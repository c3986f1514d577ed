#include "app/FramesShown.h"

#include <algorithm>

namespace km::app {

void FramesShown::Shown(std::chrono::steady_clock::time_point when) {
  if (shown_++ > kWarmUpFrames) gaps_.push_back(std::chrono::duration<double>(when - last_).count());
  last_ = when;
}

nlohmann::json FramesShown::Summary() const {
  nlohmann::json j = nlohmann::json::object();
  if (gaps_.empty()) return j;
  std::vector<double> sorted = gaps_;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (double g : gaps_) total += g;
  auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))]; };
  double median = at(0.5), slow = at(0.99);
  j["count"] = gaps_.size();
  j["fps"] = total > 0 ? static_cast<double>(gaps_.size()) / total : 0.0;
  j["medianFps"] = median > 0 ? 1.0 / median : 0.0;
  j["onePercentLowFps"] = slow > 0 ? 1.0 / slow : 0.0;
  return j;
}

}  // namespace km::app
