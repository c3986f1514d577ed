#pragma once
// Conversions between our math types and Bullet's. Private to platform/physics.
#include <btBulletDynamicsCommon.h>

#include "platform/core/Math.h"

namespace km::bt {
inline btVector3 V(const vec3& v) { return btVector3(v.x, v.y, v.z); }
inline vec3 V(const btVector3& v) { return vec3(v.x(), v.y(), v.z()); }
inline btQuaternion Q(const quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline quat Q(const btQuaternion& q) { return quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform T(const vec3& p, const quat& r) { return btTransform(Q(r), V(p)); }
}  // namespace km::bt
