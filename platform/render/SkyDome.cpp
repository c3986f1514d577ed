#include "platform/render/SkyDome.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/render/Gl.h"

namespace km {

namespace {
static_assert(std::is_trivially_copyable_v<SkyGradient>, "skies are compared byte for byte");

// Byte for byte: a sky that differs only in the sign of a zero is rebuilt once, which is harmless.
// NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
bool Same(const SkyGradient& a, const SkyGradient& b) { return std::memcmp(&a, &b, sizeof(SkyGradient)) == 0; }
}  // namespace

const std::vector<float>& SkyDome::RingElevations() {
  // Below the horizon the sky only fades to its ground colour within ten degrees; above it the
  // clouds are smallest low down, thinning out into the haze.
  static const std::vector<float> rings = {-90, -10, -3, 0, 3, 6, 9, 13, 18, 23, 32, 44, 56, 72, 90};
  return rings;
}

const std::vector<int>& SkyDome::BandEdges() {
  // The nadir, the horizon, 23 degrees, 56 degrees and the zenith.
  static const std::vector<int> edges = {0, 3, 9, 12, static_cast<int>(RingElevations().size()) - 1};
  return edges;
}

SkyDome::~SkyDome() {
  if (!gen_.Usable()) return;
  unsigned buffers[] = {vbo_, ibo_};
  glDeleteBuffers(2, buffers);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

void SkyDome::Bake(const SkyGradient& g) {
  const std::vector<float>& rings = RingElevations();
  constexpr int kColumns = kSegmentsPerSector + 1;  // a sector's edges are its own, so sectors part cleanly
  const size_t perSector = rings.size() * kColumns;
  if (vertices_.empty()) {
    vertices_.resize(perSector * kSectors);
    for (int sector = 0; sector < kSectors; ++sector)
      for (int col = 0; col < kColumns; ++col) {
        const float around = 2 * kPi * static_cast<float>(sector * kSegmentsPerSector + col) / (kSectors * kSegmentsPerSector);
        for (size_t r = 0; r < rings.size(); ++r) {
          const float elevation = rings[r] * kPi / 180.0f;
          vertices_[sector * perSector + col * rings.size() + r].direction =
              vec3(std::cos(elevation) * std::sin(around), std::sin(elevation), std::cos(elevation) * std::cos(around));
        }
      }
    const std::vector<int>& bands = BandEdges();
    // Band by band, so the pieces in view of a band follow each other and draw as one.
    for (size_t band = 0; band + 1 < bands.size(); ++band)
      for (int sector = 0; sector < kSectors; ++sector) {
        Piece piece{indices_.size(), 0, sector, bands[band], bands[band + 1]};
        for (int col = 0; col < kSegmentsPerSector; ++col)
          for (int r = piece.ringFrom; r < piece.ringTo; ++r) {
            const auto a = static_cast<uint16_t>(sector * perSector + col * rings.size() + r), b = static_cast<uint16_t>(a + 1);
            const auto c = static_cast<uint16_t>(a + rings.size()), d = static_cast<uint16_t>(c + 1);
            indices_.insert(indices_.end(), {a, c, b, b, c, d});
          }
        piece.indexCount = indices_.size() - piece.firstIndex;
        pieces_.push_back(piece);
      }
  }
  for (Vertex& v : vertices_) v.colour = Sky::Baked(g, v.direction);
  last_ = g;
  baked_ = true;
  uploaded_ = false;
  ++bakes_;
}

int SkyDome::Draw(const SkyGradient& g, const mat4& viewProj, const vec3& cameraPos) {
  if (!baked_ || !Same(g, last_)) Bake(g);
  if (gen_.Stale()) {  // names of a lost context: forget them, never delete
    vao_ = vbo_ = ibo_ = 0;
    uploaded_ = false;
  }
  if (!vao_) {
    gen_.Mark();
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, direction)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, colour)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(uint16_t)), indices_.data(),
                 GL_STATIC_DRAW);
  }
  glBindVertexArray(vao_);
  if (!uploaded_) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                 GL_STATIC_DRAW);
    uploaded_ = true;
  }
  // A piece is out of view when all its vertices lie beyond one side of the view (or behind the
  // camera): its triangles are flat between them, so none of them shows either.
  const size_t rings = RingElevations().size(), perSector = vertices_.size() / kSectors;
  const mat4 at = viewProj * glm::translate(mat4(1), cameraPos);
  int drawn = 0;
  size_t runFirst = 0, runCount = 0;  // pieces in view one after another: one draw
  auto flush = [&] {
    if (runCount)
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(runCount), GL_UNSIGNED_SHORT,
                     reinterpret_cast<void*>(runFirst * sizeof(uint16_t)));
    runCount = 0;
  };
  for (const Piece& piece : pieces_) {
    unsigned outside = 0x1f;  // right, left, top, bottom, behind
    for (int col = 0; col <= kSegmentsPerSector && outside; ++col)
      for (int r = piece.ringFrom; r <= piece.ringTo && outside; ++r) {
        const vec4 p = at * vec4(vertices_[piece.sector * perSector + col * rings + r].direction, 1);
        outside &= (p.x > p.w ? 1u : 0u) | (p.x < -p.w ? 2u : 0u) | (p.y > p.w ? 4u : 0u) | (p.y < -p.w ? 8u : 0u) |
                   (p.w <= 0 ? 16u : 0u);
      }
    if (outside) {
      flush();
      continue;
    }
    ++drawn;
    if (runCount && runFirst + runCount != piece.firstIndex) flush();
    if (!runCount) runFirst = piece.firstIndex;
    runCount += piece.indexCount;
  }
  flush();
  glBindVertexArray(0);
  return drawn;
}

}  // namespace km
