#pragma once
// A railway's line: a smooth curve (uniform Catmull-Rom) through a chain of control points,
// answered by arc length: where the point at distance d along the line lies and which way the
// line points there. The curve is sampled once into a table of accumulated lengths; a query
// halves its way through that table and interpolates, so it costs O(log samples).
//
// The table is rebuilt when the number of control points changes (a child "Waypoint…" added at
// run time counts from the next query); moving a control point does not rebuild it.
#include <cstdint>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class Node;
}

class TrainPath : public km::Behaviour {
 public:
  std::vector<km::Ref<km::Node>> waypoints;  ///< control points in track order
  bool autoCollectChildren = true;           ///< take them from the children named "Waypoint…"
  bool loop = true;                          ///< the line closes from the last point to the first
  int samplesPerSegment = 12;                ///< curve samples per segment for the length table

  float Length() { return GetPathLength(); }
  float GetPathLength();
  km::vec3 GetPositionAtDistance(float distance);
  km::quat GetRotationAtDistance(float distance);
  // Both at once: the place found for the rotation is the place itself.
  void GetPoseAtDistance(float distance, km::vec3& position, km::quat& rotation);
  void EnsureBuilt();
  void Rebuild();
  void CollectChildren();
  static km::vec3 CatmullRom(const km::vec3& p0, const km::vec3& p1, const km::vec3& p2, const km::vec3& p3, float t);

  size_t SampleCount() const { return _samples.size(); }

  void OnCreate() override { Rebuild(); }

 private:
  km::vec3 Eval(int seg, float t) const;
  km::vec3 ControlPoint(int index) const;
  void Clear();

  std::vector<km::vec3> _samples;
  std::vector<float> _cum;
  float _length = 0;
  int _builtCount = -1;
  std::vector<km::Ref<km::Node>> _scratch;  // reused by CollectChildren
  uint64_t _collectedRevision = ~uint64_t{0};   // the node's children as last collected
  size_t _collectedCount = 0;
};
