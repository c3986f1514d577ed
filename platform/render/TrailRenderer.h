#pragma once
// A ribbon left behind a moving node (skid marks): while emitting, a point is dropped whenever
// the node has moved minVertexDistance from the last dropped one, and the newest point follows
// the node in between; points fade over `time` seconds and then disappear. Turning emitting off
// stops the growth; turning it on again starts a new piece of ribbon, so two skids are not
// joined across the road between them.
#include <deque>
#include <memory>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"

namespace km {

class Material;

class TrailRenderer : public Behaviour {
 public:
  struct Point {
    vec3 position;
    double born;              // game time
    bool startsPiece = false;  // not joined to the point before it
  };

  bool emitting = true;
  float time = 5.0f;               // seconds a point lives
  float startWidth = 0.2f;         // world units at the newest point
  float endWidth = 0.2f;           // world units at the oldest point
  vec4 startColor{0.1f, 0.1f, 0.1f, 0.8f};
  vec4 endColor{0.1f, 0.1f, 0.1f, 0.0f};
  float minVertexDistance = 0.1f;  // world units
  size_t maxPoints = 512;
  vec3 alignUp{0, 1, 0};           // the ribbon lies flat across this axis (road marks)
  std::shared_ptr<Material> material;

  void Clear() {
    points_.clear();
    headLive_ = false;
  }
  const std::deque<Point>& Points() const { return points_; }
  // Width and colour of a point by its age fraction 0 (new) .. 1 (about to vanish).
  float WidthAt(float ageFraction) const;
  vec4 ColorAt(float ageFraction) const;

  void LateTick() override;
  // Switched off, the trail is hidden and stops growing; its points stay until they expire.
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::deque<Point> points_;
  bool headLive_ = false;      // the last point follows the node until it is dropped for good
  bool pieceBroken_ = true;    // the next point starts a new piece
};

}  // namespace km
