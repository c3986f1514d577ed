#pragma once
// A curve of one variable made of keys with tangents, evaluated by cubic Hermite interpolation
// between keys and held flat beyond the first and last key.
#include <vector>

namespace km {

struct CurveKey {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
};

class Curve {
 public:
  Curve() = default;
  explicit Curve(std::vector<CurveKey> keys);
  // Keys through the points with tangents that make a smooth curve (the usual auto tangents).
  static Curve Smooth(const std::vector<std::pair<float, float>>& points);
  static Curve Linear(const std::vector<std::pair<float, float>>& points);
  static Curve Constant(float value);

  float Evaluate(float t) const;
  const std::vector<CurveKey>& Keys() const { return keys_; }
  void AddKey(CurveKey key);
  bool Empty() const { return keys_.empty(); }

 private:
  std::vector<CurveKey> keys_;
};

}  // namespace km
