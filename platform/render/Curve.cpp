/*
 * Keeps keys sorted by time and evaluates a cubic between the two around a given time. The
 * factories differ in the tangents they give the keys; Evaluate then treats every curve alike.
 * Sorting in the constructor and AddKey is what lets the lookup use a binary search.
 */
#include "platform/render/Curve.h"

#include <algorithm>

namespace km {

Curve::Curve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {
  std::sort(keys_.begin(), keys_.end(), [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

void Curve::AddKey(CurveKey key) {
  keys_.push_back(key);
  std::sort(keys_.begin(), keys_.end(), [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

Curve Curve::Linear(const std::vector<std::pair<float, float>>& points) {
  std::vector<CurveKey> keys;
  for (size_t i = 0; i < points.size(); ++i) {
    CurveKey k{points[i].first, points[i].second, 0, 0};
    if (i > 0) {
      // Points (0, 0) and (2, 4) give slope 2 at both ends, making the cubic a straight line.
      // Neighbours come from list order, before sorting, so pass points in ascending time.
      float dt = points[i].first - points[i - 1].first;
      k.inTangent = dt != 0 ? (points[i].second - points[i - 1].second) / dt : 0;
    }
    if (i + 1 < points.size()) {
      float dt = points[i + 1].first - points[i].first;
      k.outTangent = dt != 0 ? (points[i + 1].second - points[i].second) / dt : 0;
    }
    keys.push_back(k);
  }
  return Curve(std::move(keys));
}

Curve Curve::Smooth(const std::vector<std::pair<float, float>>& points) {
  std::vector<CurveKey> keys;
  for (size_t i = 0; i < points.size(); ++i) {
    // End points keep slope 0, so the curve leaves and arrives flat.
    float slope = 0;
    if (i > 0 && i + 1 < points.size()) {
      float dt = points[i + 1].first - points[i - 1].first;
      slope = dt != 0 ? (points[i + 1].second - points[i - 1].second) / dt : 0;
    }
    keys.push_back({points[i].first, points[i].second, slope, slope});
  }
  return Curve(std::move(keys));
}

Curve Curve::Constant(float value) { return Curve({{0, value, 0, 0}}); }

float Curve::Evaluate(float t) const {
  if (keys_.empty()) return 0;
  if (t <= keys_.front().time) return keys_.front().value;
  if (t >= keys_.back().time) return keys_.back().value;
  // t lies strictly between the first and last times here, so the key found has one before it.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), t, [](float v, const CurveKey& k) { return v < k.time; });
  const CurveKey& b = *it;
  const CurveKey& a = *(it - 1);
  float dt = b.time - a.time;
  if (dt <= 0) return b.value;
  float s = (t - a.time) / dt;
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  // Tangents are per unit of time while s runs 0..1, hence the factor dt.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace km
