#pragma once
// Frame times for the report's median and 1 % low, in memory that stops growing. A race left
// paused for an hour, or a menu left open, runs frames all along: kept one by one they would
// take the phone's memory a few bytes a frame. Every sample is kept as it came up to
// kExactSamples (half an hour at 60 frames a second, longer than any run we measure, so those
// figures stay exact); past that they are counted in steps 1 % wide, and so are the ones before.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace km::app {

class FrameSamples {
 public:
  static constexpr size_t kExactSamples = size_t{1} << 17;
  void Add(double seconds);
  size_t Count() const { return count_; }
  double Total() const { return total_; }
  // The sample at the fraction q of them in order (0.5: the median), picked from the sorted
  // samples as index q × count; from the steps, the middle of the step that index falls in.
  double At(double q) const;
  // What the samples hold in memory, in samples or steps: it stops growing past kExactSamples.
  size_t Held() const { return exact_.size() + steps_.size(); }

 private:
  void CountInSteps(double seconds);
  std::vector<double> exact_;
  std::vector<uint64_t> steps_;  // empty while every sample is kept
  size_t count_ = 0;
  double total_ = 0;
};

}  // namespace km::app
