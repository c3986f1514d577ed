#pragma once
// A big mesh's tree and the data that smooths contacts on its inner edges, kept in the data
// directory and read back by the next load of the same triangles: building the two is most of
// what loading a track's road colliders costs. What is read back is the very tree and edge data
// the build made, so contacts and queries are the same.
//
// File (<dir>/<key>.kmshape): "KMSH", format, the key (a hash of the triangles, the scale and the
// physics library's version), the tree's byte count and bytes (the library's own image of it),
// the count of edge entries and per entry its key, flags and three angles, then a checksum of
// everything before it. A file that fails a check, or whose tree does not fit the mesh, is
// logged and the shape is built anew (and kept again).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/core/Math.h"

class btBvhTriangleMeshShape;
class btOptimizedBvh;
struct btTriangleInfoMap;

namespace km {

// The bytes a read-back tree lives in: they must outlive the shape that uses the tree.
class KeptTree {
 public:
  KeptTree(const KeptTree&) = delete;
  KeptTree& operator=(const KeptTree&) = delete;
  ~KeptTree();
  btOptimizedBvh* Tree() const { return tree_; }

 private:
  KeptTree() = default;
  void* bytes_ = nullptr;
  btOptimizedBvh* tree_ = nullptr;
  friend std::unique_ptr<KeptTree> ReadKeptMeshShape(const std::filesystem::path&, uint64_t, int, btTriangleInfoMap&);
};

uint64_t MeshShapeKey(const std::vector<float>& vertices, const std::vector<int>& indices, const vec3& scale);

// The tree and edge data kept for `key` (into `edges`), or none: nothing kept yet, or a file
// that is unusable (with a log line). `triangles` is the mesh's count, which every leaf of the
// tree must name within.
std::unique_ptr<KeptTree> ReadKeptMeshShape(const std::filesystem::path& dir, uint64_t key, int triangles,
                                            btTriangleInfoMap& edges);
// Keeps the shape's built tree and edge data for `key`; a failure to write is logged and harmless.
void WriteKeptMeshShape(const std::filesystem::path& dir, uint64_t key, btBvhTriangleMeshShape& shape,
                        const btTriangleInfoMap& edges);

}  // namespace km
