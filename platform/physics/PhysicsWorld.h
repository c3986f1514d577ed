#pragma once
// The rigid-body world of a World: one physics step per fixed step of the frame (no sub-steps),
// right after every PhysicsTick. A step:
//   1. colliders and bodies take their fields (shape sizes, mass, drag, locks) and notice nodes
//      that game code moved (those bodies are teleported);
//   2. the solver advances by exactly the fixed step;
//   3. spin limits, followers (RigidBody::positionLeader), then every body's node takes its pose,
//      parents before children.
// Game code reaches it through the Physics functions (Physics.h); it is created on first use.
#include <memory>
#include <vector>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"

class btDiscreteDynamicsWorld;
class btCollisionObject;

namespace km {

class Collider;
class RigidBody;

// What a Bullet object stands for in the scene (its user pointer).
struct PhysicsHandle {
  Node* node = nullptr;
  Collider* collider = nullptr;  // the shape's owner; none for a body without a collider
  RigidBody* body = nullptr;
};

class PhysicsWorld : public WorldSystem {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  int Order() const override { return -100; }  // before systems that read poses
  void OnPhysicsStep(World& world, float dt) override;
  void OnFrameBegin(World& world) override;  // drawn poses go back to the physics poses
  void OnDraw(World& world) override;        // interpolating bodies show their in-between pose

  vec3 Gravity() const { return gravity_; }
  void SetGravity(const vec3& g);
  float defaultMaxAngularSpeed = 50.0f;  ///< rad/s; a wheel of radius 0.5 rolling at 25 units/s

  // Queries test only the objects on the layers they ask for (and only those whose bounds the
  // ray or sweep crosses), not every object in the broadphase: a ground ray meets the road's
  // few colliders instead of every building in town.
  bool Raycast(const vec3& origin, const vec3& direction, RaycastHit& hit, float maxDistance,
               LayerMask mask, TriggerQuery triggers);
  bool SphereCast(const vec3& origin, float radius, const vec3& direction, RaycastHit& hit,
                  float maxDistance, LayerMask mask, TriggerQuery triggers);
  // Steps taken so far, and the bodies in the world (for benchmarks and reports).
  long Steps() const { return steps_; }
  btDiscreteDynamicsWorld& Bullet() { return *dynamics_; }
  size_t BodyCount() const { return bodies_.size(); }

  // Internal: components register while enabled.
  void Register(RigidBody* body);
  void Unregister(RigidBody* body);
  void Register(Collider* collider);
  void Unregister(Collider* collider);
  void AddObject(btCollisionObject* object, bool isBody);
  void RemoveObject(btCollisionObject* object, bool isBody);
  void RefreshPairs(btCollisionObject* object);  // after a layer or shape change
  void OnTeleported(RigidBody* body);            // followers catch up, nodes take the poses
  void WriteAllNodes();
  void SortBodies();
  void BodiesReordered() { bodiesSorted_ = false; }

 private:
  struct Impl;
  // The collision objects on a mask's layers, kept until objects come or go or a layer changes.
  const std::vector<btCollisionObject*>& ObjectsOn(LayerMask mask);

  std::unique_ptr<Impl> impl_;
  struct MaskObjects {
    uint32_t mask;
    std::vector<btCollisionObject*> objects;
  };
  std::vector<MaskObjects> byMask_;
  uint64_t byMaskLayerRevision_ = 0;
  btDiscreteDynamicsWorld* dynamics_ = nullptr;
  std::vector<RigidBody*> bodies_;
  std::vector<Collider*> colliders_;
  vec3 gravity_{0, -9.81f, 0};
  long steps_ = 0;
  bool bodiesSorted_ = false;
};

// The physics world of the current World (made on first use); there must be a current World.
PhysicsWorld& CurrentPhysics();

}  // namespace km
