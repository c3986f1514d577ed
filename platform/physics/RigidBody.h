#pragma once
// A body moved by the physics world. Its shape is the collider on the same node (none: it still
// moves and turns, with the inertia of a unit sphere of its mass, but touches nothing).
// After every physics step the node takes the body's pose. Moving the node from game code
// (SetPosition on the node, or on a parent) teleports the body there at the next step.
//
// Fields are read at every step; the operations act on the physics world at once.
#include <cstdint>
#include <memory>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

class btRigidBody;
class btCollisionShape;

namespace km {

class Collider;
class PhysicsWorld;
struct PhysicsHandle;

enum class ForceMode {
  Force,           // newtons, spread over the step (continuous push)
  Acceleration,    // units/s², spread over the step, whatever the mass
  Impulse,         // newton-seconds, at once
  VelocityChange,  // units/s, at once, whatever the mass
};

class RigidBody : public Behaviour {
 public:
  // Rotation and position locks per world axis.
  enum Constraint : uint32_t {
    kNone = 0,
    kFreezePositionX = 1 << 0, kFreezePositionY = 1 << 1, kFreezePositionZ = 1 << 2,
    kFreezeRotationX = 1 << 3, kFreezeRotationY = 1 << 4, kFreezeRotationZ = 1 << 5,
    kFreezePosition = 7 << 0, kFreezeRotation = 7 << 3, kFreezeAll = 63,
  };

  RigidBody();
  ~RigidBody() override;

  float mass = 1.0f;              ///< kilograms, above 0
  float drag = 0.0f;              ///< per second: speed shrinks by 1/(1 + drag·dt) each step
  float angularDrag = 0.05f;      ///< per second, the same rule for spin
  bool useGravity = true;
  bool isKinematic = false;       ///< moved only by its node or MovePosition/MoveRotation; pushes others
  float maxAngularVelocity = -1;  ///< radians per second; below 0: the world's default.
                                  ///< The solver also never turns a body more than 90° in one step.
  // When set, after every step this body sits at the leader's position + leaderOffset (world) and
  // moves with the leader's velocity; its rotation stays its own (torques, MoveRotation). Used to
  // carry a body that must turn freely on a body that rolls. A follower should collide with
  // nothing, as its position is not the solver's to decide.
  Ref<RigidBody> positionLeader;
  vec3 leaderOffset{0};
  // Drawn between its last two physics poses, so it moves smoothly when frames and physics steps
  // do not line up (60 frames over 50 steps a second). Only drawing sees this: game code always
  // reads the latest physics pose.
  bool interpolate = false;

  vec3 Velocity() const;
  void SetVelocity(const vec3& v);
  vec3 AngularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const vec3& w);
  vec3 Position() const;         // of the node's origin
  quat Rotation() const;
  // Teleports: velocities are kept; the node moves at once.
  void SetPosition(const vec3& p);
  void SetRotation(const quat& r);
  // Moves during the physics step: a kinematic body gets the velocity that takes it there, so it
  // pushes what it meets; a dynamic body takes the pose and keeps its own velocity.
  void MovePosition(const vec3& p);
  void MoveRotation(const quat& r);
  void AddForce(const vec3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const vec3& torque, ForceMode mode = ForceMode::Force);
  // Centre of mass, in the node's local space (the shape's centre at first: zero).
  vec3 CenterOfMass() const { return centerOfMass_; }
  void SetCenterOfMass(const vec3& local);
  vec3 WorldCenterOfMass() const;
  uint32_t Constraints() const { return constraints_; }
  // Frozen axes stop moving at once (their velocity component is cleared).
  void SetConstraints(uint32_t constraints);
  // Locks the spin about one axis of any direction (world space, normalised here), where the
  // per-axis locks above only know the world's axes: a wheel's roll about its own axle. The
  // spin along the axis is cleared before and after every step, so contacts can never keep it
  // turning. A zero axis clears the lock.
  void LockSpinAbout(const vec3& axis);
  vec3 SpinLockAxis() const { return spinLockAxis_; }
  Collider* ShapeCollider() const;

  void OnEnable() override;
  void OnDisable() override;

  // Internal, for the physics world and colliders.
  btRigidBody* Bullet() const { return body_.get(); }
  void RebuildShape();
  void SyncBeforeStep(float dt);
  void SyncAfterStep();
  void SyncExternalMove();  // game code moved the node: the body goes there
  void WriteNode();
  int Depth() const;
  void PrepareInterpolation();         // before drawing, before any node is moved
  void ShowInterpolated(float alpha);  // before drawing
  void RestoreAfterDrawing();          // at the start of the next frame

 private:
  void Create();
  void Destroy();
  void RebuildShapeInternal(bool refreshPairs);
  void ApplyMass();
  void ApplyFactors();
  void TeleportFromNode();
  void FollowLeader();
  void ApplySpinLock();
  void MarkAabbDirty();
  float MaxAngularSpeed() const;
  PhysicsWorld& Physics() const;

  std::unique_ptr<btRigidBody> body_;
  std::unique_ptr<btCollisionShape> ownShape_;  // compound or empty shape when the collider's won't do
  std::unique_ptr<PhysicsHandle> handle_;
  Collider* collider_ = nullptr;
  int colliderVersion_ = -1;
  float ccdThreshold_ = 0;  // the step beyond which its motion is swept (0: never)
  vec3 centerOfMass_{0};
  bool centreAtOrigin_ = true;  // centerOfMass_ is +0 in every part
  // The pose last read out of the body's matrix: game code asks many times between two changes
  // of it, and only this class and the physics step change it (each forgets what was read).
  mutable bool positionRead_ = false, rotationRead_ = false;
  mutable vec3 readPosition_{0};
  mutable quat readRotation_{1, 0, 0, 0};
  void PoseChanged() { positionRead_ = rotationRead_ = false; }
  uint32_t constraints_ = kNone;
  vec3 spinLockAxis_{0};
  // What the body was last set to, to notice changes of the fields.
  float appliedMass_ = -1;
  bool appliedKinematic_ = false;
  // Damping as Bullet takes it and the share of speed kept by hand, for the drags and step they
  // were worked out for (powers, every step, for fields that seldom change).
  struct Damping {
    float drag = -1, angularDrag = -1, dt = -1;
    float bulletLinear = 0, bulletAngular = 0, keepLinear = 1, keepAngular = 1;
  };
  Damping damping_;
  const Damping& DampingFor(float dt);
  bool appliedGravity_ = true;
  // The node pose the physics last wrote, to notice game code moving the node.
  vec3 writtenPosition_{0};
  quat writtenRotation_{1, 0, 0, 0};
  bool hasMoveTarget_ = false;
  vec3 movePosition_{0};
  quat moveRotation_{1, 0, 0, 0};
  bool registered_ = false;
  PhysicsWorld* physics_ = nullptr;  // the world it was added to; used only while registered_
  // Interpolated drawing: the pose before the last step, and the node's own pose while drawn.
  vec3 previousPosition_{0};
  quat previousRotation_{1, 0, 0, 0};
  vec3 savedLocalPosition_{0};
  quat savedLocalRotation_{1, 0, 0, 0};
  bool showingInterpolated_ = false;
  bool interpolationDue_ = false;
  friend class PhysicsWorld;
};

}  // namespace km
