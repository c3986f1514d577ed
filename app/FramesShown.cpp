/*
 * Records the gaps between successive shown frames and sums them up as frame rates.
 */
#include "app/FramesShown.h"

namespace km::app {

void FramesShown::Shown(std::chrono::steady_clock::time_point when) {
  // The first 31 calls only set last_; the 32nd adds the first gap, measured from the 31st.
  if (shown_++ > kWarmUpFrames) gaps_.Add(std::chrono::duration<double>(when - last_).count());
  last_ = when;
}

nlohmann::json FramesShown::Summary() const {
  nlohmann::json j = nlohmann::json::object();
  if (gaps_.Count() == 0) return j;
  double total = gaps_.Total(), median = gaps_.At(0.5), slow = gaps_.At(0.99);
  j["count"] = gaps_.Count();
  j["fps"] = total > 0 ? static_cast<double>(gaps_.Count()) / total : 0.0;
  j["medianFps"] = median > 0 ? 1.0 / median : 0.0;
  j["onePercentLowFps"] = slow > 0 ? 1.0 / slow : 0.0;
  return j;
}

}  // namespace km::app
