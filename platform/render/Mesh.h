#pragma once
// Meshes built at run time: vertex streams (positions, normals, texture coordinates, colours),
// one or more sub-meshes of triangle indices, and local bounds. Everything here is CPU data;
// the GPU copy is made by the renderer the first time the mesh is drawn after a change, so
// meshes can be built, measured and tested without any GL context.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Bounds.h"

namespace km {

// 16-bit indices reach 65,535 vertices; long generated meshes (lane markings, roads) need 32.
enum class IndexFormat { UInt16, UInt32 };

class Mesh {
 public:
  explicit Mesh(std::string name = "");
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  std::string name;

  // A process that can never draw (the headless host without a GL context) keeps only what
  // physics, navigation and bounds read, positions and triangles: normals, texture coordinates,
  // colours and bone weights are let go as they are set, and smooth normals are not worked out.
  // Set once, before any scene is built.
  static void KeepDrawnStreams(bool keep);
  static bool DrawnStreamsKept();

  // --- vertex streams ----------------------------------------------------------
  // Streams other than positions are optional; a stream whose length differs from the
  // positions' is ignored when drawing (with a warning) rather than read out of bounds.
  void SetVertices(std::vector<vec3> positions);
  void SetNormals(std::vector<vec3> normals);
  void SetUVs(std::vector<vec2> uvs);
  void SetColors(std::vector<vec4> colors);
  const std::vector<vec3>& Vertices() const { return Held().positions_; }
  const std::vector<vec3>& Normals() const { return Held().normals_; }
  const std::vector<vec2>& UVs() const { return Held().uvs_; }
  const std::vector<vec4>& Colors() const { return Held().colors_; }
  size_t VertexCount() const { return released_ ? releasedVertices_ : positions_.size(); }
  // Skinning: four bone slots per vertex (indices as whole numbers, weights summing to 1); the
  // skinned shaders blend the first two. Lengths that differ from the positions' are ignored.
  void SetBoneWeights(std::vector<vec4> boneIndices, std::vector<vec4> weights);
  const std::vector<vec4>& BoneIndices() const { return Held().boneIndices_; }
  const std::vector<vec4>& BoneWeights() const { return Held().boneWeights_; }

  // --- indices ---------------------------------------------------------------------
  IndexFormat IndexFormatUsed() const { return indexFormat_; }
  // Switching to 16 bits with more than 65,535 vertices is refused (logged).
  void SetIndexFormat(IndexFormat format);
  void SetSubMeshCount(int count);
  int SubMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  // Triangle list for one sub-mesh (three indices per triangle). Indices must name existing
  // vertices: a list with a bad index or a length not divisible by three is refused (logged).
  bool SetTriangles(std::vector<uint32_t> indices, int subMesh = 0);
  const std::vector<uint32_t>& Triangles(int subMesh = 0) const;
  size_t TriangleCount() const;  // over all sub-meshes
  // Static meshes that stand around the viewer (a city tile) can carry their triangles in
  // `directions` orders, each nearest-first for a viewer looking along one heading in the
  // ground plane; drawing picks the order closest to the camera's heading, so a renderer that
  // pays per shaded pixel rejects most of what is hidden behind nearer walls. Costs that many
  // copies of the indices on the GPU side (none on the CPU side). 0: the one order as given.
  void SetViewOrders(int directions);
  int ViewOrders() const { return viewOrders_; }
  // The sub-mesh's triangles, nearest-first for a viewer looking along `viewDirection` (in the
  // mesh's own space; only its ground-plane part counts): ordered by their centres.
  std::vector<uint32_t> TrianglesFacing(int subMesh, const vec3& viewDirection) const;

  // --- derived data ------------------------------------------------------------------
  // SetVertices recomputes the bounds too; call this after changing them by hand.
  void RecalculateBounds();
  // Smooth normals: each vertex gets the area-weighted mean of its triangles' normals.
  void RecalculateNormals();
  const Bounds& LocalBounds() const { return bounds_; }
  void SetLocalBounds(const Bounds& b) { bounds_ = b; }
  void Clear();

  // --- the CPU copy ------------------------------------------------------------------
  // For a mesh that can be made again from what stays (merged from parts that are kept, built
  // by a pure function of a few points): its streams and triangles are let go now and after
  // every upload, and `remake` fills them in again (through the setters) whenever they are
  // wanted: an upload (the first, a lost context's), a read. Counts, bounds and sub-meshes stay
  // known throughout, so culling never asks for them. An edit by anyone but `remake` keeps the
  // data for good, since `remake` would not know of it. `remake` runs on whichever thread asks.
  // AfterUpload: kept until first drawn, for a remake too dear to run as a mesh comes into view.
  enum class LetGo { Now, AfterUpload };
  void MakeAgainWhenWanted(std::function<void(Mesh&)> remake, LetGo when = LetGo::Now);
  // Moves `other`'s streams, triangles and formats into this mesh (a remake's fresh build).
  void TakeDataOf(Mesh& other);
  // False while the data lives only on the GPU, or nowhere until it is next wanted.
  bool HoldsData() const { return !released_; }

  // --- GPU side (renderer only, with a current GL context) -------------------------
  struct Gpu;
  // Uploads when the CPU data changed since the last upload. Returns false for an empty mesh.
  bool PrepareForDraw();
  unsigned VertexArray() const;
  // Offset in bytes and count of the indices of a sub-mesh in the uploaded index buffer.
  void SubMeshRange(int subMesh, size_t& byteOffset, size_t& count) const;
  // The same for a viewer looking along `viewDirection` (mesh space): the view order nearest
  // that heading when the mesh has them, else the sub-mesh as given.
  void SubMeshRange(int subMesh, const vec3& viewDirection, size_t& byteOffset, size_t& count) const;
  bool UploadedAs32Bit() const;
  uint64_t Revision() const { return revision_; }

 private:
  void Touch() { ++revision_; }
  // The mesh with its data in hand, made again first when it was let go.
  const Mesh& Held() const;
  Mesh& Held() { return const_cast<Mesh&>(std::as_const(*this).Held()); }
  // Called by every edit: the data is wanted in full, and from now on only this copy has it.
  void KeepEdits();
  void Release();
  // Mutable: a read of a mesh whose data was let go makes it again.
  mutable std::vector<vec3> positions_;
  mutable std::vector<vec3> normals_;
  mutable std::vector<vec2> uvs_;
  mutable std::vector<vec4> colors_;
  mutable std::vector<vec4> boneIndices_, boneWeights_;
  mutable std::vector<std::vector<uint32_t>> subMeshes_{1};
  std::function<void(Mesh&)> remake_;
  mutable bool released_ = false, remaking_ = false;
  size_t releasedVertices_ = 0, releasedTriangles_ = 0;
  IndexFormat indexFormat_ = IndexFormat::UInt16;
  int viewOrders_ = 0;
  Bounds bounds_;
  uint64_t revision_ = 1;
  std::unique_ptr<Gpu> gpu_;
};

}  // namespace km
