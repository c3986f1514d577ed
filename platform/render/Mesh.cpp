/*
 * Keeps a mesh's streams on the CPU and turns them into a vertex array with its buffers when it is
 * drawn. Setters go through KeepEdits and Touch; PrepareForDraw compares the mesh's revision with
 * the uploaded one and sends everything again when they differ or the context is new. A mesh with
 * a remake function drops its CPU data after an upload: Held brings it back by running that
 * function, and an edit ends the arrangement. SubMeshRange answers from the last upload, so
 * PrepareForDraw comes first.
 */
#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/core/Log.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"

namespace km {

// One interleaved buffer: position, normal, uv, colour. Missing streams get neutral values so a
// single vertex layout serves every shader.
struct Mesh::Gpu {
  unsigned vao = 0, vbo = 0, ibo = 0;
  unsigned skinVbo = 0;  // bone indices and weights, for skinned meshes only
  uint64_t uploaded = 0;
  uint64_t context = gl::ContextGeneration();
  bool is32 = false;
  std::vector<std::pair<size_t, size_t>> ranges;  // byte offset, count per sub-mesh
  int viewOrders = 0;  // with view orders: ranges[subMesh * viewOrders + heading]
  ~Gpu() {
    if (!gl::IsCurrent(context)) return;  // the context that owned them is gone with its names
    if (vbo) glDeleteBuffers(1, &vbo);
    if (skinVbo) glDeleteBuffers(1, &skinVbo);
    if (ibo) glDeleteBuffers(1, &ibo);
    if (vao) glDeleteVertexArrays(1, &vao);
  }
};

namespace {
// A number of vertices, not an index: 65535 vertices use the indices 0 to 65534.
constexpr size_t kMax16 = 65535;
struct Vertex {
  float p[3], n[3], uv[2], c[4];
};
const std::vector<uint32_t> kNoIndices;
bool g_drawnStreamsKept = true;
}  // namespace

void Mesh::KeepDrawnStreams(bool keep) { g_drawnStreamsKept = keep; }
bool Mesh::DrawnStreamsKept() { return g_drawnStreamsKept; }

Mesh::Mesh(std::string n) : name(std::move(n)) {}
Mesh::~Mesh() = default;

void Mesh::SetVertices(std::vector<vec3> positions) {
  KeepEdits();
  positions_ = std::move(positions);
  if (positions_.size() > kMax16 && indexFormat_ == IndexFormat::UInt16) {
    LogWarning(Str("mesh \"", name, "\": ", positions_.size(), " vertices need 32-bit indices; switching to them"));
    indexFormat_ = IndexFormat::UInt32;
  }
  // Bounds follow the vertices at once: a mesh whose builder forgot RecalculateBounds must not
  // be culled as if it sat at its origin.
  RecalculateBounds();
  Touch();
}
void Mesh::SetNormals(std::vector<vec3> n) {
  KeepEdits();
  // With streams not kept, the data is dropped here, while positions and indices are stored
  // regardless: bounds, index checks and counts need them.
  if (g_drawnStreamsKept) normals_ = std::move(n);
  Touch();
}
void Mesh::SetUVs(std::vector<vec2> uv) {
  KeepEdits();
  if (g_drawnStreamsKept) uvs_ = std::move(uv);
  Touch();
}
void Mesh::SetColors(std::vector<vec4> c) {
  KeepEdits();
  if (g_drawnStreamsKept) colors_ = std::move(c);
  Touch();
}
void Mesh::SetBoneWeights(std::vector<vec4> boneIndices, std::vector<vec4> weights) {
  KeepEdits();
  if (g_drawnStreamsKept) {
    boneIndices_ = std::move(boneIndices);
    boneWeights_ = std::move(weights);
  }
  Touch();
}

void Mesh::SetIndexFormat(IndexFormat format) {
  KeepEdits();
  if (format == IndexFormat::UInt16 && positions_.size() > kMax16) {
    LogWarning(Str("mesh \"", name, "\": cannot use 16-bit indices with ", positions_.size(), " vertices"));
    return;
  }
  indexFormat_ = format;
  Touch();
}

void Mesh::SetSubMeshCount(int count) {
  KeepEdits();
  // At least one sub-mesh remains. Shrinking drops the last ones with their indices; added ones
  // start empty.
  subMeshes_.resize(static_cast<size_t>(std::max(count, 1)));
  Touch();
}

// Indices are checked against the present positions, so vertices must be set first. All checks
// come before the store: a rejected list leaves the sub-mesh as it was.
bool Mesh::SetTriangles(std::vector<uint32_t> indices, int subMesh) {
  KeepEdits();
  if (subMesh < 0 || subMesh >= SubMeshCount()) {
    LogWarning(Str("mesh \"", name, "\": no sub-mesh ", subMesh, " (it has ", SubMeshCount(), ")"));
    return false;
  }
  if (indices.size() % 3 != 0) {
    LogWarning(Str("mesh \"", name, "\": ", indices.size(), " indices is not a whole number of triangles"));
    return false;
  }
  for (uint32_t i : indices)
    if (i >= positions_.size()) {
      LogWarning(Str("mesh \"", name, "\": index ", i, " is beyond its ", positions_.size(), " vertices"));
      return false;
    }
  subMeshes_[static_cast<size_t>(subMesh)] = std::move(indices);
  Touch();
  return true;
}

// The reference is to the mesh's own list, which is emptied when the data is released, so it
// should not be held across a draw.
const std::vector<uint32_t>& Mesh::Triangles(int subMesh) const {
  if (subMesh < 0 || subMesh >= SubMeshCount()) return kNoIndices;
  return Held().subMeshes_[static_cast<size_t>(subMesh)];
}

void Mesh::SetViewOrders(int directions) {
  KeepEdits();
  // 0 turns view orders off. Each direction stores a full copy of the indices on the GPU: 100
  // triangles in 8 directions take 2400 indices instead of 300.
  viewOrders_ = std::clamp(directions, 0, 16);
  Touch();
}

namespace {
// Heading 0 is +z and the angle turns towards +x: of 8 directions, number 2 has the angle pi/2 and
// gives (1, 0, 0).
vec3 HeadingOf(int k, int directions) {
  float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(directions);
  return vec3(std::sin(a), 0, std::cos(a));
}
}  // namespace

std::vector<uint32_t> Mesh::TrianglesFacing(int subMesh, const vec3& viewDirection) const {
  Held();
  const std::vector<uint32_t>& tris = Triangles(subMesh);
  vec3 d(viewDirection.x, 0, viewDirection.z);
  size_t n = tris.size() / 3;
  std::vector<float> depth(n);
  for (size_t t = 0; t < n; ++t) {
    // The sum of the corners is three times the centroid; the common factor does not change the
    // order, so no division is needed.
    const vec3 c = positions_[tris[t * 3]] + positions_[tris[t * 3 + 1]] + positions_[tris[t * 3 + 2]];
    depth[t] = glm::dot(c, d);
  }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  // The triangles least far along the direction come first, which is front to back for a view
  // looking that way. The stable sort leaves equal depths in their authored order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depth[a] < depth[b]; });
  std::vector<uint32_t> out;
  out.reserve(tris.size());
  for (size_t t : order) out.insert(out.end(), {tris[t * 3], tris[t * 3 + 1], tris[t * 3 + 2]});
  return out;
}

size_t Mesh::TriangleCount() const {
  // Answered from the saved count, so asking does not make the released data again.
  if (released_) return releasedTriangles_;
  size_t n = 0;
  for (auto& s : subMeshes_) n += s.size() / 3;
  return n;
}

void Mesh::RecalculateBounds() {
  Held();
  if (positions_.empty()) {
    bounds_ = Bounds();
    return;
  }
  vec3 lo = positions_[0], hi = positions_[0];
  for (const vec3& p : positions_) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  bounds_ = Bounds::FromMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
  // Tested before KeepEdits, so a call that would store nothing does not end the remake
  // arrangement.
  if (!g_drawnStreamsKept) return;
  KeepEdits();
  std::vector<vec3> n(positions_.size(), vec3(0));
  for (auto& tris : subMeshes_)
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
      // The cross product is left unnormalised: its length is twice the triangle's area, so large
      // faces weigh more in a shared vertex's normal.
      const vec3 &a = positions_[tris[i]], &b = positions_[tris[i + 1]], &c = positions_[tris[i + 2]];
      // Left-handed, clockwise front faces: (b - a) × (c - a) points out of the front.
      vec3 face = glm::cross(b - a, c - a);
      n[tris[i]] += face;
      n[tris[i + 1]] += face;
      n[tris[i + 2]] += face;
    }
  for (vec3& v : n) v = SafeNormalize(v, kUp);
  normals_ = std::move(n);
  Touch();
}

// Forgets the remake function without calling Held, since data about to be thrown away need not be
// made. The number of sub-meshes, the index format and the view orders stay.
void Mesh::Clear() {
  remake_ = nullptr;
  released_ = false;
  positions_.clear();
  normals_.clear();
  uvs_.clear();
  colors_.clear();
  boneIndices_.clear();
  boneWeights_.clear();
  for (auto& s : subMeshes_) s.clear();
  bounds_ = Bounds();
  Touch();
}

bool Mesh::PrepareForDraw() {
  if (VertexCount() == 0 || TriangleCount() == 0) return false;
  // Replacing the holder starts again with zero names; the old one's destructor deletes nothing if
  // its context is gone.
  if (!gpu_ || gpu_->context != gl::ContextGeneration()) gpu_ = std::make_unique<Gpu>();
  Gpu& g = *gpu_;
  // Comes before Held, so a released mesh whose upload is current is drawn without being made
  // again.
  if (g.uploaded == revision_) return true;
  Held();
  size_t n = positions_.size();
  // An empty stream is normal and passes silently; one of the wrong length is reported. Both are
  // replaced by the neutral values below.
  auto warnStream = [&](size_t size, const char* what) {
    bool ok = size == n;
    if (size != 0 && !ok) LogWarning(Str("mesh \"", name, "\": ", size, " ", what, " for ", n, " vertices; ignored"));
    return ok;
  };
  bool hasN = warnStream(normals_.size(), "normals");
  bool hasUv = warnStream(uvs_.size(), "texture coordinates");
  bool hasC = warnStream(colors_.size(), "colours");
  std::vector<Vertex> verts(n);
  for (size_t i = 0; i < n; ++i) {
    Vertex& v = verts[i];
    vec3 nn = hasN ? normals_[i] : kUp;
    vec2 uv = hasUv ? uvs_[i] : vec2(0);
    vec4 c = hasC ? colors_[i] : vec4(1);
    std::copy_n(&positions_[i].x, 3, v.p);
    std::copy_n(&nn.x, 3, v.n);
    std::copy_n(&uv.x, 2, v.uv);
    std::copy_n(&c.x, 4, v.c);
  }
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(), GL_STATIC_DRAW);
  auto attrib = [](GLuint index, GLint size, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offset));
  };
  attrib(0, 3, offsetof(Vertex, p));
  attrib(1, 3, offsetof(Vertex, n));
  attrib(2, 2, offsetof(Vertex, uv));
  attrib(3, 4, offsetof(Vertex, c));
  // Bone streams ride in their own buffer so unskinned meshes keep their compact layout.
  if (boneIndices_.size() == n && boneWeights_.size() == n) {
    // Eight floats a vertex: four bone indices, then four weights, which therefore start 16 bytes
    // in.
    std::vector<float> skin(n * 8);
    for (size_t i = 0; i < n; ++i) {
      std::copy_n(&boneIndices_[i].x, 4, &skin[i * 8]);
      std::copy_n(&boneWeights_[i].x, 4, &skin[i * 8 + 4]);
    }
    if (!g.skinVbo) glGenBuffers(1, &g.skinVbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.skinVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(skin.size() * sizeof(float)), skin.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
  } else if (!boneIndices_.empty() || !boneWeights_.empty()) {
    LogWarning(Str("mesh \"", name, "\": bone streams of ", boneIndices_.size(), " and ", boneWeights_.size(),
                   " for ", n, " vertices; drawn unskinned"));
  }
  g.is32 = indexFormat_ == IndexFormat::UInt32 || n > kMax16;
  size_t indexSize = g.is32 ? 4 : 2;
  std::vector<uint8_t> bytes;
  g.ranges.clear();
  g.viewOrders = viewOrders_;
  std::vector<std::vector<uint32_t>> ordered;  // only while uploading
  // Lists are laid out by sub-mesh, then heading, as SubMeshRange expects: with 8 orders, sub-mesh
  // 1 at heading 3 is range 1 * 8 + 3 = 11.
  for (int sub = 0; sub < SubMeshCount(); ++sub) {
    if (viewOrders_ == 0) ordered.push_back(subMeshes_[static_cast<size_t>(sub)]);
    for (int k = 0; k < viewOrders_; ++k) ordered.push_back(TrianglesFacing(sub, HeadingOf(k, viewOrders_)));
  }
  for (auto& tris : ordered) {
    size_t offset = bytes.size();
    bytes.resize(offset + tris.size() * indexSize);
    if (g.is32) {
      std::copy(tris.begin(), tris.end(), reinterpret_cast<uint32_t*>(bytes.data() + offset));
    } else {
      auto* out = reinterpret_cast<uint16_t*>(bytes.data() + offset);
      for (size_t i = 0; i < tris.size(); ++i) out[i] = static_cast<uint16_t>(tris[i]);
    }
    // The offset is in bytes but the count is in indices: after 36 indices of 16 bits, the next
    // range starts at byte 72.
    g.ranges.emplace_back(offset, tris.size());
  }
  // The index buffer binding is part of the vertex array's state, so it has to be made before the
  // array is unbound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  g.uploaded = revision_;
  // Release leaves the revision alone, so the next PrepareForDraw still finds this upload current.
  if (remake_) Release();
  return true;
}

void Mesh::MakeAgainWhenWanted(std::function<void(Mesh&)> remake, LetGo when) {
  // Data already released is brought back with the old function before that is replaced. Unless
  // let go now, the data stays until the next upload.
  Held();
  remake_ = std::move(remake);
  if (when == LetGo::Now) Release();
}

const Mesh& Mesh::Held() const {
  if (!released_) return *this;
  // Made again by the same steps: the same data, so the GPU copy of this revision still holds,
  // and so do bounds a builder may have set by hand.
  Mesh& self = const_cast<Mesh&>(*this);
  const uint64_t revision = revision_;
  const Bounds bounds = bounds_;
  // Cleared before the call, because the setters that the function uses call Held themselves and
  // would otherwise start the remake again. The remaking flag stops KeepEdits from discarding the
  // function while it runs.
  released_ = false;
  remaking_ = true;
  self.remake_(self);
  remaking_ = false;
  self.revision_ = revision;
  self.bounds_ = bounds;
  return *this;
}

// Moves the other mesh's data here and leaves that mesh empty. Vertices go before triangles, whose
// indices are checked against them, and the sub-mesh count is set before the lists are filled.
// Bounds are worked out afresh, not taken over.
void Mesh::TakeDataOf(Mesh& other) {
  other.Held();
  KeepEdits();
  indexFormat_ = other.indexFormat_;  // before the vertices, which would warn of a switch to 32 bits
  SetVertices(std::move(other.positions_));
  SetNormals(std::move(other.normals_));
  SetUVs(std::move(other.uvs_));
  SetColors(std::move(other.colors_));
  SetBoneWeights(std::move(other.boneIndices_), std::move(other.boneWeights_));
  SetSubMeshCount(other.SubMeshCount());
  for (int s = 0; s < other.SubMeshCount(); ++s) SetTriangles(std::move(other.subMeshes_[static_cast<size_t>(s)]), s);
  SetViewOrders(other.viewOrders_);
  other.Clear();
}

// After an edit the remake function would no longer give the same mesh. The data is therefore
// brought back first, then the function is forgotten, which also stops later uploads from
// releasing it.
void Mesh::KeepEdits() {
  if (remaking_) return;
  Held();
  remake_ = nullptr;
}

void Mesh::Release() {
  // Both counts are taken while the lists are still full, as they stand in for them once the mesh
  // is released.
  releasedVertices_ = positions_.size();
  releasedTriangles_ = TriangleCount();
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<vec3>().swap(positions_);
  std::vector<vec3>().swap(normals_);
  std::vector<vec2>().swap(uvs_);
  std::vector<vec4>().swap(colors_);
  std::vector<vec4>().swap(boneIndices_);
  std::vector<vec4>().swap(boneWeights_);
  for (auto& tris : subMeshes_) std::vector<uint32_t>().swap(tris);
  released_ = true;
}

unsigned Mesh::VertexArray() const { return gpu_ ? gpu_->vao : 0; }

void Mesh::SubMeshRange(int subMesh, size_t& byteOffset, size_t& count) const {
  byteOffset = count = 0;
  if (!gpu_ || subMesh < 0) return;
  // Without view orders the range is the sub-mesh's own number; with them this picks its heading
  // 0.
  size_t i = static_cast<size_t>(subMesh) * static_cast<size_t>(std::max(gpu_->viewOrders, 1));
  if (i >= gpu_->ranges.size()) return;
  byteOffset = gpu_->ranges[i].first;
  count = gpu_->ranges[i].second;
}

void Mesh::SubMeshRange(int subMesh, const vec3& viewDirection, size_t& byteOffset, size_t& count) const {
  int orders = gpu_ ? gpu_->viewOrders : 0;
  if (orders == 0) return SubMeshRange(subMesh, byteOffset, count);
  // The heading nearest the view's, by its angle in the ground plane.
  float a = std::atan2(viewDirection.x, viewDirection.z);
  if (a < 0) a += 2.0f * kPi;
  // The remainder wraps the last half step back to heading 0: with 8 orders, an angle of -0.1
  // becomes 6.18, which is 7.87 steps, rounds to 8 and gives 0.
  int k = static_cast<int>(std::lround(a / (2.0f * kPi) * static_cast<float>(orders))) % orders;
  byteOffset = count = 0;
  size_t i = static_cast<size_t>(subMesh * orders + k);
  if (subMesh < 0 || i >= gpu_->ranges.size()) return;
  byteOffset = gpu_->ranges[i].first;
  count = gpu_->ranges[i].second;
}

// Tells the width of the last upload, which a draw call has to match; a format set since then
// counts only after the next PrepareForDraw.
bool Mesh::UploadedAs32Bit() const { return gpu_ && gpu_->is32; }

}  // namespace km
