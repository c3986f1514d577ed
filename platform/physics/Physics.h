#pragma once
// Queries and settings of the rigid-body world of the current World: 32 layers with a collision
// matrix, ray casts and sphere sweeps against a layer mask. The objects themselves are RigidBody
// and the colliders (SphereCollider, BoxCollider, MeshCollider), behaviours on nodes.
//
// Layers are the node's layer (Node::Layer, 0..31). Two colliders touch when their layers are
// allowed to collide in the matrix; queries ignore the matrix and test only their own mask.
#include <cstdint>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {

class Collider;
class RigidBody;

// A set of layers, one bit per layer.
struct LayerMask {
  uint32_t value = 0;
  constexpr LayerMask() = default;
  constexpr explicit LayerMask(uint32_t bits) : value(bits) {}
  static constexpr LayerMask Of(int layer) { return LayerMask(layer >= 0 && layer < 32 ? 1u << layer : 0u); }
  static constexpr LayerMask All() { return LayerMask(0xffffffffu); }
  constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
  constexpr bool Empty() const { return value == 0; }
  constexpr LayerMask operator|(LayerMask o) const { return LayerMask(value | o.value); }
  constexpr bool operator==(const LayerMask&) const = default;
};

// Whether a query may report trigger colliders.
enum class TriggerQuery { UseGlobal, Ignore, Collide };

struct RaycastHit {
  vec3 point{0};       // world position of the hit
  vec3 normal{0};      // surface normal at the hit, facing the query
  float distance = 0;  // along the query direction from its origin (a sweep: how far the sphere got)
  Ref<Collider> collider;
  Ref<RigidBody> rigidbody;  // the body the collider belongs to, if any
};

namespace Physics {
inline constexpr int kLayerCount = 32;

// The collision matrix. Settings of the build, shared by every World; all pairs collide at first.
void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
bool GetIgnoreLayerCollision(int layerA, int layerB);
bool LayersCollide(int layerA, int layerB);
void ResetLayerCollisions();

// Whether queries with TriggerQuery::UseGlobal report triggers (true at first).
void SetQueriesHitTriggers(bool hit);
bool QueriesHitTriggers();

// On the current World's physics. direction need not be normalised; a zero direction hits nothing.
bool Raycast(const vec3& origin, const vec3& direction, RaycastHit& hit, float maxDistance,
             LayerMask mask = LayerMask::All(), TriggerQuery triggers = TriggerQuery::UseGlobal);
bool Raycast(const vec3& origin, const vec3& direction, float maxDistance,
             LayerMask mask = LayerMask::All(), TriggerQuery triggers = TriggerQuery::UseGlobal);
// Sweeps a sphere of the radius from origin along direction. Something the sphere already
// overlaps at its start is reported at distance 0. Fixed boxes and meshes are surfaces: a ray
// that starts inside one reports where it leaves.
bool SphereCast(const vec3& origin, float radius, const vec3& direction, RaycastHit& hit,
                float maxDistance, LayerMask mask = LayerMask::All(),
                TriggerQuery triggers = TriggerQuery::UseGlobal);

vec3 Gravity();
void SetGravity(const vec3& gravity);
// Spin limit of bodies that have none of their own (RigidBody::maxAngularVelocity < 0), rad/s.
float DefaultMaxAngularSpeed();
void SetDefaultMaxAngularSpeed(float radiansPerSecond);
}  // namespace Physics

}  // namespace km
