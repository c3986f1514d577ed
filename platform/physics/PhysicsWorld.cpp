// The Bullet world behind PhysicsWorld, the layer matrix, the contact material rule and queries.
//
// Sections: layer matrix · contact materials · pair filter · world · step · queries · Physics::
#include "platform/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsMaterial.h"
#include "platform/physics/RigidBody.h"

namespace km {

// --- layer matrix -----------------------------------------------------------------------------

namespace {
std::array<uint32_t, Physics::kLayerCount>& Matrix() {
  static std::array<uint32_t, Physics::kLayerCount> rows = [] {
    std::array<uint32_t, Physics::kLayerCount> r;
    r.fill(0xffffffffu);
    return r;
  }();
  return rows;
}
bool g_queriesHitTriggers = true;
bool ValidLayer(int l) { return l >= 0 && l < Physics::kLayerCount; }

PhysicsHandle* HandleOf(const btCollisionObject* o) {
  return o ? static_cast<PhysicsHandle*>(o->getUserPointer()) : nullptr;
}

// --- contact materials ------------------------------------------------------------------------

const PhysicsMaterial& MaterialOf(const btCollisionObject* o) {
  static const PhysicsMaterial kDefault;
  PhysicsHandle* h = HandleOf(o);
  if (h && h->collider && h->collider->material) return *h->collider->material;
  return kDefault;
}

btVector3 PointVelocity(const btCollisionObject* o, const btVector3& point) {
  const btRigidBody* b = btRigidBody::upcast(o);
  if (!b) return btVector3(0, 0, 0);
  return b->getVelocityInLocalPoint(point - b->getCenterOfMassPosition());
}

// Runs for every contact point every step, so material changes count at the next step.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int partId0, int index0,
                    const btCollisionObjectWrapper* w1, int partId1, int index1) {
  // Rolling across the shared edge of two triangles must not bump.
  if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1);
  else if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(cp, w0, w1, partId0, index0);

  const btCollisionObject* a = w0->getCollisionObject();
  const btCollisionObject* b = w1->getCollisionObject();
  const PhysicsMaterial& ma = MaterialOf(a);
  const PhysicsMaterial& mb = MaterialOf(b);
  btVector3 rel = PointVelocity(a, cp.getPositionWorldOnA()) - PointVelocity(b, cp.getPositionWorldOnB());
  btVector3 n = cp.m_normalWorldOnB;
  btVector3 tangential = rel - n * rel.dot(n);
  bool sticking = tangential.length2() < 0.1f * 0.1f;
  auto rub = [&](const PhysicsMaterial& m) {
    return sticking ? std::max(m.staticFriction, m.dynamicFriction) : m.dynamicFriction;
  };
  const bool lowest = ma.frictionCombine == PhysicsMaterial::Combine::Minimum ||
                      mb.frictionCombine == PhysicsMaterial::Combine::Minimum;
  const float friction = lowest ? std::min(rub(ma), rub(mb)) : 0.5f * (rub(ma) + rub(mb));
  cp.m_combinedFriction = std::max(0.0f, friction);
  cp.m_combinedRestitution = std::clamp(0.5f * (ma.bounciness + mb.bounciness), 0.0f, 1.0f);
  cp.m_combinedRollingFriction = 0;
  cp.m_combinedSpinningFriction = 0;
  return true;
}

// --- pair filter --------------------------------------------------------------------------------

struct LayerFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
    PhysicsHandle* ha = HandleOf(a);
    PhysicsHandle* hb = HandleOf(b);
    if (!ha || !hb || !ha->node || !hb->node) return false;
    if (!ha->collider || !hb->collider) return false;  // a body without a shape touches nothing
    if (ha->collider->isTrigger || hb->collider->isTrigger) return false;
    return Physics::LayersCollide(ha->node->Layer(), hb->node->Layer());
  }
};

// Whether the filter turns down every pair with this object, whatever the other one: it has no
// shape, is a trigger, or sits on a layer that collides with none (the matrix is kept symmetric,
// so no other layer collides with it either).
bool NeverPairs(const btCollisionObject* o) {
  PhysicsHandle* h = HandleOf(o);
  if (!h || !h->node || !h->collider || h->collider->isTrigger) return true;
  const int layer = h->node->Layer();
  return !ValidLayer(layer) || Matrix()[layer] == 0;
}

bool Accepts(const btCollisionObject* o, LayerMask mask, bool hitTriggers) {
  PhysicsHandle* h = HandleOf(o);
  if (!h || !h->collider || !h->node) return false;
  if (!mask.Contains(h->node->Layer())) return false;
  if (h->collider->isTrigger && !hitTriggers) return false;
  return true;
}

// False only when the object's footprint shows that nothing in the world box [lo, hi] can touch
// it; its own tree would find nothing there, at many times the cost.
// The footprint of the mesh that is the object's whole shape, if it has one.
const MeshFootprint* FootprintOf(const btCollisionObject* o) {
  PhysicsHandle* h = HandleOf(o);
  const MeshFootprint* footprint = h && h->collider ? h->collider->Footprint() : nullptr;
  return footprint && o->getCollisionShape() == h->collider->Shape() ? footprint : nullptr;
}

bool MayTouch(const btCollisionObject* o, const btVector3& lo, const btVector3& hi) {
  const MeshFootprint* footprint = FootprintOf(o);
  if (!footprint) return true;
  // The world box seen from the mesh: its centre carried over, its half size through the
  // absolute rotation (the box around the turned box).
  const btTransform& pose = o->getWorldTransform();
  const btMatrix3x3& turn = pose.getBasis();
  const btVector3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
  const btVector3 local = (centre - pose.getOrigin()) * turn;  // the inverse rotation
  const btMatrix3x3 spread = turn.transpose().absolute();
  const btVector3 reach(spread[0].dot(half), spread[1].dot(half), spread[2].dot(half));
  return footprint->MayTouch(bt::V(local - reach), bt::V(local + reach));
}

// Two searches of the broadphase that find more than they keep.
//
// When it has moved an object's bounds it searches both of its trees for what the new bounds
// meet, and offers each as a pair; for an object that pairs with nothing (a bike's body rides on
// its drive sphere and touches nothing) the filter turns every one down. All such a search
// leaves behind is its count of what it met (which says how many pairs the next clean-up looks
// at), so for those objects that count is all that is taken.
//
// A ray or a sweep (a fast body's guard against passing through walls, every step) is offered
// every object whose bounds it crosses, in the order of the trees; a big mesh whose footprint
// shows no triangle under the ray's box would walk its own tree to find none, so it is passed
// over, and everything else is offered as before, in the same order.
class QuietBroadphase : public btDbvtBroadphase {
 public:
  void setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override {
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    if (m_deferedcollide || !NeverPairs(static_cast<const btCollisionObject*>(proxy->m_clientObject))) {
      btDbvtBroadphase::setAabb(absproxy, aabbMin, aabbMax, dispatcher);
      return;
    }
    // The broadphase searches when the object comes from the fixed tree or its leaf was moved
    // (the only times it counts an update done).
    const bool wasFixed = proxy->stage == STAGECOUNT;
    const unsigned updatesDone = m_updates_done;
    m_deferedcollide = true;
    btDbvtBroadphase::setAabb(absproxy, aabbMin, aabbMax, dispatcher);
    m_deferedcollide = false;
    if (wasFixed || m_updates_done != updatesDone) m_newpairs += Meets(*proxy);
  }

  void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback, const btVector3& aabbMin,
               const btVector3& aabbMax) override {
    // Everything the ray, carrying a box from aabbMin to aabbMax about it, may reach.
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    OfferUnlessBare offer(callback, lo + aabbMin, hi + aabbMax);
    btAlignedObjectArray<const btDbvtNode*>& stack = m_rayTestStacks[0];
    for (btDbvt& tree : m_sets)
      tree.rayTestInternal(tree.m_root, from, to, callback.m_rayDirectionInverse, callback.m_signs,
                           callback.m_lambda_max, aabbMin, aabbMax, stack, offer);
  }

 private:
  struct OfferUnlessBare : btDbvt::ICollide {
    OfferUnlessBare(btBroadphaseRayCallback& c, const btVector3& l, const btVector3& h) : callback(c), lo(l), hi(h) {}
    void Process(const btDbvtNode* leaf) override {
      auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
      if (MayTouch(static_cast<const btCollisionObject*>(proxy->m_clientObject), lo, hi)) callback.process(proxy);
    }
    btBroadphaseRayCallback& callback;
    btVector3 lo, hi;
  };

  // The other leaves, in either tree, whose volumes meet this one's: what the search would
  // reach (an inner node's volume holds all of its leaves'). Every object is filed under one stage.
  int Meets(const btDbvtProxy& proxy) const {
    int met = 0;
    for (int stage = 0; stage <= STAGECOUNT; ++stage)
      for (const btDbvtProxy* other = m_stageRoots[stage]; other; other = other->links[1])
        if (other != &proxy && Intersect(other->leaf->volume, proxy.leaf->volume)) ++met;
    return met;
  }
};

// A body whose shape is one box (a car, a bike's body, behind the offsets of its centre of
// mass or collider centre) answered by its faces: the convex cast of the general path finds the
// same faces (their corners rounded by the collision margin) at many times the cost. A ray that
// starts inside is left to the general path. As RaycastStatic: 1, 0 or -1 (not answered).
int RayThroughBodyBox(const btCollisionObject* o, const btVector3& from, const btVector3& to, float& fraction,
                      btVector3& normalWorld) {
  const btCollisionShape* shape = o->getCollisionShape();
  btTransform frame = o->getWorldTransform();
  while (shape && shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    if (compound->getNumChildShapes() != 1) return -1;
    frame = frame * compound->getChildTransform(0);
    shape = compound->getChildShape(0);
  }
  if (!shape || shape->getShapeType() != BOX_SHAPE_PROXYTYPE) return -1;
  const vec3 half = bt::V(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
  const vec3 localFrom = bt::V(frame.invXform(from)), localTo = bt::V(frame.invXform(to));
  if (glm::all(glm::lessThanEqual(glm::abs(localFrom), half))) return -1;
  vec3 normal;
  const int answer = RayThroughBox(localFrom, localTo, vec3(0), half, fraction, normal);
  if (answer == 1) normalWorld = frame.getBasis() * bt::V(normal);
  return answer;
}

// A ray that passes a sphere's surface by more than a hair: the convex cast of the general path
// would find nothing there, at many times the cost of this (a feeler past another bike's wheel).
constexpr float kSphereMissSlack = 0.05f;  // world units, far beyond the cast's tolerance
bool PassesSphereBy(const btCollisionObject* o, const btVector3& from, const btVector3& to) {
  const btCollisionShape* shape = o->getCollisionShape();
  if (!shape || shape->getShapeType() != SPHERE_SHAPE_PROXYTYPE) return false;
  const btScalar radius = static_cast<const btSphereShape*>(shape)->getRadius();
  const btVector3 centre = o->getWorldTransform().getOrigin();
  const btVector3 d = to - from;
  const btScalar len2 = d.length2();
  if (!(len2 > 0) || !std::isfinite(len2)) return false;
  const btScalar t = btMax(btScalar(0), btMin(btScalar(1), (centre - from).dot(d) / len2));
  return (from + d * t - centre).length() > radius * 1.01f + kSphereMissSlack;
}

bool HitTriggers(TriggerQuery q) {
  return q == TriggerQuery::Collide || (q == TriggerQuery::UseGlobal && g_queriesHitTriggers);
}

void FillHit(RaycastHit& hit, const btCollisionObject* o, const btVector3& point, const btVector3& normal,
             float distance) {
  PhysicsHandle* h = HandleOf(o);
  hit.point = bt::V(point);
  vec3 n = bt::V(normal);
  float len = glm::length(n);
  hit.normal = len > 1e-6f ? n / len : kUp;
  hit.distance = distance;
  hit.collider = h ? h->collider : nullptr;
  hit.rigidbody = h ? h->body : nullptr;
}

// A race touches about 40 pairs at once (twelve bikes, the traffic, the road pieces under them);
// Bullet's own default readies 4,096 of each, 4 MB filled in before the first step. A pool that
// runs dry hands out ordinary allocations, so a busier scene only costs speed, never contacts.
btDefaultCollisionConstructionInfo PoolsForARace() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}
}  // namespace

// --- world ----------------------------------------------------------------------------------------

namespace {
// Bullet computes the bounds of every object anew each step, fixed scenery too, and hands them to
// the broadphase. Scenery that stands as it stood when its bounds were last computed (the same
// pose, the same shape, the bounds its broadphase entry still holds) would get them back
// unchanged, and all the broadphase does with unchanged bounds is count the update and file the
// object under this step's stage: that is all it is given here. The broadphase, the pairs and
// their order, and so the contacts, come out as before. (Our colliders build a new shape for any
// change of size, so the same shape is the same extent.)
class SceneryKeepingWorld : public btDiscreteDynamicsWorld {
 public:
  SceneryKeepingWorld(btDispatcher* dispatcher, btDbvtBroadphase* broadphase, btConstraintSolver* solver,
                      btCollisionConfiguration* config)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), broadphase_(*broadphase) {}

  void updateAabbs() override {
    kept_.resize(static_cast<size_t>(m_collisionObjects.size()));
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
      btCollisionObject* o = m_collisionObjects[i];
      if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
      if (StandsAsItStood(*o, kept_[i])) {
        SeenUnchanged(*static_cast<btDbvtProxy*>(o->getBroadphaseHandle()));
        continue;
      }
      updateSingleAabb(o);
      Keep(*o, kept_[i]);
    }
  }

 private:
  struct Stood {
    const btCollisionObject* object = nullptr;
    const btCollisionShape* shape = nullptr;
    btTransform pose;
    btVector3 lo, hi;
    btScalar threshold = 0;
  };

  static bool StandsAsItStood(const btCollisionObject& o, const Stood& s) {
    const auto* proxy = static_cast<const btDbvtProxy*>(o.getBroadphaseHandle());
    return s.object == &o && o.isStaticObject() && proxy && proxy->stage != btDbvtBroadphase::STAGECOUNT &&
           s.shape == o.getCollisionShape() && s.threshold == gContactBreakingThreshold &&
           s.pose == o.getWorldTransform() && s.lo == proxy->m_aabbMin && s.hi == proxy->m_aabbMax;
  }

  static void Keep(const btCollisionObject& o, Stood& s) {
    const btBroadphaseProxy* proxy = o.getBroadphaseHandle();
    s.object = o.isStaticObject() && proxy ? &o : nullptr;
    if (!s.object) return;
    s.shape = o.getCollisionShape();
    s.pose = o.getWorldTransform();
    s.lo = proxy->m_aabbMin;
    s.hi = proxy->m_aabbMax;
    s.threshold = gContactBreakingThreshold;
  }

  // What the broadphase does for bounds its entry already holds, in a dynamic stage.
  void SeenUnchanged(btDbvtProxy& proxy) {
    ++broadphase_.m_updates_call;
    btDbvtProxy*& from = broadphase_.m_stageRoots[proxy.stage];
    if (proxy.links[0]) proxy.links[0]->links[1] = proxy.links[1];
    else from = proxy.links[1];
    if (proxy.links[1]) proxy.links[1]->links[0] = proxy.links[0];
    proxy.stage = broadphase_.m_stageCurrent;
    btDbvtProxy*& to = broadphase_.m_stageRoots[broadphase_.m_stageCurrent];
    proxy.links[0] = nullptr;
    proxy.links[1] = to;
    if (to) to->links[0] = &proxy;
    to = &proxy;
  }

  btDbvtBroadphase& broadphase_;
  std::vector<Stood> kept_;  // by place in the object array, checked against the object there
};
}  // namespace

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config{PoolsForARace()};
  btCollisionDispatcher dispatcher{&config};
  QuietBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  SceneryKeepingWorld world{&dispatcher, &broadphase, &solver, &config};
  LayerFilter filter;
};

PhysicsWorld::PhysicsWorld(World&) : impl_(std::make_unique<Impl>()) {
  dynamics_ = &impl_->world;
  dynamics_->setGravity(bt::V(gravity_));
  dynamics_->getPairCache()->setOverlapFilterCallback(&impl_->filter);
  gContactAddedCallback = &OnContactAdded;
}

PhysicsWorld::~PhysicsWorld() {
  // Components outlive nothing: by now the World has destroyed them, and they took their
  // objects out. Anything left is removed here so Bullet never sees a dangling object.
  for (int i = dynamics_->getNumCollisionObjects() - 1; i >= 0; --i)
    dynamics_->removeCollisionObject(dynamics_->getCollisionObjectArray()[i]);
  for (RigidBody* b : bodies_) b->registered_ = false;
  for (Collider* c : colliders_) c->registered_ = false;
}

void PhysicsWorld::SetGravity(const vec3& g) {
  gravity_ = g;
  dynamics_->setGravity(bt::V(g));
}

void PhysicsWorld::Register(RigidBody* body) {
  if (std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end()) bodies_.push_back(body);
  bodiesSorted_ = false;
}
void PhysicsWorld::Unregister(RigidBody* body) { std::erase(bodies_, body); }
void PhysicsWorld::Register(Collider* c) {
  if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) colliders_.push_back(c);
}
void PhysicsWorld::Unregister(Collider* c) { std::erase(colliders_, c); }

void PhysicsWorld::AddObject(btCollisionObject* object, bool isBody) {
  byMask_.clear();
  object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  if (isBody) dynamics_->addRigidBody(static_cast<btRigidBody*>(object));
  else dynamics_->addCollisionObject(object);
}

void PhysicsWorld::RemoveObject(btCollisionObject* object, bool isBody) {
  byMask_.clear();
  if (isBody) dynamics_->removeRigidBody(static_cast<btRigidBody*>(object));
  else dynamics_->removeCollisionObject(object);
}

void PhysicsWorld::RefreshPairs(btCollisionObject* object) {
  byMask_.clear();
  if (!object->getBroadphaseHandle()) return;
  dynamics_->getPairCache()->cleanProxyFromPairs(object->getBroadphaseHandle(), &impl_->dispatcher);
  dynamics_->updateSingleAabb(object);
}

// --- step -----------------------------------------------------------------------------------------

void PhysicsWorld::OnPhysicsStep(World&, float dt) {
  if (!(dt > 0)) return;
  for (size_t i = 0; i < colliders_.size(); ++i) {
    colliders_[i]->SyncShape();
    colliders_[i]->SyncStaticPose();
  }
  for (size_t i = 0; i < bodies_.size(); ++i) bodies_[i]->SyncBeforeStep(dt);
  dynamics_->stepSimulation(dt, 0, dt);
  for (RigidBody* b : bodies_) b->SyncAfterStep();
  for (RigidBody* b : bodies_)
    if (b->positionLeader) b->FollowLeader();
  WriteAllNodes();
  ++steps_;
}

void PhysicsWorld::OnDraw(World& world) {
  const Clock& c = world.GetClock();
  float alpha = c.fixedStep > 0 ? Clamp01(static_cast<float>(c.accumulator / c.fixedStep)) : 1.0f;
  SortBodies();  // parents first: a child's in-between pose is set after its parent's
  for (RigidBody* b : bodies_) b->PrepareInterpolation();
  for (RigidBody* b : bodies_) b->ShowInterpolated(alpha);
}

void PhysicsWorld::OnFrameBegin(World&) {
  for (auto it = bodies_.rbegin(); it != bodies_.rend(); ++it) (*it)->RestoreAfterDrawing();
}

void PhysicsWorld::SortBodies() {
  // Parents first: a body's node may sit under another body's node.
  if (bodiesSorted_) return;
  std::stable_sort(bodies_.begin(), bodies_.end(),
                   [](const RigidBody* a, const RigidBody* b) { return a->Depth() < b->Depth(); });
  bodiesSorted_ = true;
}

void PhysicsWorld::WriteAllNodes() {
  SortBodies();
  for (RigidBody* b : bodies_) b->WriteNode();
}

void PhysicsWorld::OnTeleported(RigidBody* body) {
  // Writing every node below must not undo a move that game code made on another body's node
  // this frame: those bodies take their nodes' poses first.
  for (RigidBody* b : bodies_)
    if (b != body) b->SyncExternalMove();
  for (RigidBody* b : bodies_)
    if (b != body && b->positionLeader == body) b->FollowLeader();
  WriteAllNodes();
}

// --- queries --------------------------------------------------------------------------------------

namespace {
// Both callbacks pass over objects the query cannot touch: other layers, triggers when not
// wanted, and meshes with no triangle under the query's box.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, LayerMask m, bool t)
      : ClosestRayResultCallback(from, to), mask(m), triggers(t), lo(from), hi(from) {
    lo.setMin(to);
    hi.setMax(to);
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    return Accepts(o, mask, triggers) && MayTouch(o, lo, hi);
  }
  LayerMask mask;
  bool triggers;
  btVector3 lo, hi;
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(const btVector3& from, const btVector3& to, float radius, LayerMask m, bool t)
      : ClosestConvexResultCallback(from, to), mask(m), triggers(t), lo(from), hi(from) {
    lo.setMin(to);
    hi.setMax(to);
    lo -= btVector3(radius, radius, radius);
    hi += btVector3(radius, radius, radius);
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    return Accepts(o, mask, triggers) && MayTouch(o, lo, hi);
  }
  LayerMask mask;
  bool triggers;
  btVector3 lo, hi;
};

bool PrepareQuery(const vec3& direction, float& maxDistance, vec3& dir) {
  float len = glm::length(direction);
  if (!(len > 1e-6f) || !std::isfinite(len) || !(maxDistance > 0)) return false;
  dir = direction / len;
  maxDistance = std::min(maxDistance, 1e5f);  // "no limit" still needs an end point
  return true;
}
}  // namespace

const std::vector<btCollisionObject*>& PhysicsWorld::ObjectsOn(LayerMask mask) {
  if (byMaskLayerRevision_ != Node::LayerRevision()) {
    byMask_.clear();
    byMaskLayerRevision_ = Node::LayerRevision();
  }
  for (const MaskObjects& m : byMask_)
    if (m.mask == mask.value) return m.objects;
  MaskObjects entry{mask.value, {}};
  const btCollisionObjectArray& all = dynamics_->getCollisionObjectArray();
  for (int i = 0; i < all.size(); ++i) {
    PhysicsHandle* h = HandleOf(all[i]);
    if (h && h->node && mask.Contains(h->node->Layer())) entry.objects.push_back(all[i]);
  }
  byMask_.push_back(std::move(entry));
  return byMask_.back().objects;
}

namespace {
// Up to this many objects on a query's layers, testing each one's bounds beats walking the tree.
constexpr size_t kMaxListedCandidates = 64;

bool BoxesOverlap(const btVector3& aMin, const btVector3& aMax, const btVector3& bMin, const btVector3& bMax) {
  return aMin.x() <= bMax.x() && aMax.x() >= bMin.x() && aMin.y() <= bMax.y() && aMax.y() >= bMin.y() &&
         aMin.z() <= bMax.z() && aMax.z() >= bMin.z();
}
}  // namespace

bool PhysicsWorld::Raycast(const vec3& origin, const vec3& direction, RaycastHit& hit, float maxDistance,
                           LayerMask mask, TriggerQuery triggers) {
  vec3 dir;
  if (!PrepareQuery(direction, maxDistance, dir) || mask.Empty()) return false;
  btVector3 from = bt::V(origin), to = bt::V(origin + dir * maxDistance);
  RayCallback cb(from, to, mask, HitTriggers(triggers));
  // The default ray test against boxes loses precision on big shapes (a 2 km road slab misses
  // now and then); the GJK cast stays exact at any size.
  cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
  btVector3 rayMin = from, rayMax = from;
  rayMin.setMin(to);
  rayMax.setMax(to);
  const std::vector<btCollisionObject*>& candidates = ObjectsOn(mask);
  if (candidates.size() > kMaxListedCandidates) {
    // Many objects on these layers (a town's walls): the broadphase's tree prunes them faster.
    dynamics_->rayTest(from, to, cb);
  } else for (btCollisionObject* o : candidates) {
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy || !BoxesOverlap(rayMin, rayMax, proxy->m_aabbMin, proxy->m_aabbMax)) continue;
    // The ray through the bounds first: a slanted ray's box overlaps many bounds it passes by,
    // and asking a mesh's footprint costs more.
    btScalar along = cb.m_closestHitFraction;
    btVector3 normal;
    if (!btRayAabb(from, to, proxy->m_aabbMin, proxy->m_aabbMax, along, normal)) continue;
    if (!cb.needsCollision(proxy)) continue;
    PhysicsHandle* h = HandleOf(o);
    if (h && h->body && o != (h->collider ? h->collider->StaticObject() : nullptr)) {
      float fraction = cb.m_closestHitFraction;
      btVector3 normalWorld;
      const int answer = RayThroughBodyBox(o, from, to, fraction, normalWorld);
      if (answer == 1) {
        btCollisionWorld::LocalRayResult result(o, nullptr, normalWorld, fraction);
        cb.addSingleResult(result, true);
      }
      if (answer >= 0) {
        if (cb.m_closestHitFraction == 0) break;
        continue;
      }
    }
    if (h && h->collider && o == h->collider->StaticObject()) {
      // Fixed scenery answers from its own description where it can: a big mesh from the few
      // triangles under a short ray, a box from its faces.
      const btTransform& pose = o->getWorldTransform();
      float fraction = cb.m_closestHitFraction;
      vec3 local;
      const int answer =
          h->collider->RaycastStatic(bt::V(pose.invXform(from)), bt::V(pose.invXform(to)), fraction, local);
      if (answer == 1) {
        btCollisionWorld::LocalRayResult result(o, nullptr, pose.getBasis() * bt::V(local), fraction);
        cb.addSingleResult(result, true);
      }
      if (answer >= 0) {
        if (cb.m_closestHitFraction == 0) break;
        continue;
      }
    }
    if (PassesSphereBy(o, from, to)) continue;
    btCollisionWorld::rayTestSingle(fromT, toT, o, o->getCollisionShape(), o->getWorldTransform(), cb);
    if (cb.m_closestHitFraction == 0) break;
  }
  if (!cb.hasHit()) return false;
  FillHit(hit, cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld, cb.m_closestHitFraction * maxDistance);
  return true;
}

bool PhysicsWorld::SphereCast(const vec3& origin, float radius, const vec3& direction, RaycastHit& hit,
                              float maxDistance, LayerMask mask, TriggerQuery triggers) {
  vec3 dir;
  if (!PrepareQuery(direction, maxDistance, dir) || mask.Empty()) return false;
  if (!(radius > 0)) return Raycast(origin, direction, hit, maxDistance, mask, triggers);
  btSphereShape sphere(radius);
  btTransform from(btQuaternion::getIdentity(), bt::V(origin));
  btTransform to(btQuaternion::getIdentity(), bt::V(origin + dir * maxDistance));
  SweepCallback cb(from.getOrigin(), to.getOrigin(), radius, mask, HitTriggers(triggers));
  btVector3 sweepMin = from.getOrigin(), sweepMax = from.getOrigin();
  sweepMin.setMin(to.getOrigin());
  sweepMax.setMax(to.getOrigin());
  sweepMin -= btVector3(radius, radius, radius);
  sweepMax += btVector3(radius, radius, radius);
  const std::vector<btCollisionObject*>& candidates = ObjectsOn(mask);
  if (candidates.size() > kMaxListedCandidates) {
    dynamics_->convexSweepTest(&sphere, from, to, cb, 0.0f);
  } else for (btCollisionObject* o : candidates) {
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy || !BoxesOverlap(sweepMin, sweepMax, proxy->m_aabbMin, proxy->m_aabbMax)) continue;
    if (!cb.needsCollision(proxy)) continue;
    btCollisionWorld::objectQuerySingle(&sphere, from, to, o, o->getCollisionShape(), o->getWorldTransform(), cb, 0.0f);
  }
  if (!cb.hasHit()) return false;
  FillHit(hit, cb.m_hitCollisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld,
          cb.m_closestHitFraction * maxDistance);
  return true;
}

PhysicsWorld& CurrentPhysics() { return World::Current()->System<PhysicsWorld>(); }

namespace {
// Queries need a world; outside one they find nothing instead of crashing.
PhysicsWorld* PhysicsOrNull() {
  World* world = World::Current();
  if (!world) {
    LogWarning("physics: a query ran with no World; it finds nothing");
    return nullptr;
  }
  return &world->System<PhysicsWorld>();
}
}  // namespace

// --- Physics:: ----------------------------------------------------------------------------------------

namespace Physics {
void IgnoreLayerCollision(int a, int b, bool ignore) {
  if (!ValidLayer(a) || !ValidLayer(b)) {
    LogWarning(Str("physics: no layer pair ", a, "/", b, " (layers are 0..31); the matrix is unchanged"));
    return;
  }
  auto& m = Matrix();
  if (ignore) {
    m[a] &= ~(1u << b);
    m[b] &= ~(1u << a);
  } else {
    m[a] |= 1u << b;
    m[b] |= 1u << a;
  }
}
bool GetIgnoreLayerCollision(int a, int b) { return !LayersCollide(a, b); }
bool LayersCollide(int a, int b) { return ValidLayer(a) && ValidLayer(b) && ((Matrix()[a] >> b) & 1u); }
void ResetLayerCollisions() { Matrix().fill(0xffffffffu); }
void SetQueriesHitTriggers(bool hit) { g_queriesHitTriggers = hit; }
bool QueriesHitTriggers() { return g_queriesHitTriggers; }

bool Raycast(const vec3& origin, const vec3& direction, RaycastHit& hit, float maxDistance, LayerMask mask,
             TriggerQuery triggers) {
  PhysicsWorld* p = PhysicsOrNull();
  return p && p->Raycast(origin, direction, hit, maxDistance, mask, triggers);
}
bool Raycast(const vec3& origin, const vec3& direction, float maxDistance, LayerMask mask, TriggerQuery triggers) {
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, mask, triggers);
}
bool SphereCast(const vec3& origin, float radius, const vec3& direction, RaycastHit& hit, float maxDistance,
                LayerMask mask, TriggerQuery triggers) {
  PhysicsWorld* p = PhysicsOrNull();
  return p && p->SphereCast(origin, radius, direction, hit, maxDistance, mask, triggers);
}
vec3 Gravity() { return CurrentPhysics().Gravity(); }
void SetGravity(const vec3& g) { CurrentPhysics().SetGravity(g); }
float DefaultMaxAngularSpeed() { return CurrentPhysics().defaultMaxAngularSpeed; }
void SetDefaultMaxAngularSpeed(float r) { CurrentPhysics().defaultMaxAngularSpeed = r; }
}  // namespace Physics

}  // namespace km
