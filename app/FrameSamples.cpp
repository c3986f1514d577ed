/*
 * Collects durations and finds the one at a given fraction of their sorted order. Add keeps exact
 * values up to the limit, then moves them all into logarithmic step counts. An empty steps_ tells
 * Add and At which form is in use.
 */
#include "app/FrameSamples.h"

#include <algorithm>
#include <cmath>

namespace km::app {

namespace {
// A microsecond to a hundred seconds covers any frame; shorter or longer ones go in the end steps.
constexpr double kShortest = 1e-6, kStepRatio = 1.01;
const double kLogStep = std::log(kStepRatio);
// ln(1e8) / ln(1.01) is about 1851.3, so there are 1852 steps.
const size_t kSteps = static_cast<size_t>(std::ceil(std::log(100.0 / kShortest) / kLogStep));

size_t StepOf(double seconds) {
  // The negated test also sends NaN to step 0, before it can reach the cast.
  if (!(seconds > kShortest)) return 0;
  return std::min(kSteps - 1, static_cast<size_t>(std::log(seconds / kShortest) / kLogStep));
}
double MiddleOf(size_t step) { return kShortest * std::pow(kStepRatio, static_cast<double>(step) + 0.5); }
}  // namespace

void FrameSamples::Add(double seconds) {
  ++count_;
  total_ += seconds;
  if (steps_.empty() && exact_.size() < kExactSamples) {
    exact_.push_back(seconds);
    return;
  }
  if (steps_.empty()) {
    steps_.assign(kSteps, 0);
    for (double s : exact_) CountInSteps(s);
    // The swap frees the buffer; clear() would keep its capacity.
    std::vector<double>().swap(exact_);
  }
  CountInSteps(seconds);
}

void FrameSamples::CountInSteps(double seconds) { ++steps_[StepOf(seconds)]; }

double FrameSamples::At(double q) const {
  if (count_ == 0) return 0;
  // For 5 samples, q 0.5 gives index 2, and q 1 is held to the last, 4.
  size_t rank = std::min(count_ - 1, static_cast<size_t>(q * static_cast<double>(count_)));
  if (steps_.empty()) {
    std::vector<double> sorted = exact_;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(rank), sorted.end());
    return sorted[rank];
  }
  size_t below = 0;
  for (size_t step = 0; step < steps_.size(); ++step) {
    below += steps_[step];
    if (below > rank) return MiddleOf(step);
  }
  return MiddleOf(steps_.size() - 1);
}

}  // namespace km::app
