/*
 * Gathers many small solids into one set of vertex arrays and an index list, which Build turns
 * into a Mesh. Each solid works out its corners in its own space, moves them into the world
 * through a Placement, and passes them to Quad or Triangle. Those two add fresh vertices for every
 * face, so each face has one flat normal, and Face settles the winding. SceneryTiles keeps one
 * such builder per square of ground and finds or creates it from a world point.
 */
#include "content/tracks/SceneryMesh.h"

#include <cmath>

#include "platform/render/Mesh.h"

namespace km::content {

vec3 Placement::Point(const vec3& local) const { return position + Direction(local); }

vec3 Placement::Direction(const vec3& local) const {
  // With yaw 90, c is 0 and s is 1, so local +z becomes +x and local +x becomes -z. Lengths are
  // kept, so a unit normal stays unit.
  const float a = yaw * kDeg2Rad, c = std::cos(a), s = std::sin(a);
  // Turning clockwise seen from above, as every heading in the game: +z goes to (sin, 0, cos).
  return {local.x * c + local.z * s, local.y, -local.x * s + local.z * c};
}

// Pushes to all four arrays together, because one index addresses the same slot in each; filling
// only one would shift every later vertex.
uint32_t SceneryMesh::Vertex(const vec3& p, const vec3& n, const vec2& uv, const vec4& colour) {
  positions_.push_back(p);
  normals_.push_back(n);
  uvs_.push_back(uv);
  colours_.push_back(colour);
  return static_cast<uint32_t>(positions_.size() - 1);
}

void SceneryMesh::Face(uint32_t a, uint32_t b, uint32_t c, const vec3& outward) {
  // The renderer's front faces wind one way seen from outside; pick the order that matches.
  const vec3 face = glm::cross(positions_[b] - positions_[a], positions_[c] - positions_[a]);
  if (glm::dot(face, outward) >= 0) indices_.insert(indices_.end(), {a, b, c});
  else indices_.insert(indices_.end(), {a, c, b});
}

void SceneryMesh::Quad(const vec3& a, const vec3& b, const vec3& c, const vec3& d, const vec3& normal,
                       const vec4& colour, vec2 uvA, vec2 uvB, vec2 uvC, vec2 uvD) {
  const vec3 n = SafeNormalize(normal, kUp);
  uint32_t i0 = Vertex(a, n, uvA, colour), i1 = Vertex(b, n, uvB, colour), i2 = Vertex(c, n, uvC, colour),
           i3 = Vertex(d, n, uvD, colour);
  // The split runs along a to c, so the corners must go round the edge; given crosswise, the two
  // halves would not fill the quad.
  Face(i0, i1, i2, n);
  Face(i0, i2, i3, n);
}

void SceneryMesh::Triangle(const vec3& a, const vec3& b, const vec3& c, const vec3& normal, const vec4& colour) {
  const vec3 n = SafeNormalize(normal, kUp);
  Face(Vertex(a, n, kPlainUv, colour), Vertex(b, n, kPlainUv, colour), Vertex(c, n, kPlainUv, colour), n);
}

void SceneryMesh::Box(const Placement& at, const vec3& centre, const vec3& size, const vec4& colour,
                      float metresPerTile, bool top) {
  const vec3 h{size.x * 0.5f, size.y, size.z * 0.5f};
  auto P = [&](float x, float y, float z) { return at.Point(centre + vec3(x, y, z)); };
  struct Wall { vec3 a, b, n; float length; };
  const Wall walls[4] = {{{-h.x, 0, h.z}, {h.x, 0, h.z}, {0, 0, 1}, size.x},
                         {{h.x, 0, h.z}, {h.x, 0, -h.z}, {1, 0, 0}, size.z},
                         {{h.x, 0, -h.z}, {-h.x, 0, -h.z}, {0, 0, -1}, size.x},
                         {{-h.x, 0, -h.z}, {-h.x, 0, h.z}, {-1, 0, 0}, size.z}};
  for (const Wall& w : walls) {
    vec2 u0 = kPlainUv, u1 = kPlainUv, u2 = kPlainUv, u3 = kPlainUv;
    if (metresPerTile > 0) {
      // Whole windows from the wall's corner, whole storeys from the ground.
      const float len = std::floor(w.length / metresPerTile + 0.5f), up = size.y / metresPerTile;
      // A 10 m wall at 4 m per tile gets floor(2.5 + 0.5) = 3 bays, slightly squeezed; a 1 m wall
      // rounds to 0 and is raised to 1. The height is not rounded, so the top storey may be cut.
      u0 = {0, 0}, u1 = {std::max(len, 1.0f), 0}, u2 = {std::max(len, 1.0f), up}, u3 = {0, up};
    }
    Quad(P(w.a.x, 0, w.a.z), P(w.b.x, 0, w.b.z), P(w.b.x, h.y, w.b.z), P(w.a.x, h.y, w.a.z), at.Direction(w.n), colour,
         u0, u1, u2, u3);
  }
  if (top) Quad(P(-h.x, h.y, -h.z), P(h.x, h.y, -h.z), P(h.x, h.y, h.z), P(-h.x, h.y, h.z), kUp, colour * vec4(0.85f, 0.85f, 0.85f, 1));
}

void SceneryMesh::GableRoof(const Placement& at, const vec3& centre, const vec3& size, float eaves,
                            const vec4& colour) {
  const float hx = size.x * 0.5f + eaves, hz = size.z * 0.5f + eaves;
  auto P = [&](float x, float y, float z) { return at.Point(centre + vec3(x, y, z)); };
  const vec3 ridgeA = P(-hx, size.y, 0), ridgeB = P(hx, size.y, 0);
  const vec3 frontL = P(-hx, 0, hz), frontR = P(hx, 0, hz), backL = P(-hx, 0, -hz), backR = P(hx, 0, -hz);
  // At right angles to the slope, which rises size.y over a run of hz: hz 3 and size.y 4 give (0,
  // 0.6, 0.8).
  const vec3 nFront = at.Direction(SafeNormalize(vec3(0, hz, size.y), kUp));
  const vec3 nBack = at.Direction(SafeNormalize(vec3(0, hz, -size.y), kUp));
  Quad(frontL, frontR, ridgeB, ridgeA, nFront, colour);
  Quad(backR, backL, ridgeA, ridgeB, nBack, colour * vec4(0.9f, 0.9f, 0.9f, 1));
  // Gable ends, in the wall's own colour would be nicer; the roof's darker shade reads as timber.
  const vec4 gable = colour * vec4(0.75f, 0.75f, 0.75f, 1);
  // Taking the eaves off again puts the gable on the box's own wall plane, inside the overhang.
  Triangle(P(-hx + eaves, 0, hz - eaves), P(-hx + eaves, 0, -hz + eaves), P(-hx + eaves, size.y, 0), at.Direction({-1, 0, 0}), gable);
  Triangle(P(hx - eaves, 0, -hz + eaves), P(hx - eaves, 0, hz - eaves), P(hx - eaves, size.y, 0), at.Direction({1, 0, 0}), gable);
}

void SceneryMesh::Slope(const Placement& at, const vec3& centre, float width, float depth, float front, float back,
                        const vec4& colour) {
  auto P = [&](float x, float y, float z) { return at.Point(centre + vec3(x, y, z)); };
  const float hx = width * 0.5f, hz = depth * 0.5f;
  const vec3 n = at.Direction(SafeNormalize(vec3(0, depth, back - front), kUp));
  Quad(P(-hx, back, -hz), P(hx, back, -hz), P(hx, front, hz), P(-hx, front, hz), n, colour);
  // The underside is a second quad 0.12 lower with the normal reversed, so it faces down.
  Quad(P(-hx, front - 0.12f, hz), P(hx, front - 0.12f, hz), P(hx, back - 0.12f, -hz), P(-hx, back - 0.12f, -hz), -n,
       colour * vec4(0.7f, 0.7f, 0.7f, 1));
  Quad(P(-hx, front - 0.35f, hz), P(hx, front - 0.35f, hz), P(hx, front, hz), P(-hx, front, hz), at.Direction({0, 0, 1}),
       colour);  // the valance along the front
}

void SceneryMesh::Cylinder(const Placement& at, const vec3& centre, float r0, float r1, float height, int sides,
                           const vec4& colour, bool cap) {
  sides = std::max(sides, 3);
  auto P = [&](float a, float r, float y) { return at.Point(centre + vec3(std::sin(a) * r, y, std::cos(a) * r)); };
  const float step = 2 * kPi / static_cast<float>(sides);
  // Radius lost per unit of height is the upward part of the normal: r0 2, r1 0 and height 4 give
  // 0.5. The lower bound on height avoids dividing by zero.
  const float slant = (r0 - r1) / std::max(height, 1e-3f);
  for (int i = 0; i < sides; ++i) {
    const float a = step * static_cast<float>(i), b = a + step, m = a + step * 0.5f;
    const vec3 n = at.Direction(SafeNormalize(vec3(std::sin(m), slant, std::cos(m)), kUp));
    Quad(P(a, r0, 0), P(b, r0, 0), P(b, r1, height), P(a, r1, height), n, colour);
    if (cap && r1 > 1e-3f) Triangle(P(a, r1, height), P(b, r1, height), at.Point(centre + vec3(0, height, 0)), kUp, colour);
  }
}

void SceneryMesh::Dome(const Placement& at, const vec3& centre, float radius, int sides, int rings, const vec4& colour) {
  sides = std::max(sides, 4);
  rings = std::max(rings, 2);
  auto P = [&](float a, float e) {
    return at.Point(centre + vec3(std::sin(a) * std::cos(e) * radius, std::sin(e) * radius, std::cos(a) * std::cos(e) * radius));
  };
  const float da = 2 * kPi / static_cast<float>(sides), de = 0.5f * kPi / static_cast<float>(rings);
  for (int r = 0; r < rings; ++r)
    for (int i = 0; i < sides; ++i) {
      const float a = da * static_cast<float>(i), e = de * static_cast<float>(r);
      const float am = a + da * 0.5f, em = e + de * 0.5f;
      // Taken at the middle of the panel; the sines and cosines already give unit length.
      const vec3 n = at.Direction(vec3(std::sin(am) * std::cos(em), std::sin(em), std::cos(am) * std::cos(em)));
      if (r == rings - 1) Triangle(P(a, e), P(a + da, e), P(a, 0.5f * kPi), n, colour);
      else Quad(P(a, e), P(a + da, e), P(a + da, e + de), P(a, e + de), n, colour);
    }
}

std::shared_ptr<Mesh> SceneryMesh::Build(const char* name) const {
  auto mesh = std::make_shared<Mesh>(name);
  // 16-bit indices reach 65535; with 65535 vertices the highest index is 65534, which still fits.
  if (positions_.size() > 65535) mesh->SetIndexFormat(IndexFormat::UInt32);
  mesh->SetVertices(positions_);
  mesh->SetNormals(normals_);
  mesh->SetUVs(uvs_);
  mesh->SetColors(colours_);
  mesh->SetTriangles(indices_);
  mesh->RecalculateBounds();
  return mesh;
}

SceneryMesh& SceneryTiles::At(const vec3& p) {
  // floor rather than a plain cast keeps tiles equal around zero: with size 160, x = -10 falls in
  // tile -1, not in 0.
  const long long ix = static_cast<long long>(std::floor(p.x / size_)), iz = static_cast<long long>(std::floor(p.z / size_));
  // ix fills the high 32 bits and iz the low; the mask stops a negative iz from spreading its sign
  // into ix's half.
  const long long key = (ix << 32) ^ (iz & 0xffffffffLL);
  for (auto& [k, mesh] : tiles_)
    if (k == key) return mesh;
  // Growing the vector can move the builders, so a reference from an earlier At must not be kept
  // across a call that adds a tile.
  tiles_.emplace_back(key, SceneryMesh{});
  return tiles_.back().second;
}

}  // namespace km::content
