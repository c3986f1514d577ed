// A dynamic or kinematic Bullet body that keeps its node in step.
//
// Sections: life · shape and mass · fields each step · after the step · operations
#include "platform/physics/RigidBody.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

namespace km {

namespace {
// Bullet's damping keeps pow(1 - d, dt) of the speed per step; ours keeps 1 / (1 + drag·dt).
// Bullet takes damping as the share of speed lost per second. A strong drag (above about 10 per
// second at 50 steps a second) loses so nearly all of it that the share rounds to 1 in a float,
// and the body would stop dead every step. Bullet is given at most what it can hold; the rest of
// the step's loss is applied before the step (ExtraKeep).
constexpr float kLeastKeptPerSecond = 1e-4f;
float BulletDamping(float drag, float dt) {
  if (!(drag > 0)) return 0;
  float keep = 1.0f / (1.0f + drag * dt);
  float keptPerSecond = std::max(std::pow(keep, 1.0f / dt), kLeastKeptPerSecond);
  return std::clamp(1.0f - keptPerSecond, 0.0f, 1.0f);
}
// The share of speed to take off by hand this step, beyond what Bullet's damping does.
float ExtraKeep(float drag, float dt) {
  if (!(drag > 0) || !(dt > 0)) return 1;
  float keep = 1.0f / (1.0f + drag * dt);
  float bulletKeep = std::pow(std::max(std::pow(keep, 1.0f / dt), kLeastKeptPerSecond), dt);
  return std::min(1.0f, keep / bulletKeep);
}
bool BasisIsFinite(const btMatrix3x3& m) {
  for (int r = 0; r < 3; ++r)
    if (!std::isfinite(m[r].x() + m[r].y() + m[r].z())) return false;
  return true;
}
// Every part +0, not -0: only then does a turn leave it +0 (a -0 can come back as +0).
bool IsPlusZero(const vec3& v) { return !std::signbit(v.x) && !std::signbit(v.y) && !std::signbit(v.z) && v == vec3(0); }
bool Moved(const vec3& a, const vec3& b) { return glm::length2(a - b) > 1e-10f * (1.0f + glm::length2(a)); }
bool Turned(const quat& a, const quat& b) { return std::fabs(glm::dot(a, b)) < 1.0f - 1e-7f; }
}  // namespace

// --- life -----------------------------------------------------------------------------------------

RigidBody::RigidBody() : handle_(std::make_unique<PhysicsHandle>()) {}
RigidBody::~RigidBody() { Destroy(); }

void RigidBody::OnEnable() { Create(); }
void RigidBody::OnDisable() {
  Destroy();
  // Its collider becomes plain scenery again only if the body is gone for good.
  if (collider_ && collider_->IsLive()) collider_->AttachToBody(false);
  collider_ = nullptr;
}

void RigidBody::Create() {
  if (body_) return;
  PhysicsWorld& physics = GetWorld().System<PhysicsWorld>();
  physics_ = &physics;
  handle_->node = &GetNode();
  handle_->body = this;
  btRigidBody::btRigidBodyConstructionInfo info(std::max(mass, 1e-6f), nullptr, nullptr);
  body_ = std::make_unique<btRigidBody>(info);
  body_->setUserPointer(handle_.get());
  body_->setActivationState(DISABLE_DEACTIVATION);
  body_->setFlags(body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  RebuildShapeInternal(false);
  Node& n = GetNode();
  body_->setCenterOfMassTransform(bt::T(n.Position() + n.Rotation() * centerOfMass_, n.Rotation()));
  PoseChanged();
  writtenPosition_ = previousPosition_ = n.Position();
  writtenRotation_ = previousRotation_ = n.Rotation();
  ApplyMass();
  ApplyFactors();
  physics.AddObject(body_.get(), true);
  physics.Register(this);
  registered_ = true;
}

void RigidBody::Destroy() {
  if (!body_) return;
  if (registered_) {
    if (PhysicsWorld* physics = GetWorld().FindSystem<PhysicsWorld>()) {
      physics->RemoveObject(body_.get(), true);
      physics->Unregister(this);
    }
    registered_ = false;
  }
  body_.reset();
  ownShape_.reset();
}

// The world it was added to is asked for at every step; while the body is in it, that world is
// alive (its end takes every body out).
PhysicsWorld& RigidBody::Physics() const {
  if (registered_ && physics_) return *physics_;
  return GetWorld().System<PhysicsWorld>();
}

int RigidBody::Depth() const {
  int d = 0;
  for (const Node* n = GetNode().Parent(); n; n = n->Parent()) ++d;
  return d;
}

// --- shape and mass ---------------------------------------------------------------------------------

Collider* RigidBody::ShapeCollider() const {
  for (Collider* c : GetNode().GetAll<Collider>())
    if (c->IsLive() && !dynamic_cast<MeshCollider*>(c)) return c;
  return nullptr;
}

void RigidBody::RebuildShape() { RebuildShapeInternal(true); }

void RigidBody::RebuildShapeInternal(bool refreshPairs) {
  if (!body_) return;
  Collider* previous = collider_;
  collider_ = ShapeCollider();
  if (previous && previous != collider_ && previous->IsLive()) previous->AttachToBody(false);
  if (collider_) collider_->AttachToBody(true);
  handle_->collider = collider_;

  btCollisionShape* shape = collider_ ? collider_->Shape() : nullptr;
  colliderVersion_ = collider_ ? collider_->ShapeVersion() : -1;
  ownShape_.reset();
  if (!shape) {
    ownShape_ = std::make_unique<btEmptyShape>();
    shape = ownShape_.get();
  } else if (glm::length2(centerOfMass_) > 0) {
    auto compound = std::make_unique<btCompoundShape>(false, 1);
    compound->addChildShape(btTransform(btQuaternion::getIdentity(), bt::V(-centerOfMass_)), shape);
    ownShape_ = std::move(compound);
    shape = ownShape_.get();
  }
  body_->setCollisionShape(shape);
  // Fast, small bodies (a drive sphere at full speed) would pass through thin walls. Below a
  // step of its own half size a body overlaps anything in its way at some step, so the sweep
  // (the dearest part of a step) runs only above that.
  btVector3 lo, hi;
  shape->getAabb(btTransform::getIdentity(), lo, hi);
  float smallest = std::min({hi.x() - lo.x(), hi.y() - lo.y(), hi.z() - lo.z()}) * 0.5f;
  ccdThreshold_ = collider_ && smallest > 0 ? smallest : 0.0f;
  body_->setCcdMotionThreshold(positionLeader ? 0.0f : ccdThreshold_);
  if (collider_ && smallest > 0) {
    body_->setCcdSweptSphereRadius(smallest * 0.9f);
  }
  appliedMass_ = -1;  // inertia follows the shape
  ApplyMass();
  if (refreshPairs && registered_) Physics().RefreshPairs(body_.get());
}

void RigidBody::ApplyMass() {
  if (!body_) return;
  float m = mass > 0 ? mass : 1e-6f;
  if (m == appliedMass_ && isKinematic == appliedKinematic_) return;
  if (!(mass > 0)) LogWarning(Str("physics: body \"", GetNode().Name(), "\" has mass ", mass, "; using a tiny mass"));
  btVector3 inertia(0, 0, 0);
  btCollisionShape* base = collider_ ? collider_->BaseShape() : nullptr;
  if (base) base->calculateLocalInertia(m, inertia);
  else inertia = btVector3(0.1f, 0.1f, 0.1f) * m;  // a ball of radius 0.5
  int flags = body_->getCollisionFlags();
  if (isKinematic) {
    body_->setMassProps(0, btVector3(0, 0, 0));
    body_->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    body_->setMassProps(m, inertia);
    body_->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
  }
  body_->updateInertiaTensor();
  if (isKinematic != appliedKinematic_ && registered_) Physics().RefreshPairs(body_.get());
  appliedMass_ = m;
  appliedKinematic_ = isKinematic;
}

void RigidBody::ApplyFactors() {
  if (!body_) return;
  auto axis = [&](uint32_t bit) { return (constraints_ & bit) ? 0.0f : 1.0f; };
  btVector3 lin(axis(kFreezePositionX), axis(kFreezePositionY), axis(kFreezePositionZ));
  btVector3 ang(axis(kFreezeRotationX), axis(kFreezeRotationY), axis(kFreezeRotationZ));
  body_->setLinearFactor(lin);
  body_->setAngularFactor(ang);
  body_->setLinearVelocity(body_->getLinearVelocity() * lin);
  body_->setAngularVelocity(body_->getAngularVelocity() * ang);
}

// --- fields each step ------------------------------------------------------------------------------

void RigidBody::SyncBeforeStep(float dt) {
  if (!body_) return;
  if (collider_ && collider_->ShapeVersion() != colliderVersion_) RebuildShape();
  ApplyMass();
  // A follower's place after the step is its leader's: a sweep of its own motion guards nothing.
  body_->setCcdMotionThreshold(positionLeader ? 0.0f : ccdThreshold_);
  if (collider_) {
    int flags = body_->getCollisionFlags();
    int trigger = btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body_->setCollisionFlags(collider_->isTrigger ? flags | trigger : flags & ~trigger);
  }
  body_->setGravity(useGravity && !isKinematic ? bt::V(Physics().Gravity()) : btVector3(0, 0, 0));
  const Damping& d = DampingFor(dt);
  body_->setDamping(d.bulletLinear, d.bulletAngular);
  if (!isKinematic) {
    if (d.keepLinear < 1) body_->setLinearVelocity(body_->getLinearVelocity() * d.keepLinear);
    if (d.keepAngular < 1) body_->setAngularVelocity(body_->getAngularVelocity() * d.keepAngular);
  }

  Node& n = GetNode();
  if (isKinematic) {
    // Bullet turns the change of a kinematic pose into the velocity that pushes others.
    vec3 p = hasMoveTarget_ ? movePosition_ : n.Position();
    quat r = hasMoveTarget_ ? moveRotation_ : n.Rotation();
    body_->setWorldTransform(bt::T(p + r * centerOfMass_, r));
    PoseChanged();
    return;
  }
  SyncExternalMove();
  ApplySpinLock();
  previousPosition_ = Position();
  previousRotation_ = Rotation();
}

const RigidBody::Damping& RigidBody::DampingFor(float dt) {
  Damping& d = damping_;
  if (d.drag == drag && d.angularDrag == angularDrag && d.dt == dt) return d;
  d.drag = drag;
  d.angularDrag = angularDrag;
  d.dt = dt;
  d.bulletLinear = BulletDamping(drag, dt);
  d.bulletAngular = BulletDamping(angularDrag, dt);
  d.keepLinear = ExtraKeep(drag, dt);
  d.keepAngular = ExtraKeep(angularDrag, dt);
  return d;
}

void RigidBody::SyncExternalMove() {
  if (!body_ || isKinematic) return;
  Node& n = GetNode();
  if (Moved(n.Position(), writtenPosition_) || Turned(n.Rotation(), writtenRotation_)) TeleportFromNode();
}

void RigidBody::TeleportFromNode() {
  Node& n = GetNode();
  body_->setCenterOfMassTransform(bt::T(n.Position() + n.Rotation() * centerOfMass_, n.Rotation()));
  PoseChanged();
  writtenPosition_ = previousPosition_ = n.Position();
  writtenRotation_ = previousRotation_ = n.Rotation();
  MarkAabbDirty();
}

// --- after the step ----------------------------------------------------------------------------------

float RigidBody::MaxAngularSpeed() const {
  if (maxAngularVelocity >= 0) return maxAngularVelocity;
  return Physics().defaultMaxAngularSpeed;
}

void RigidBody::SyncAfterStep() {
  PoseChanged();  // the step has moved it
  if (!body_ || isKinematic) return;
  float limit = MaxAngularSpeed();
  btVector3 w = body_->getAngularVelocity();
  float speed = w.length();
  if (speed > limit && speed > 0) body_->setAngularVelocity(w * (limit / speed));
  ApplySpinLock();
}

void RigidBody::ApplySpinLock() {
  if (!body_ || spinLockAxis_ == vec3(0)) return;
  btVector3 axis = bt::V(spinLockAxis_);
  btVector3 w = body_->getAngularVelocity();
  body_->setAngularVelocity(w - axis * w.dot(axis));
}

void RigidBody::LockSpinAbout(const vec3& axis) {
  float len = glm::length(axis);
  spinLockAxis_ = len > 1e-6f && std::isfinite(len) ? axis / len : vec3(0);
  ApplySpinLock();
}

void RigidBody::FollowLeader() {
  RigidBody* leader = positionLeader.Get();
  if (!body_ || !leader || leader == this || !leader->body_) return;
  btTransform t = body_->getWorldTransform();
  // As in Position(): a +0 offset stays +0 under any turn that is a number.
  const vec3 turnedCentre =
      centreAtOrigin_ && BasisIsFinite(t.getBasis()) ? vec3(0) : bt::Q(t.getRotation()) * centerOfMass_;
  t.setOrigin(bt::V(leader->Position() + leaderOffset + turnedCentre));
  body_->setWorldTransform(t);
  PoseChanged();
  body_->setInterpolationWorldTransform(t);
  body_->setLinearVelocity(bt::V(leader->Velocity()) * body_->getLinearFactor());
  MarkAabbDirty();
}

void RigidBody::WriteNode() {
  if (!body_) return;
  if (isKinematic && !hasMoveTarget_) return;  // the node leads a kinematic body
  hasMoveTarget_ = false;
  GetNode().SetPose(Position(), Rotation());
  writtenPosition_ = GetNode().Position();
  writtenRotation_ = GetNode().Rotation();
}

void RigidBody::PrepareInterpolation() {
  interpolationDue_ = false;
  if (!body_ || !interpolate || isKinematic) return;
  Node& n = GetNode();
  // A node that game code has moved since the last step is drawn where it was put.
  interpolationDue_ = !(Moved(n.Position(), writtenPosition_) || Turned(n.Rotation(), writtenRotation_));
}

void RigidBody::ShowInterpolated(float alpha) {
  if (!interpolationDue_) return;
  interpolationDue_ = false;
  Node& n = GetNode();
  savedLocalPosition_ = n.LocalPosition();
  savedLocalRotation_ = n.LocalRotation();
  showingInterpolated_ = true;
  n.SetPose(glm::mix(previousPosition_, writtenPosition_, alpha), Slerp(previousRotation_, writtenRotation_, alpha));
}

void RigidBody::RestoreAfterDrawing() {
  if (!showingInterpolated_) return;
  showingInterpolated_ = false;
  // The exact local pose comes back, so nothing looks moved to the next step.
  GetNode().SetLocalPose(savedLocalPosition_, savedLocalRotation_);
}

void RigidBody::MarkAabbDirty() {
  if (body_ && registered_ && body_->getBroadphaseHandle()) Physics().Bullet().updateSingleAabb(body_.get());
}

// --- operations ----------------------------------------------------------------------------------------

vec3 RigidBody::Velocity() const { return body_ ? bt::V(body_->getLinearVelocity()) : vec3(0); }
void RigidBody::SetVelocity(const vec3& v) {
  if (body_ && !isKinematic) body_->setLinearVelocity(bt::V(v) * body_->getLinearFactor());
}
vec3 RigidBody::AngularVelocity() const { return body_ ? bt::V(body_->getAngularVelocity()) : vec3(0); }
void RigidBody::SetAngularVelocity(const vec3& w) {
  if (!body_ || isKinematic) return;
  // Bullet's own lock only filters forces and contacts; a spin set by code stands, as a wheel
  // that is driven keeps turning even while something holds its axle.
  vec3 clamped = w;
  float limit = MaxAngularSpeed(), speed = glm::length(w);
  if (speed > limit && speed > 0) clamped = w * (limit / speed);
  body_->setAngularVelocity(bt::V(clamped));
}

vec3 RigidBody::Position() const {
  if (!body_) return GetNode().Position();
  if (positionRead_) return readPosition_;
  const btTransform& t = body_->getWorldTransform();
  // A zero offset (+0 in every part) turned by any turn that is a number is +0 again, and the
  // body's place is then its centre's to the bit: most bodies are held at their centre, and
  // reading the turn out of the matrix is most of what this costs.
  if (centreAtOrigin_ && BasisIsFinite(t.getBasis())) readPosition_ = bt::V(t.getOrigin());
  else readPosition_ = bt::V(t.getOrigin()) - bt::Q(t.getRotation()) * centerOfMass_;
  positionRead_ = true;
  return readPosition_;
}
quat RigidBody::Rotation() const {
  if (!body_) return GetNode().Rotation();
  if (!rotationRead_) {
    readRotation_ = Normalized(bt::Q(body_->getWorldTransform().getRotation()));
    rotationRead_ = true;
  }
  return readRotation_;
}
vec3 RigidBody::WorldCenterOfMass() const { return Position() + Rotation() * centerOfMass_; }

void RigidBody::SetPosition(const vec3& p) {
  if (!body_) {
    GetNode().SetPosition(p);
    return;
  }
  quat r = Rotation();
  body_->setCenterOfMassTransform(bt::T(p + r * centerOfMass_, r));
  PoseChanged();
  MarkAabbDirty();
  Physics().OnTeleported(this);
}

void RigidBody::SetRotation(const quat& r) {
  if (!body_) {
    GetNode().SetRotation(r);
    return;
  }
  vec3 p = Position();
  quat q = Normalized(r);
  body_->setCenterOfMassTransform(bt::T(p + q * centerOfMass_, q));
  PoseChanged();
  MarkAabbDirty();
  Physics().OnTeleported(this);
}

void RigidBody::MovePosition(const vec3& p) {
  if (!body_) return;
  if (isKinematic) {
    if (!hasMoveTarget_) moveRotation_ = Rotation();
    movePosition_ = p;
    hasMoveTarget_ = true;
    return;
  }
  btTransform t = body_->getWorldTransform();
  t.setOrigin(bt::V(p + Rotation() * centerOfMass_));
  body_->setWorldTransform(t);
  PoseChanged();
  body_->setInterpolationWorldTransform(t);
}

void RigidBody::MoveRotation(const quat& r) {
  if (!body_) return;
  quat q = Normalized(r);
  if (isKinematic) {
    if (!hasMoveTarget_) movePosition_ = Position();
    moveRotation_ = q;
    hasMoveTarget_ = true;
    return;
  }
  vec3 p = Position();
  btTransform t(bt::Q(q), bt::V(p + q * centerOfMass_));
  body_->setWorldTransform(t);
  PoseChanged();
  body_->setInterpolationWorldTransform(t);
  body_->updateInertiaTensor();
}

void RigidBody::AddForce(const vec3& f, ForceMode mode) {
  if (!body_ || isKinematic) return;
  switch (mode) {
    case ForceMode::Force: body_->applyCentralForce(bt::V(f)); break;
    case ForceMode::Acceleration: body_->applyCentralForce(bt::V(f * appliedMass_)); break;
    case ForceMode::Impulse: body_->applyCentralImpulse(bt::V(f)); break;
    case ForceMode::VelocityChange:
      body_->setLinearVelocity(body_->getLinearVelocity() + bt::V(f) * body_->getLinearFactor());
      break;
  }
}

void RigidBody::AddTorque(const vec3& t, ForceMode mode) {
  if (!body_ || isKinematic) return;
  auto inertiaTimes = [&](const vec3& a) {
    // World inertia = R · diag(1 / invInertiaLocal) · Rᵀ.
    btMatrix3x3 basis = body_->getWorldTransform().getBasis();
    btVector3 inv = body_->getInvInertiaDiagLocal();
    btVector3 local = basis.transpose() * bt::V(a);
    for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
    return basis * local;
  };
  switch (mode) {
    case ForceMode::Force: body_->applyTorque(bt::V(t)); break;
    case ForceMode::Acceleration: body_->applyTorque(inertiaTimes(t)); break;
    case ForceMode::Impulse: body_->applyTorqueImpulse(bt::V(t)); break;
    case ForceMode::VelocityChange:
      body_->setAngularVelocity(body_->getAngularVelocity() + bt::V(t) * body_->getAngularFactor());
      break;
  }
}

void RigidBody::SetCenterOfMass(const vec3& local) {
  vec3 p = Position();
  quat r = Rotation();
  centerOfMass_ = local;
  centreAtOrigin_ = IsPlusZero(local);
  if (!body_) return;
  RebuildShape();
  body_->setCenterOfMassTransform(bt::T(p + r * centerOfMass_, r));
  PoseChanged();
  MarkAabbDirty();
}

void RigidBody::SetConstraints(uint32_t constraints) {
  if (constraints == constraints_) return;
  constraints_ = constraints;
  ApplyFactors();
}

}  // namespace km
