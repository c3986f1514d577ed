/*
 * Box arithmetic on centre and half-size: growing goes through the min and max corners and back,
 * while the overlap tests compare centre distances with half-sizes, so touching faces count as
 * hits.
 */
#include "platform/render/Bounds.h"

#include <algorithm>

namespace km {

Bounds Bounds::FromMinMax(const vec3& min, const vec3& max) {
  Bounds b;
  b.center = (min + max) * 0.5f;
  b.extents = (max - min) * 0.5f;
  return b;
}

void Bounds::Encapsulate(const vec3& p) { *this = FromMinMax(glm::min(Min(), p), glm::max(Max(), p)); }

void Bounds::Encapsulate(const Bounds& o) { *this = FromMinMax(glm::min(Min(), o.Min()), glm::max(Max(), o.Max())); }

bool Bounds::Contains(const vec3& p) const {
  vec3 d = glm::abs(p - center);
  return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  vec3 d = glm::abs(o.center - center);
  vec3 r = extents + o.extents;
  return d.x <= r.x && d.y <= r.y && d.z <= r.z;
}

Bounds Bounds::Transformed(const mat4& m) const {
  // Centre moves with the matrix; extents grow by the absolute rotation-scale part.
  vec3 c = vec3(m * vec4(center, 1.0f));
  mat3 a(m);
  vec3 e(0);
  // Each column of the matrix is where one local axis lands; a quarter turn about y with extents
  // (2, 1, 5) gives (5, 1, 2).
  for (int col = 0; col < 3; ++col) e += glm::abs(a[col]) * extents[col];
  Bounds b;
  b.center = c;
  b.extents = e;
  return b;
}

}  // namespace km
