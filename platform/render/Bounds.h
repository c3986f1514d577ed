#pragma once
// An axis-aligned box: what meshes, renderers and particle clouds occupy, used for culling and
// for content that measures scene objects (a car's footprint, a wheel's centre).
#include "platform/core/Math.h"

namespace km {

struct Bounds {
  vec3 center{0};
  vec3 extents{0};  // half the size along each axis

  Bounds() = default;
  Bounds(const vec3& c, const vec3& size) : center(c), extents(size * 0.5f) {}
  static Bounds FromMinMax(const vec3& min, const vec3& max);

  vec3 Min() const { return center - extents; }
  vec3 Max() const { return center + extents; }
  vec3 Size() const { return extents * 2.0f; }
  void Encapsulate(const vec3& point);
  void Encapsulate(const Bounds& other);
  bool Contains(const vec3& point) const;
  bool Intersects(const Bounds& other) const;
  // Squared distance from a point to the nearest point of the box (0 inside).
  float SqrDistance(const vec3& point) const {
    vec3 d = glm::max(glm::abs(point - center) - extents, vec3(0));
    return glm::dot(d, d);
  }
  // The box around this one after a transform (eight corners).
  Bounds Transformed(const mat4& m) const;
};

}  // namespace km
