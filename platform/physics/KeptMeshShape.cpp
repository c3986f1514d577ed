/*
 * Keeps the built collision tree and edge table of a triangle mesh on disk, so that a later load
 * can read them back instead of building them. The file's name comes from a hash of the mesh and
 * build settings. Reading goes from cheap header checks through sizes and checksum to the tree's
 * own structure, and gives null at the first failure. The caller's edge map is filled after the
 * last check, so a refused file leaves it untouched. Reader and writer share one field order,
 * which must change in both together.
 */
#include "platform/physics/KeptMeshShape.h"

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletCollisionCommon.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/core/KeptFiles.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"

namespace km {

namespace {

constexpr char kMagic[4] = {'K', 'M', 'S', 'H'};
constexpr uint32_t kFormat = 1;
constexpr size_t kMaxFileBytes = size_t(1) << 30;

// The key becomes sixteen zero-padded hex digits: 42 gives 000000000000002a.kmshape. That is 24
// characters and the terminator, within the 32 of the buffer.
std::filesystem::path FileFor(const std::filesystem::path& dir, uint64_t key) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.kmshape", static_cast<unsigned long long>(key));
  return dir / name;
}

// What the library keeps to itself about a tree, read to check a tree that comes from a file.
struct TreeInside : btQuantizedBvh {
  // A pointer to member formed through the derived struct may name the base's protected fields and
  // still be applied to a plain btQuantizedBvh, so no cast to TreeInside is needed.
  static int End(const btQuantizedBvh& tree) { return tree.*(&TreeInside::m_curNodeIndex); }
  static btTraversalMode Mode(const btQuantizedBvh& tree) { return tree.*(&TreeInside::m_traversalMode); }
};

// Every walk through the tree stays within its nodes and every leaf names a triangle of the mesh.
// (A tree read back is the library's base kind of tree, whatever it was built as: it is looked
// at as that.)
bool TreeFits(btQuantizedBvh& tree, int triangles) {
  if (!tree.isQuantized() || TreeInside::Mode(tree) != btQuantizedBvh::TRAVERSAL_STACKLESS) return false;
  const QuantizedNodeArray& nodes = tree.getQuantizedNodeArray();
  const int count = nodes.size();
  if (TreeInside::End(tree) < 0 || TreeInside::End(tree) > count) return false;
  for (int i = 0; i < count; ++i) {
    const btQuantizedBvhNode& node = nodes[i];
    // An inner node's escape index is how many nodes to step over when its bounds are missed.
    // Below 1 the walk would not advance; above count - i it would leave the array. With 10 nodes,
    // node 7 may skip 3, landing on the end, but not 4.
    if (node.isLeafNode() ? node.getPartId() != 0 || node.getTriangleIndex() >= triangles
                          : node.getEscapeIndex() < 1 || node.getEscapeIndex() > count - i)
      return false;
  }
  const BvhSubtreeInfoArray& subtrees = tree.getSubtreeInfoArray();
  for (int i = 0; i < subtrees.size(); ++i)
    if (subtrees[i].m_rootNodeIndex < 0 || subtrees[i].m_subtreeSize < 0 ||
        subtrees[i].m_subtreeSize > count - subtrees[i].m_rootNodeIndex)
      return false;
  return true;
}

// Goes to and from the file as raw memory, so a change to its fields or their order needs a new
// kFormat.
struct EdgeEntry {
  int32_t key, flags;
  float angles[3];
};

}  // namespace

// The tree lives inside bytes_, so its destructor is called by hand, and before the buffer under
// it is freed.
KeptTree::~KeptTree() {
  if (btQuantizedBvh* tree = tree_) tree->~btQuantizedBvh();
  btAlignedFree(bytes_);
}

uint64_t MeshShapeKey(const std::vector<float>& vertices, const std::vector<int>& indices, const vec3& scale) {
  uint64_t h = KeptFiles::kHashStart;
  h = KeptFiles::Hash(h, vertices.data(), vertices.size() * sizeof(float));
  h = KeptFiles::Hash(h, indices.data(), indices.size() * sizeof(int));
  h = KeptFiles::Hash(h, &scale, sizeof scale);
  // With these in the hash, another Bullet version, tree class size or file format leads to
  // another file name, and older files are simply not found.
  const int build[] = {BT_BULLET_VERSION, static_cast<int>(sizeof(btQuantizedBvh)), static_cast<int>(kFormat)};
  return KeptFiles::Hash(h, build, sizeof build);
}

std::unique_ptr<KeptTree> ReadKeptMeshShape(const std::filesystem::path& dir, uint64_t key, int triangles,
                                            btTriangleInfoMap& edges) {
  const std::filesystem::path file = FileFor(dir, key);
  std::string problem;
  auto bytes = RegularFile::Read(file, problem, kMaxFileBytes);
  if (!bytes) {
    // A failed read that names no problem stays quiet; the caller just gets null and builds the
    // shape.
    if (!problem.empty()) LogWarning(Str("[physics] the kept shape ", file.string(), " is not usable (", problem, "); it is built anew"));
    return nullptr;
  }
  KeptFiles::Reader in(*bytes);
  auto read = [&](void* to, size_t n) { return in.Read(to, n); };
  auto fail = [&](const char* why) {
    LogWarning(Str("[physics] the kept shape ", file.string(), " is not usable (", why, "); it is built anew"));
    return std::unique_ptr<KeptTree>();
  };
  char magic[4];
  uint32_t format = 0, treeBytes = 0, edgeCount = 0;
  uint64_t keptKey = 0;
  if (!read(magic, 4) || !read(&format, 4) || !read(&keptKey, 8) || !read(&treeBytes, 4))
    return fail("it is shorter than its header");
  if (std::memcmp(magic, kMagic, 4) != 0 || format != kFormat) return fail("it is not a shape file of this game");
  if (keptKey != key) return fail("it holds another mesh");
  // Checked before allocating, so a damaged length cannot ask for more memory than the file has
  // bytes left.
  if (treeBytes < sizeof(btQuantizedBvh) || treeBytes > in.Left()) return fail("its tree is cut short");
  std::unique_ptr<KeptTree> kept(new KeptTree());
  kept->bytes_ = btAlignedAlloc(treeBytes, 16);
  if (!kept->bytes_ || !read(kept->bytes_, treeBytes)) return fail("its tree is cut short");
  std::vector<EdgeEntry> entries;
  // Dividing the bytes left avoids a product that could overflow: 50 bytes left admit at most 2
  // entries of 20 bytes.
  if (!read(&edgeCount, 4) || edgeCount > in.Left() / sizeof(EdgeEntry)) return fail("its edges are cut short");
  entries.resize(edgeCount);
  if (edgeCount && !read(entries.data(), edgeCount * sizeof(EdgeEntry))) return fail("its edges are cut short");
  if (!in.ReadsItsSum()) return fail("it fails its checksum");
  if (in.Left() != 0) return fail("it has bytes after its checksum");
  for (const EdgeEntry& e : entries)
    if (!std::isfinite(e.angles[0]) || !std::isfinite(e.angles[1]) || !std::isfinite(e.angles[2]))
      return fail("an edge angle is not a number");
  // Turns the bytes into a live tree within the same buffer, without swapping byte order. It is
  // stored in kept at once, so a refusal below still destroys it properly.
  kept->tree_ = btOptimizedBvh::deSerializeInPlace(kept->bytes_, treeBytes, false);
  btQuantizedBvh* tree = kept->tree_;
  if (!tree || !TreeFits(*tree, triangles)) return fail("its tree does not fit the mesh");
  // Entered in the order the build made them, so the map is the build's own.
  for (const EdgeEntry& e : entries) {
    btTriangleInfo info;
    info.m_flags = e.flags;
    info.m_edgeV0V1Angle = e.angles[0];
    info.m_edgeV1V2Angle = e.angles[1];
    info.m_edgeV2V0Angle = e.angles[2];
    edges.insert(btHashInt(e.key), info);
  }
  return kept;
}

void WriteKeptMeshShape(const std::filesystem::path& dir, uint64_t key, btBvhTriangleMeshShape& shape,
                        const btTriangleInfoMap& edges) {
  const btOptimizedBvh* tree = shape.getOptimizedBvh();
  if (!tree) return;
  const uint32_t treeBytes = tree->calculateSerializeBufferSize();
  void* image = btAlignedAlloc(treeBytes, 16);
  if (!image) return;
  // A failure here is not returned at once: it skips the write below, so the image is freed on one
  // path and the warning gives the initial text of why.
  const bool imaged = tree->serializeInPlace(image, treeBytes, false);
  std::vector<EdgeEntry> entries(static_cast<size_t>(edges.size()));
  for (int i = 0; i < edges.size(); ++i) {
    const btTriangleInfo& info = *edges.getAtIndex(i);
    // Taken in the map's index order, which the reader repeats when it inserts them.
    entries[i] = {edges.getKeyAtIndex(i).getUid1(), info.m_flags,
                  {info.m_edgeV0V1Angle, info.m_edgeV1V2Angle, info.m_edgeV2V0Angle}};
  }
  const std::filesystem::path file = FileFor(dir, key);
  std::string why = "the library could not image its tree";
  const bool written = imaged && KeptFiles::Write(file, [&](const KeptFiles::Put& write) {
    const uint32_t format = kFormat, edgeCount = static_cast<uint32_t>(entries.size());
    write(kMagic, 4);
    write(&format, 4);
    write(&key, 8);
    write(&treeBytes, 4);
    write(image, treeBytes);
    write(&edgeCount, 4);
    write(entries.data(), entries.size() * sizeof(EdgeEntry));
  }, why);
  btAlignedFree(image);
  if (!written) {
    LogWarning(Str("[physics] cannot keep a built shape in ", file.string(), " (", why, "); the next load builds it again"));
    return;
  }
  Paths::DataWritten();
}

}  // namespace km
