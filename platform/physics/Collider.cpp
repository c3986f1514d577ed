// Collider shapes, static scenery objects and the triangle mesh with its edge smoothing.
#include "platform/physics/Collider.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Paths.h"
#include "platform/core/World.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/KeptMeshShape.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace km {

namespace {
// Mirrored nodes have negative scales; a shape needs only their size.
vec3 AbsScale(const Node& n) { return glm::abs(n.LossyScale()); }
float MaxComponent(const vec3& v) { return std::max({v.x, v.y, v.z}); }
}  // namespace

Collider::Collider() : handle_(std::make_unique<PhysicsHandle>()) {}

Collider::~Collider() { DestroyStatic(); }

RigidBody* Collider::AttachedRigidBody() const {
  // Mesh colliders stay out of moving bodies, so they report none even when the node has one.
  if (dynamic_cast<const MeshCollider*>(this)) return nullptr;
  RigidBody* body = GetNode().Get<RigidBody>();
  return body && body->IsLive() ? body : nullptr;
}

// Registers the collider and then takes one of two ways: a live body on the node rebuilds its
// shape, or the collider gets a static object of its own.
void Collider::OnEnable() {
  handle_->node = &GetNode();
  handle_->collider = this;
  GetWorld().System<PhysicsWorld>().Register(this);
  registered_ = true;
  if (RigidBody* body = GetNode().Get<RigidBody>(); body && body->IsLive() && !dynamic_cast<MeshCollider*>(this)) {
    body->RebuildShape();
  } else {
    if (body && dynamic_cast<MeshCollider*>(this))
      LogWarning(Str("physics: a mesh collider on the moving body \"", GetNode().Name(),
                     "\" stays fixed scenery; give the body a box or sphere"));
    CreateStatic();
  }
}

void Collider::OnDisable() {
  if (registered_) {
    // The physics world may be gone already during teardown, so it is looked up and tested for
    // null.
    if (PhysicsWorld* physics = GetWorld().FindSystem<PhysicsWorld>()) physics->Unregister(this);
    registered_ = false;
  }
  DestroyStatic();
  bool wasAttached = attached_;
  // Cleared before the body rebuilds, so a call of AttachToBody(false) during the rebuild returns
  // at once and makes no static object.
  attached_ = false;
  if (wasAttached)
    if (RigidBody* body = GetNode().Get<RigidBody>(); body && body->IsLive()) body->RebuildShape();
}

// Keeps a collider from being both part of a body and scenery: attaching removes the static
// object, detaching brings it back if the collider is still live.
void Collider::AttachToBody(bool attached) {
  if (attached == attached_) return;
  attached_ = attached;
  if (attached) DestroyStatic();
  else if (IsLive()) CreateStatic();
}

btCollisionShape* Collider::BaseShape() {
  if (!shape_) SyncShape();
  return shape_.get();
}

// The shape with the centre offset applied, where BaseShape gives the bare one. Both build only
// when nothing exists yet; changed dimensions take effect through SyncShape.
btCollisionShape* Collider::Shape() {
  if (!shape_) SyncShape();
  return centred_ ? centred_.get() : shape_.get();
}

void Collider::SyncShape() {
  vec3 scale = AbsScale(GetNode());
  Key key = ShapeKey(scale);
  // ShapeKey fills at most the first four slots in the classes here, so the scaled centre in slots
  // 5 to 7 overwrites nothing.
  key[5] = center.x * scale.x;
  key[6] = center.y * scale.y;
  key[7] = center.z * scale.z;
  if (shape_ && key == builtKey_) return;
  // The old shape may still be in use by our static object: swap it out first.
  std::unique_ptr<btCollisionShape> oldShape = std::move(shape_), oldCentred = std::move(centred_);
  shape_ = MakeShape(scale);
  vec3 offset = center * scale;
  // A centre of (0,1,0) under a scale of 2 gives an offset of (0,2,0), which needs a compound with
  // one child. Without an offset the bare shape is used and the wrapper is spared.
  if (glm::length2(offset) > 0) {
    auto compound = std::make_unique<btCompoundShape>(false, 1);
    // The compound does not own its child, so shape_ has to live as long as centred_ is in use.
    compound->addChildShape(btTransform(btQuaternion::getIdentity(), bt::V(offset)), shape_.get());
    centred_ = std::move(compound);
  }
  builtKey_ = key;
  ++shapeVersion_;
  if (static_) {
    static_->setCollisionShape(Shape());
    // Bullet keeps an algorithm for each overlapping pair, chosen by the types of the shapes, so
    // pairs made with the old shape do not fit the new one.
    if (registered_) GetWorld().System<PhysicsWorld>().RefreshPairs(static_.get());
  }
}

void Collider::SyncStaticPose() {
  if (!static_) return;
  Node& n = GetNode();
  int flags = static_->getCollisionFlags();
  int trigger = btCollisionObject::CF_NO_CONTACT_RESPONSE;
  // Runs even when the pose is unchanged, so that switching isTrigger takes effect without moving
  // the node.
  static_->setCollisionFlags(isTrigger ? flags | trigger : flags & ~trigger);
  vec3 p = n.Position();
  quat r = n.Rotation();
  // An exact comparison is enough: a node that has not moved gives the same values, and the
  // bounding box update is skipped.
  if (p == staticPosition_ && r == staticRotation_) return;
  static_->setWorldTransform(bt::T(p, r));
  staticPosition_ = p;
  staticRotation_ = r;
  if (registered_) GetWorld().System<PhysicsWorld>().Bullet().updateSingleAabb(static_.get());
}

void Collider::CreateStatic() {
  // Calling this twice, or on a collider that is not live, does nothing.
  if (static_ || !IsLive()) return;
  static_ = std::make_unique<btCollisionObject>();
  static_->setCollisionShape(Shape());
  // Leads from the Bullet object back to this collider and its node.
  static_->setUserPointer(handle_.get());
  Node& n = GetNode();
  staticPosition_ = n.Position();
  staticRotation_ = n.Rotation();
  static_->setWorldTransform(bt::T(staticPosition_, staticRotation_));
  static_->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                             (isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  GetWorld().System<PhysicsWorld>().AddObject(static_.get(), false);
}

void Collider::DestroyStatic() {
  if (!static_) return;
  // The object leaves Bullet's world before it is freed, as the world holds only a plain pointer
  // to it.
  if (PhysicsWorld* physics = GetWorld().FindSystem<PhysicsWorld>()) physics->RemoveObject(static_.get(), false);
  static_.reset();
}

// --- shapes --------------------------------------------------------------------------------------

Collider::Key SphereCollider::ShapeKey(const vec3& scale) const { return {radius * MaxComponent(scale)}; }

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(const vec3& scale) {
  // A sphere cannot be stretched, so the largest axis decides: radius 0.5 under a scale of (1,3,2)
  // gives 1.5. ShapeKey uses the same product, so a change on a smaller axis causes no rebuild.
  float r = radius * MaxComponent(scale);
  // Written this way round so that NaN is caught along with zero and negative radii.
  if (!(r > 0)) {
    LogWarning(Str("physics: sphere collider on \"", GetNode().Name(), "\" has radius ", radius, "; using 0.01"));
    r = 0.01f;
  }
  return std::make_unique<btSphereShape>(r);
}

BoxCollider::BoxCollider() = default;
BoxCollider::~BoxCollider() = default;

Collider::Key BoxCollider::ShapeKey(const vec3& scale) const {
  // The same size is built as triangles without a body and as a solid box with one, so gaining or
  // losing the body has to change the key.
  bool onBody = GetNode().Get<RigidBody>() != nullptr;
  return {size.x * scale.x, size.y * scale.y, size.z * scale.z, onBody ? 1.0f : 0.0f};
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(const vec3& scale) {
  // A size of 2 under a scale of 3 gives a half of 3. The lower limit keeps a flat box from having
  // no thickness, and negative sizes count by their magnitude.
  vec3 half = glm::max(glm::abs(size * scale) * 0.5f, vec3(0.005f));
  builtAsTriangles_ = !GetNode().Get<RigidBody>();
  builtHalf_ = half;
  builtOffset_ = center * scale;
  if (builtAsTriangles_) {
    packed_.clear();
    // The bits of i pick the signs, bit 0 for x, bit 1 for y and bit 2 for z; corner 5 is (+x, -y,
    // +z). The index table below relies on this numbering.
    for (int i = 0; i < 8; ++i)
      packed_.insert(packed_.end(), {(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z});
    // Two triangles per face, wound outward.
    packedIndices_ = {0, 2, 1, 1, 2, 3,  4, 5, 6, 5, 7, 6,  0, 1, 4, 1, 5, 4,
                      2, 6, 3, 3, 6, 7,  0, 4, 2, 2, 4, 6,  1, 3, 5, 3, 7, 5};
    // Only points into packed_ and packedIndices_, so both have to stay in place while the shape
    // is in use.
    arrays_ = std::make_unique<btTriangleIndexVertexArray>(12, packedIndices_.data(), 3 * static_cast<int>(sizeof(int)), 8,
                                                           packed_.data(), 3 * static_cast<int>(sizeof(float)));
    auto mesh = std::make_unique<btBvhTriangleMeshShape>(arrays_.get(), true);
    edgeInfo_ = std::make_unique<btTriangleInfoMap>();
    // Records how neighbouring triangles meet, so that contacts on inner edges can be corrected.
    // The mesh keeps a plain pointer to edgeInfo_, which therefore has to live as long as it does.
    btGenerateInternalEdgeInfo(mesh.get(), edgeInfo_.get());
    return mesh;
  }
  // With a smallest half of 0.02 the margin set below is 0.01; from 0.08 upwards it stays at 0.04.
  auto box = std::make_unique<btBoxShape>(bt::V(half));
  // A thin box keeps the usual collision margin inside itself, so its faces stay where they are.
  box->setMargin(std::min(0.04f, std::min({half.x, half.y, half.z}) * 0.5f));
  return box;
}

// Returns 1 and updates fraction and normal only for a hit nearer than the fraction passed in;
// otherwise returns 0 and leaves both alone. From x = -5 to 5 through a half of 1 at the origin,
// the ray enters at 0.4 and leaves at 0.6, so the hit is 0.4 with normal -x.
int RayThroughBox(const vec3& from, const vec3& to, const vec3& centre, const vec3& half, float& fraction,
                  vec3& normal) {
  // Through the slabs between each pair of faces: in where the last one is entered, out where
  // the first one is left. From inside, the face it leaves by is hit from behind, as a box's
  // triangles would be.
  const vec3 f = from - centre, d = to - from;
  float in = -std::numeric_limits<float>::max(), out = std::numeric_limits<float>::max();
  int inAxis = -1, outAxis = -1;
  for (int axis = 0; axis < 3; ++axis) {
    const float h = half[axis];
    // A ray parallel to this pair of faces either misses the box for good or is not limited by
    // them; dividing would blow up.
    if (std::fabs(d[axis]) < 1e-12f) {
      if (f[axis] < -h || f[axis] > h) return 0;
      continue;
    }
    float t0 = (-h - f[axis]) / d[axis], t1 = (h - f[axis]) / d[axis];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > in) in = t0, inAxis = axis;
    if (t1 < out) out = t1, outAxis = axis;
  }
  // No axis is set when the ray has no length. Entering one slab after leaving another is a miss,
  // and a negative exit means the box lies behind the start.
  if (inAxis < 0 || in > out || out < 0) return 0;
  // From the centre towards x = 10 with a half of 1, the entry is -0.1 and the exit 0.1, so the
  // hit is the far face at 0.1.
  const bool inside = in < 0;
  const float at = inside ? out : in;
  const int axis = inside ? outAxis : inAxis;
  if (!(at < fraction) || at > 1) return 0;
  fraction = at;
  normal = vec3(0);
  // Points against the ray, also for a face that is hit from inside.
  normal[axis] = d[axis] > 0 ? -1.0f : 1.0f;
  return 1;
}

// Returns -1 when the box was not built as triangles and this test does not apply. The stored half
// and offset include the scale but no pose, so both points must be given relative to the node's
// position and rotation, with the scale left in.
int BoxCollider::RaycastStatic(const vec3& from, const vec3& to, float& fraction, vec3& normal) const {
  if (!builtAsTriangles_) return -1;
  return RayThroughBox(from, to, builtOffset_, builtHalf_, fraction, normal);
}

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

void MeshCollider::SetMesh(std::vector<vec3> vertices, std::vector<uint32_t> indices) {
  size_t triangles = indices.size() / 3;
  std::vector<uint32_t> kept;
  kept.reserve(triangles * 3);
  // Seven indices make two triangles and leave one over. An index out of range costs its whole
  // triangle, so three are counted.
  size_t dropped = indices.size() % 3;
  for (size_t t = 0; t < triangles; ++t) {
    uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) {
      dropped += 3;
      continue;
    }
    kept.insert(kept.end(), {a, b, c});
  }
  if (dropped) LogWarning(Str("physics: mesh collider \"", GetNode().Name(), "\": dropped ", dropped,
                              " indices that name no vertex"));
  // The footprint reads these: until the shape is built anew the mesh's own tree answers.
  footprint_.reset();
  vertices_ = std::move(vertices);
  indices_ = std::move(kept);
  // Changes the key, so the next SyncShape rebuilds. Until then the Bullet shape goes on with its
  // own copies in packed_ and packedIndices_.
  ++meshVersion_;
}

Collider::Key MeshCollider::ShapeKey(const vec3& scale) const {
  return {static_cast<float>(meshVersion_), scale.x, scale.y, scale.z};
}

namespace {
// Below this many triangles the mesh's own tree is walked in a few steps anyway.
constexpr size_t kFootprintMinTriangles = 64;
constexpr int kFootprintMaxCells = 512;  // per side
// World units a query's box is widened by: rounding between the mesh's space and the world's,
// and contact margins, stay well inside this.
constexpr float kFootprintSlack = 0.5f;
// The triangle lists' cells: a few metres a side, at most this many per side.
constexpr float kListCellMin = 4.0f;
constexpr int kListMaxCells = 128;
// A ray meets a face up to this share of its edges' length past them (kEdge in Raycast), and
// rounding stays well inside this many world units.
constexpr float kFaceEdgeReach = 4e-4f;
constexpr float kFaceSlack = 0.01f;
}  // namespace

MeshFootprint::MeshFootprint(const std::vector<vec3>& vertices, const std::vector<uint32_t>& indices, const vec3& scale)
    : vertices_(&vertices), indices_(&indices), scale_(scale) {
  if (indices.size() / 3 < kFootprintMinTriangles) return;
  vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (uint32_t i : indices) {
    const vec3 v = vertices[i] * scale;
    lo = glm::min(lo, vec2(v.x, v.z));
    hi = glm::max(hi, vec2(v.x, v.z));
  }
  const vec2 extent = hi - lo;
  if (!std::isfinite(extent.x) || !std::isfinite(extent.y)) return;
  origin_ = lo;
  auto grid = [&](float minimum, int most, float& cell, int& columns, int& rows) {
    cell = std::max(minimum, std::max(extent.x, extent.y) / (most - 1));
    columns = std::min(most, static_cast<int>(extent.x / cell) + 1);
    rows = std::min(most, static_cast<int>(extent.y / cell) + 1);
  };
  grid(1.0f, kFootprintMaxCells, cell_, columns_, rows_);
  grid(kListCellMin, kListMaxCells, listCell_, listColumns_, listRows_);
  auto cellsOf = [&](size_t t, float cell, int columns, int rows, auto&& fn) {
    const vec3 a = vertices[indices[3 * t]] * scale, b = vertices[indices[3 * t + 1]] * scale,
               c = vertices[indices[3 * t + 2]] * scale;
    const vec2 tlo = glm::min(glm::min(vec2(a.x, a.z), vec2(b.x, b.z)), vec2(c.x, c.z));
    const vec2 thi = glm::max(glm::max(vec2(a.x, a.z), vec2(b.x, b.z)), vec2(c.x, c.z));
    auto at = [&](float v, float o, int n) { return std::clamp(static_cast<int>(std::floor((v - o) / cell)), 0, n - 1); };
    for (int z = at(tlo.y, origin_.y, rows); z <= at(thi.y, origin_.y, rows); ++z)
      for (int x = at(tlo.x, origin_.x, columns); x <= at(thi.x, origin_.x, columns); ++x)
        fn(static_cast<size_t>(z) * columns + x);
  };
  const size_t triangles = indices.size() / 3;
  cells_.assign(static_cast<size_t>(columns_) * rows_, 0);
  for (size_t t = 0; t < triangles; ++t) cellsOf(t, cell_, columns_, rows_, [&](size_t i) { cells_[i] = 1; });
  // Two passes for the lists: count per cell, then fill each cell's share.
  const size_t lists = static_cast<size_t>(listColumns_) * listRows_;
  listStart_.assign(lists + 1, 0);
  for (size_t t = 0; t < triangles; ++t)
    cellsOf(t, listCell_, listColumns_, listRows_, [&](size_t i) { ++listStart_[i + 1]; });
  for (size_t i = 0; i < lists; ++i) listStart_[i + 1] += listStart_[i];
  listed_.resize(listStart_[lists]);
  std::vector<uint32_t> filled(listStart_.begin(), listStart_.end() - 1);
  for (size_t t = 0; t < triangles; ++t)
    cellsOf(t, listCell_, listColumns_, listRows_, [&](size_t i) { listed_[filled[i]++] = static_cast<uint32_t>(t); });
  // Each face's box seen from above, widened by the hair past its edges that a ray still meets
  // (see Raycast): most faces in a cell lie beside a short ray, and this says so at a glance.
  reach_.resize(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    const vec3 a = vertices[indices[3 * t]] * scale, b = vertices[indices[3 * t + 1]] * scale,
               c = vertices[indices[3 * t + 2]] * scale;
    const vec2 tlo = glm::min(glm::min(vec2(a.x, a.z), vec2(b.x, b.z)), vec2(c.x, c.z));
    const vec2 thi = glm::max(glm::max(vec2(a.x, a.z), vec2(b.x, b.z)), vec2(c.x, c.z));
    const vec2 widen = (thi - tlo) * kFaceEdgeReach + vec2(kFaceSlack);
    reach_[t] = {tlo - widen, thi + widen};
  }
}

// False is certain, true means only that the mesh may be there: height is ignored and cells are
// marked generously.
bool MeshFootprint::MayTouch(const vec3& lo, const vec3& hi) const {
  if (cells_.empty()) return true;
  const float x0 = (lo.x - kFootprintSlack - origin_.x) / cell_, x1 = (hi.x + kFootprintSlack - origin_.x) / cell_;
  const float z0 = (lo.z - kFootprintSlack - origin_.y) / cell_, z1 = (hi.z + kFootprintSlack - origin_.y) / cell_;
  // Values that are not finite cannot be turned into cell numbers, so the answer stays on the
  // cautious side.
  if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(z0) && std::isfinite(z1))) return true;
  // Every triangle lies inside the grid, so a box beside it touches none.
  if (x1 < 0 || z1 < 0 || x0 >= columns_ || z0 >= rows_) return false;
  const int cx0 = std::max(0, static_cast<int>(std::floor(x0))), cx1 = std::min(columns_ - 1, static_cast<int>(std::floor(x1)));
  const int cz0 = std::max(0, static_cast<int>(std::floor(z0))), cz1 = std::min(rows_ - 1, static_cast<int>(std::floor(z1)));
  for (int z = cz0; z <= cz1; ++z)
    for (int x = cx0; x <= cx1; ++x)
      if (cells_[static_cast<size_t>(z) * columns_ + x]) return true;
  return false;
}

namespace {
// Beyond this many cells a ray is left to the mesh's own tree.
constexpr int kMaxRayCells = 9;
constexpr float kRaySlack = 0.05f;  // world units
}  // namespace

int MeshFootprint::Raycast(const vec3& from, const vec3& to, float& fraction, vec3& normal) const {
  if (listStart_.empty()) return -1;
  // Widened a little, for the hair past the rim that still counts below.
  const vec3 lo = glm::min(from, to) - vec3(kRaySlack), hi = glm::max(from, to) + vec3(kRaySlack);
  const float x0 = (lo.x - origin_.x) / listCell_, x1 = (hi.x - origin_.x) / listCell_;
  const float z0 = (lo.z - origin_.y) / listCell_, z1 = (hi.z - origin_.y) / listCell_;
  if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(z0) && std::isfinite(z1))) return -1;
  if (x1 < 0 || z1 < 0 || x0 >= listColumns_ || z0 >= listRows_) return 0;
  const int cx0 = std::max(0, static_cast<int>(std::floor(x0))), cx1 = std::min(listColumns_ - 1, static_cast<int>(std::floor(x1)));
  const int cz0 = std::max(0, static_cast<int>(std::floor(z0))), cz1 = std::min(listRows_ - 1, static_cast<int>(std::floor(z1)));
  if ((cx1 - cx0 + 1) * (cz1 - cz0 + 1) > kMaxRayCells) return -1;
  const std::vector<vec3>& vertices = *vertices_;
  const std::vector<uint32_t>& indices = *indices_;
  const vec3 d = to - from;
  // A hair past a face's edges still counts (as it does for the mesh's own tree), so a ray down
  // a seam or along the mesh's rim finds it.
  constexpr float kEdge = 1e-4f;
  int found = 0;
  for (int z = cz0; z <= cz1; ++z)
    for (int x = cx0; x <= cx1; ++x) {
      const size_t cell = static_cast<size_t>(z) * listColumns_ + x;
      for (uint32_t k = listStart_[cell]; k < listStart_[cell + 1]; ++k) {
        const size_t t = listed_[k];
        const FaceReach& r = reach_[t];
        if (r.lo.x > hi.x || r.hi.x < lo.x || r.lo.y > hi.z || r.hi.y < lo.z) continue;
        const vec3 a = vertices[indices[3 * t]] * scale_, b = vertices[indices[3 * t + 1]] * scale_,
                   c = vertices[indices[3 * t + 2]] * scale_;
        const vec3 e1 = b - a, e2 = c - a;
        const vec3 p = glm::cross(d, e2);
        const float det = glm::dot(e1, p);
        if (std::fabs(det) < 1e-12f) continue;  // along the face, or a degenerate one
        const float inv = 1.0f / det;
        const vec3 s = from - a;
        const float u = glm::dot(s, p) * inv;
        if (u < -kEdge || u > 1 + kEdge) continue;
        const vec3 q = glm::cross(s, e1);
        const float v = glm::dot(d, q) * inv;
        if (v < -kEdge || u + v > 1 + kEdge) continue;
        const float along = glm::dot(e2, q) * inv;
        if (along < 0 || along >= fraction) continue;
        const vec3 face = glm::cross(e1, e2);
        const float len = glm::length(face);
        if (!(len > 0)) continue;
        fraction = along;
        normal = glm::dot(face, d) > 0 ? -face / len : face / len;
        found = 1;
      }
    }
  return found;
}

namespace {
// The mesh's own tree, asked only where the footprint shows triangles. A wheel's contact test
// against a kerb strip or a barrier, whose bounds span the whole track, finds no triangle near
// the wheel almost every step, after a walk through many nodes of the tree. The footprint marks
// every cell a triangle's bounds reach and widens the box it is asked about by more than the
// tree's rounded bounds reach past the triangles, so where it sees none the tree would report
// none either: the contacts come out the same. (It asks only about the footprint's own cells, so
// it may hold the footprint past a new mesh until the shape is built anew.)
class FootprintedTriangleMesh : public btBvhTriangleMeshShape {
 public:
  FootprintedTriangleMesh(btStridingMeshInterface* triangles, bool buildTree)
      : btBvhTriangleMeshShape(triangles, true, buildTree) {}
  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const override {
    if (footprint && !footprint->MayTouch(bt::V(aabbMin), bt::V(aabbMax))) return;
    btBvhTriangleMeshShape::processAllTriangles(callback, aabbMin, aabbMax);
  }
  std::shared_ptr<const MeshFootprint> footprint;
};

// The tree rounds each triangle's bounds and each query's box outward to a 16-bit grid over the
// mesh (with a unit of margin), by up to two steps a side; four steps must stay inside the
// footprint's widening.
bool TreeRoundingWithinFootprintSlack(const btBvhTriangleMeshShape& mesh) {
  btVector3 lo, hi;
  mesh.getAabb(btTransform::getIdentity(), lo, hi);
  const btVector3 extent = hi - lo;
  const float step = (std::max({extent.x(), extent.y(), extent.z()}) + 2.0f) / 65533.0f;
  return 4.0f * step + 0.002f < kFootprintSlack;
}
}  // namespace

std::unique_ptr<btCollisionShape> MeshCollider::MakeShape(const vec3& scale) {
  footprint_.reset();
  if (indices_.empty()) return std::make_unique<btEmptyShape>();
  packed_.clear();
  for (const vec3& v : vertices_) packed_.insert(packed_.end(), {v.x, v.y, v.z});
  packedIndices_.assign(indices_.begin(), indices_.end());
  arrays_ = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(packedIndices_.size() / 3), packedIndices_.data(), 3 * static_cast<int>(sizeof(int)),
      static_cast<int>(vertices_.size()), packed_.data(), 3 * static_cast<int>(sizeof(float)));
  edgeInfo_ = std::make_unique<btTriangleInfoMap>();
  keptTree_.reset();
  const std::filesystem::path keepIn = keepBuiltShape ? Paths::DataDir() / "shape-cache" : std::filesystem::path();
  const uint64_t key = keepIn.empty() ? 0 : MeshShapeKey(packed_, packedIndices_, scale);
  if (!keepIn.empty()) keptTree_ = ReadKeptMeshShape(keepIn, key, static_cast<int>(packedIndices_.size() / 3), *edgeInfo_);
  std::unique_ptr<FootprintedTriangleMesh> mesh;
  if (keptTree_) {
    mesh = std::make_unique<FootprintedTriangleMesh>(arrays_.get(), false);
    mesh->setOptimizedBvh(keptTree_->Tree(), bt::V(scale));
    mesh->setTriangleInfoMap(edgeInfo_.get());
  } else {
    mesh = std::make_unique<FootprintedTriangleMesh>(arrays_.get(), true);
    mesh->setLocalScaling(bt::V(scale));
    edgeInfo_ = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(mesh.get(), edgeInfo_.get());
    if (!keepIn.empty()) WriteKeptMeshShape(keepIn, key, *mesh, *edgeInfo_);
  }
  if (glm::length2(center) == 0) {
    auto footprint = std::make_shared<MeshFootprint>(vertices_, indices_, scale);
    if (!footprint->Empty()) footprint_ = footprint;
  }
  if (footprint_ && TreeRoundingWithinFootprintSlack(*mesh)) mesh->footprint = footprint_;
  return mesh;
}

}  // namespace km
