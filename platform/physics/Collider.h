#pragma once
// Colliders give a node a shape in the physics world. A collider on a node that carries a
// RigidBody is that body's shape; any other collider is static scenery that stays where its
// node is (moving the node moves it, for things like level pieces built at run time).
// Shapes follow their fields: changing radius, size or center counts from the next step.
// The node's world scale scales the shape.
#include <array>
#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/physics/PhysicsMaterial.h"

class btCollisionShape;
class btCollisionObject;
class btTriangleIndexVertexArray;
struct btTriangleInfoMap;

namespace km {

class KeptTree;
class RigidBody;
class PhysicsWorld;
struct PhysicsHandle;

class Collider : public Behaviour {
 public:
  Collider();
  ~Collider() override;

  bool isTrigger = false;                     ///< reported by queries that want triggers; never pushes
  vec3 center{0};                             ///< shape centre in the node's local space
  std::shared_ptr<PhysicsMaterial> material;  ///< none: the world's default (friction 0.6, no bounce)

  // The enabled rigid body on this node, if any.
  RigidBody* AttachedRigidBody() const;
  // The shape as built for the current fields (built on demand).
  btCollisionShape* Shape();
  btCollisionShape* BaseShape();  // without the centre offset (for inertia)
  int ShapeVersion() const { return shapeVersion_; }
  // Where the built shape has triangles, seen from above (big meshes only; see MeshFootprint).
  virtual const class MeshFootprint* Footprint() const { return nullptr; }
  // The segment from → to, in the frame of this collider's fixed-scenery object, against the
  // built shape, where the shape's own description answers it cheaper than the general query:
  // 1 with `fraction` (of the way, below the one given) and the face's normal turned towards
  // `from` at the nearest hit, 0 when it meets the shape nowhere nearer, -1 when not answered.
  virtual int RaycastStatic(const vec3&, const vec3&, float&, vec3&) const { return -1; }

  void OnEnable() override;
  void OnDisable() override;

  // Internal, for the physics world.
  void SyncShape();                 // rebuilds the shape when its fields changed
  void SyncStaticPose();            // static colliders follow their node
  btCollisionObject* StaticObject() const { return static_.get(); }
  PhysicsHandle* Handle() const { return handle_.get(); }
  void AttachToBody(bool attached);  // a body on this node took over (or let go of) the shape

 protected:
  // Parameters that define the shape; a change of any of them rebuilds it. Checked every step,
  // so it is a fixed array (no allocation); unused entries stay 0.
  using Key = std::array<float, 8>;
  virtual Key ShapeKey(const vec3& scale) const = 0;
  virtual std::unique_ptr<btCollisionShape> MakeShape(const vec3& scale) = 0;

 private:
  void CreateStatic();
  void DestroyStatic();

  std::unique_ptr<btCollisionShape> shape_;
  std::unique_ptr<btCollisionShape> centred_;  // the shape moved by `center`, when it is not zero
  Key builtKey_{};
  int shapeVersion_ = 0;
  std::unique_ptr<btCollisionObject> static_;
  std::unique_ptr<PhysicsHandle> handle_;
  vec3 staticPosition_{0};
  quat staticRotation_{1, 0, 0, 0};
  bool attached_ = false;
  bool registered_ = false;
  friend class PhysicsWorld;
};

// The segment from → to against the box of half size `half` around `centre` (all in the box's
// frame), as RaycastStatic answers: 1 with the fraction below the one given and the face's
// normal towards `from` (from inside: the face it leaves by, from behind), else 0.
int RayThroughBox(const vec3& from, const vec3& to, const vec3& centre, const vec3& half, float& fraction,
                  vec3& normal);

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;  ///< world units (times the node's largest scale)
 protected:
  Key ShapeKey(const vec3& scale) const override;
  std::unique_ptr<btCollisionShape> MakeShape(const vec3& scale) override;
};

// A box. As fixed scenery it is built from its twelve triangles: ray tests against Bullet's
// convex box lose precision on road-sized boxes, triangles stay exact at any size.
class BoxCollider : public Collider {
 public:
  BoxCollider();
  ~BoxCollider() override;
  vec3 size{1, 1, 1};  ///< full edge lengths along the node's local axes
  int RaycastStatic(const vec3& from, const vec3& to, float& fraction, vec3& normal) const override;
 protected:
  Key ShapeKey(const vec3& scale) const override;
  std::unique_ptr<btCollisionShape> MakeShape(const vec3& scale) override;
 private:
  bool builtAsTriangles_ = false;
  vec3 builtHalf_{0}, builtOffset_{0};
  std::vector<float> packed_;
  std::vector<int> packedIndices_;
  std::unique_ptr<btTriangleIndexVertexArray> arrays_;
  std::unique_ptr<btTriangleInfoMap> edgeInfo_;
};

// Where a big triangle mesh has triangles, seen from above: a grid of cells in the mesh's own
// (scaled) space, each marked when some triangle's bounds reach into it. A query whose bounds
// meet no marked cell cannot touch the mesh, so the world skips walking its tree: a wheel's ray
// in the middle of the road meets the road, not the kerb strips whose bounds span the whole track.
//
// Each cell also lists the triangles that reach into it, so a short ray (a wheel's look at the
// ground) is answered from the few triangles of its cells instead of the tree and a convex cast
// per triangle.
class MeshFootprint {
 public:
  // Reads the triangles from `vertices` and `indices` while it lives: they must stay unchanged.
  MeshFootprint(const std::vector<vec3>& vertices, const std::vector<uint32_t>& indices, const vec3& scale);
  bool Empty() const { return cells_.empty(); }
  // Whether anything in the local box [lo, hi] may touch a triangle (false: surely not).
  bool MayTouch(const vec3& lo, const vec3& hi) const;
  // The segment from → to in local space against the triangles: 1 with `fraction` (of the way,
  // below the one given) and the face's normal turned towards `from` at the nearest hit, 0 when
  // it meets none nearer, -1 when the segment crosses too many cells to be answered here.
  int Raycast(const vec3& from, const vec3& to, float& fraction, vec3& normal) const;

 private:
  vec2 origin_{0};
  float cell_ = 1;
  int columns_ = 0, rows_ = 0;
  std::vector<uint8_t> cells_;
  // The triangles, listed per cell of a coarser grid (a few metres a side) than the marks.
  float listCell_ = 1;
  int listColumns_ = 0, listRows_ = 0;
  std::vector<uint32_t> listStart_;  // cell i lists listed_[listStart_[i] .. listStart_[i + 1])
  std::vector<uint32_t> listed_;
  struct FaceReach {
    vec2 lo, hi;  // x and z
  };
  std::vector<FaceReach> reach_;  // per triangle: where seen from above a ray may still meet it
  const std::vector<vec3>* vertices_ = nullptr;
  const std::vector<uint32_t>* indices_ = nullptr;
  vec3 scale_{1};
};

// A fixed triangle mesh (roads, walls, ramps). Static only: on a node with a RigidBody it stays
// fixed scenery (with a warning), as the solver cannot move concave meshes well. Contacts on the
// shared edges of its triangles are smoothed, so wheels roll across seams without a bump.
class MeshCollider : public Collider {
 public:
  MeshCollider();
  ~MeshCollider() override;
  // Triangles as index triples into vertices (node-local positions). Bad indices are dropped
  // with a warning.
  void SetMesh(std::vector<vec3> vertices, std::vector<uint32_t> indices);
  /// Keep the built tree and edge data in the data directory, for the next load of the same mesh
  /// to read back instead of building them (a track's road pieces: most of their load time).
  bool keepBuiltShape = false;
  const std::vector<vec3>& Vertices() const { return vertices_; }
  const std::vector<uint32_t>& Indices() const { return indices_; }
  btTriangleInfoMap* EdgeInfo() const { return edgeInfo_.get(); }
  // The built shape's footprint, when the mesh is big enough to have one and sits uncentred.
  const MeshFootprint* Footprint() const override { return footprint_.get(); }
  int RaycastStatic(const vec3& from, const vec3& to, float& fraction, vec3& normal) const override {
    return footprint_ ? footprint_->Raycast(from, to, fraction, normal) : -1;
  }

 protected:
  Key ShapeKey(const vec3& scale) const override;
  std::unique_ptr<btCollisionShape> MakeShape(const vec3& scale) override;

 private:
  std::shared_ptr<const MeshFootprint> footprint_;  // the built shape holds it too
  std::vector<vec3> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<float> packed_;  // vertices as Bullet reads them
  std::vector<int> packedIndices_;
  std::unique_ptr<btTriangleIndexVertexArray> arrays_;
  std::unique_ptr<btTriangleInfoMap> edgeInfo_;
  std::unique_ptr<KeptTree> keptTree_;  // the tree read back, when it was
  int meshVersion_ = 0;
};

}  // namespace km
