/*
 * Gathers simple solids into one set of vertex arrays and one triangle list, then copies them into
 * a mesh. The shape methods add their corners through Vertex and join the returned indices with
 * Quad or Triangle, which read positions and normals back to settle the winding, so vertices must
 * be added before the faces that use them. Nothing clears the arrays: pieces add up in call order,
 * and Build or Fill may be called at any point to take what is there so far.
 */
#include "content/world/PieceKit.h"

#include <cmath>

#include "platform/render/Mesh.h"

namespace km::content::worldart {

// The four arrays grow together, so one index is valid in all of them. Corners aren't merged: each
// face keeps its own normal and colour.
uint32_t PieceKit::Vertex(const vec3& pos, const vec3& normal, const vec2& uv, const vec4& colour) {
  p_.push_back(pos);
  n_.push_back(normal);
  uv_.push_back(uv);
  c_.push_back(colour);
  return static_cast<uint32_t>(p_.size() - 1);
}

// Wound clockwise seen from where the normals point: the renderer's front face.
void PieceKit::Triangle(uint32_t a, uint32_t b, uint32_t c) {
  // The normals decide the winding, so callers may list corners in either direction; the normals
  // must be roughly right, though, or the face is turned away.
  const vec3 face = glm::cross(p_[b] - p_[a], p_[c] - p_[a]);
  if (glm::dot(face, n_[a] + n_[b] + n_[c]) < 0) std::swap(b, c);
  tris_.insert(tris_.end(), {a, b, c});
}

// Corners must go round the outline, since a–c is the shared diagonal; a crossed order would
// overlap the two triangles.
void PieceKit::Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Triangle(a, b, c);
  Triangle(a, c, d);
}

void PieceKit::Box(const vec3& centre, const vec3& size, const vec4& colour, Uv uv, const quat& turn) {
  const vec3 h = size * 0.5f;
  // Each face: its normal and two in-face axes (u across, v upward where the face is a side).
  struct Face { vec3 n, u, v; bool side; };
  const Face faces[6] = {{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, true},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, true},
                         {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, true}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, true},
                         {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, false}, {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, false}};
  for (const Face& f : faces) {
    // For size (2, 1, 4) the +x face has its middle at (1, 0, 0), and corner (0, 0) lands at (1,
    // -0.5, -2), before the turn.
    const vec3 c = f.n * h;
    const vec3 du = f.u * h, dv = f.v * h;
    uint32_t k[4];
    const vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      const vec2 s = corners[i];
      const vec3 local = c + du * (s.x * 2 - 1) + dv * (s.y * 2 - 1);
      // Tops and bottoms take one point: the middle of the span's upper edge.
      const vec2 t = f.side ? uv.lo + (uv.hi - uv.lo) * s : vec2((uv.lo.x + uv.hi.x) * 0.5f, uv.hi.y * 0.9f + uv.lo.y * 0.1f);
      k[i] = Vertex(centre + turn * local, turn * f.n, t, colour);
    }
    Quad(k[0], k[1], k[2], k[3]);
  }
}

void PieceKit::Slab(const vec3& centre, const vec3& size, const vec4& colour, float yawDegrees) {
  const quat turn = AngleAxis(yawDegrees, kUp);
  const vec3 h = size * 0.5f;
  auto at = [&](float x, float y, float z) { return centre + turn * vec3(x, y, z); };
  const vec2 uv(0.75f, 0.5f);
  const vec3 up = kUp, front = turn * kForward, back = -front;
  // C++ may evaluate these Vertex calls in any order; the quad still holds, because each returned
  // index goes to its own corner.
  Quad(Vertex(at(-h.x, h.y, -h.z), up, uv, colour), Vertex(at(h.x, h.y, -h.z), up, uv, colour),
       Vertex(at(h.x, h.y, h.z), up, uv, colour), Vertex(at(-h.x, h.y, h.z), up, uv, colour));
  Quad(Vertex(at(-h.x, -h.y, h.z), front, uv, colour), Vertex(at(h.x, -h.y, h.z), front, uv, colour),
       Vertex(at(h.x, h.y, h.z), front, uv, colour), Vertex(at(-h.x, h.y, h.z), front, uv, colour));
  Quad(Vertex(at(-h.x, -h.y, -h.z), back, uv, colour), Vertex(at(h.x, -h.y, -h.z), back, uv, colour),
       Vertex(at(h.x, h.y, -h.z), back, uv, colour), Vertex(at(-h.x, h.y, -h.z), back, uv, colour));
}

void PieceKit::CylinderX(const vec3& centre, float radius, float width, const vec4& colour, int segments, Uv uv) {
  segments = std::max(segments, 3);
  const float hw = width * 0.5f;
  const uint32_t base = static_cast<uint32_t>(p_.size());
  // One step more than there are segments: the last pair repeats the first position, so the quads
  // below need no wrap-around.
  for (int s = 0; s <= segments; ++s) {
    const float a = 2 * kPi * static_cast<float>(s) / segments;
    const vec3 radial(0, std::cos(a), std::sin(a));
    Vertex(centre + vec3(-hw, 0, 0) + radial * radius, radial, uv.lo, colour);
    Vertex(centre + vec3(hw, 0, 0) + radial * radius, radial, uv.lo, colour);
  }
  for (int s = 0; s < segments; ++s) {
    const uint32_t a = base + static_cast<uint32_t>(s) * 2;
    Quad(a, a + 1, a + 3, a + 2);
  }
  // The caps get their own vertices because their normals point along x, not outwards; they take
  // uv.hi, the rim uv.lo.
  for (float side : {-1.0f, 1.0f}) {
    const vec3 n(side, 0, 0);
    const uint32_t hub = Vertex(centre + vec3(side * hw, 0, 0), n, uv.hi, colour);
    const uint32_t ring = static_cast<uint32_t>(p_.size());
    for (int s = 0; s <= segments; ++s) {
      const float a = 2 * kPi * static_cast<float>(s) / segments;
      Vertex(centre + vec3(side * hw, std::cos(a) * radius, std::sin(a) * radius), n, uv.hi, colour);
    }
    for (int s = 0; s < segments; ++s) Triangle(hub, ring + static_cast<uint32_t>(s), ring + static_cast<uint32_t>(s) + 1);
  }
}

void PieceKit::Extrude(const std::vector<vec3>& line, float offsetRight, float width, float height, float lift,
                      const vec4& colour, Uv uv) {
  if (line.size() < 2) return;
  const float hw = width * 0.5f;
  std::vector<vec3> left, right;
  for (size_t i = 0; i < line.size(); ++i) {
    // A point inside the line takes its direction from both neighbours, an end point from its only
    // one. Neighbouring segments share these edge points, so the strip has no gaps at bends.
    const vec3 prev = line[i > 0 ? i - 1 : i], next = line[i + 1 < line.size() ? i + 1 : i];
    const vec3 dir = SafeNormalize(vec3(next.x - prev.x, 0, next.z - prev.z), kForward);
    const vec3 r = glm::cross(kUp, dir);
    const vec3 mid = line[i] + r * offsetRight + kUp * lift;
    left.push_back(mid - r * hw);
    right.push_back(mid + r * hw);
  }
  const vec3 up = kUp * height;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    // Side normals come from the segment itself, so each stretch is shaded flat; the cross product
    // with up drops any slope.
    const vec3 r = SafeNormalize(glm::cross(kUp, line[i + 1] - line[i]), kRight);
    // top
    Quad(Vertex(left[i] + up, kUp, uv.hi, colour), Vertex(right[i] + up, kUp, uv.hi, colour),
         Vertex(right[i + 1] + up, kUp, uv.hi, colour), Vertex(left[i + 1] + up, kUp, uv.hi, colour));
    // sides
    Quad(Vertex(right[i], r, uv.lo, colour), Vertex(right[i + 1], r, uv.lo, colour),
         Vertex(right[i + 1] + up, r, uv.lo, colour), Vertex(right[i] + up, r, uv.lo, colour));
    Quad(Vertex(left[i], -r, uv.lo, colour), Vertex(left[i + 1], -r, uv.lo, colour),
         Vertex(left[i + 1] + up, -r, uv.lo, colour), Vertex(left[i] + up, -r, uv.lo, colour));
  }
}

std::shared_ptr<Mesh> PieceKit::Build(const char* name) const {
  auto mesh = std::make_shared<Mesh>(name);
  Fill(*mesh);
  return mesh;
}

void PieceKit::Fill(Mesh& mesh) const {
  // 65,535 vertices still use the default format, with 65,534 as the highest index; one more
  // switches to 32 bits. This comes before the indices are handed over.
  if (p_.size() > 65535) mesh.SetIndexFormat(IndexFormat::UInt32);
  mesh.SetVertices(p_);
  mesh.SetNormals(n_);
  mesh.SetUVs(uv_);
  mesh.SetColors(c_);
  mesh.SetTriangles(tris_);
  mesh.RecalculateBounds();
}

}  // namespace km::content::worldart
