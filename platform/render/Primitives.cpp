/*
 * Builds each mesh by filling a local Builder and handing its arrays over through Finish. The
 * round shapes sweep a side profile about +y with Revolve, and Cylinder closes its open ends with
 * Cap; the box, plane and ribbon lay out their quads directly. Vertices must be added before the
 * triangles that name them, because Triangle reads their positions and normals to choose the
 * winding. Segment, ring and subdivision counts that are too small are raised to a workable
 * minimum.
 */
#include "platform/render/Primitives.h"

#include <cmath>

namespace km::Primitives {

namespace {
// Collects vertices and triangles; every triangle is wound clockwise as seen from the side its
// vertex normals point to, which is the front face for the renderer.
struct Builder {
  // Parallel arrays: Vertex appends to all three at once, so one index in tris serves position,
  // normal and texture coordinate.
  std::vector<vec3> p, n;
  std::vector<vec2> uv;
  std::vector<uint32_t> tris;

  uint32_t Vertex(const vec3& pos, const vec3& normal, const vec2& t) {
    p.push_back(pos);
    n.push_back(normal);
    uv.push_back(t);
    return static_cast<uint32_t>(p.size() - 1);
  }
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    vec3 face = glm::cross(p[b] - p[a], p[c] - p[a]);
    // The summed normals decide the facing, so callers may give the corners in either order.
    if (glm::dot(face, n[a] + n[b] + n[c]) < 0) std::swap(b, c);
    tris.insert(tris.end(), {a, b, c});
  }
  // The corners must follow the perimeter, since the two halves share the a–c diagonal.
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  std::shared_ptr<Mesh> Finish(const char* name) {
    auto m = std::make_shared<Mesh>(name);
    // The highest index is one below the count, so 65535 vertices still fit 16 bits. The count has
    // to be read before p is moved away.
    if (p.size() > 65535) m->SetIndexFormat(IndexFormat::UInt32);
    m->SetVertices(std::move(p));
    m->SetNormals(std::move(n));
    m->SetUVs(std::move(uv));
    m->SetTriangles(std::move(tris));
    m->RecalculateBounds();
    return m;
  }
};

// A surface of revolution about +y from a profile of (radius, height, normal in the r–y plane).
struct ProfilePoint {
  float r, y;
  vec2 normal;  // (outward, up)
  float v;
};
// Each profile point becomes a ring of segments + 1 vertices. The first and last lie in the same
// place but carry u = 0 and u = 1, so the texture does not run backwards across the seam.
void Revolve(Builder& b, const std::vector<ProfilePoint>& profile, int segments) {
  segments = std::max(segments, 3);
  uint32_t start = static_cast<uint32_t>(b.p.size());
  for (const ProfilePoint& pp : profile)
    for (int s = 0; s <= segments; ++s) {
      float u = static_cast<float>(s) / segments;
      float a = u * 2.0f * kPi;
      vec3 dir(std::sin(a), 0, std::cos(a));
      b.Vertex(dir * pp.r + vec3(0, pp.y, 0), SafeNormalize(dir * pp.normal.x + vec3(0, pp.normal.y, 0), kUp),
               vec2(u, pp.v));
    }
  uint32_t row = static_cast<uint32_t>(segments + 1);
  for (size_t i = 0; i + 1 < profile.size(); ++i)
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
      // With 4 segments a row is 5 vertices: the first cell has a = 0 and c = 5, giving triangles
      // 0, 1, 6 and 0, 6, 5.
      uint32_t a = start + static_cast<uint32_t>(i) * row + s;
      uint32_t c = a + row;
      // Skip triangles collapsed at a pole.
      if (profile[i].r > 1e-6f) b.Triangle(a, a + 1, c + 1);
      if (profile[i + 1].r > 1e-6f) b.Triangle(a, c + 1, c);
    }
}

// A fan with its own rim vertices: sharing the wall's would blend the flat normal with the outward
// one and lose the hard edge.
void Cap(Builder& b, float radius, float y, bool up, int segments) {
  vec3 normal = up ? kUp : -kUp;
  uint32_t centre = b.Vertex(vec3(0, y, 0), normal, vec2(0.5f));
  for (int s = 0; s <= segments; ++s) {
    float a = static_cast<float>(s) / segments * 2.0f * kPi;
    b.Vertex(vec3(std::sin(a) * radius, y, std::cos(a) * radius), normal,
             vec2(0.5f + std::sin(a) * 0.5f, 0.5f + std::cos(a) * 0.5f));
  }
  for (int s = 0; s < segments; ++s) b.Triangle(centre, centre + 1 + s, centre + 2 + s);
}
}  // namespace

std::shared_ptr<Mesh> Box(const vec3& size) {
  Builder b;
  vec3 h = size * 0.5f;
  const vec3 axes[3] = {kRight, kUp, kForward};
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {1.0f, -1.0f}) {
      vec3 n = axes[axis] * sign;
      vec3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
      // For size (2, 4, 6) the +x face is centred at x = 1 with corners at y = ±2 and z = ±3.
      vec3 c = n * h;
      vec3 du = u * h, dv = v * h;
      uint32_t i0 = b.Vertex(c - du - dv, n, vec2(0, 0));
      uint32_t i1 = b.Vertex(c + du - dv, n, vec2(1, 0));
      uint32_t i2 = b.Vertex(c + du + dv, n, vec2(1, 1));
      uint32_t i3 = b.Vertex(c - du + dv, n, vec2(0, 1));
      b.Quad(i0, i1, i2, i3);
    }
  return b.Finish("Box");
}

std::shared_ptr<Mesh> Sphere(float radius, int segments, int rings) {
  Builder b;
  // With a single ring both profile points would be poles, and Revolve would skip every triangle.
  rings = std::max(rings, 2);
  std::vector<ProfilePoint> profile;
  for (int r = 0; r <= rings; ++r) {
    float t = static_cast<float>(r) / rings;  // 0 at the bottom pole
    float a = -0.5f * kPi + t * kPi;
    profile.push_back({std::cos(a) * radius, std::sin(a) * radius, vec2(std::cos(a), std::sin(a)), t});
  }
  Revolve(b, profile, segments);
  return b.Finish("Sphere");
}

std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments) {
  Builder b;
  // Cap does not clamp the count itself, so it is settled here for the wall and both rims to line
  // up.
  segments = std::max(segments, 3);
  float h = height * 0.5f;
  Revolve(b, {{radius, -h, vec2(1, 0), 0}, {radius, h, vec2(1, 0), 1}}, segments);
  Cap(b, radius, h, true, segments);
  Cap(b, radius, -h, false, segments);
  return b.Finish("Cylinder");
}

std::shared_ptr<Mesh> Capsule(float radius, float height, int segments, int rings) {
  Builder b;
  rings = std::max(rings, 2);
  // Half the length between the two half-spheres: radius 0.5 and height 2 give 0.5. A height below
  // the diameter gives 0, which leaves a plain sphere.
  float straight = std::max(height - 2.0f * radius, 0.0f) * 0.5f;
  std::vector<ProfilePoint> profile;
  for (int r = 0; r <= rings; ++r) {  // bottom half-sphere
    float a = -0.5f * kPi + 0.5f * kPi * r / rings;
    profile.push_back({std::cos(a) * radius, -straight + std::sin(a) * radius, vec2(std::cos(a), std::sin(a)), 0});
  }
  // The equator appears in both loops, and the cells between those two rings form the straight
  // wall.
  for (int r = 0; r <= rings; ++r) {  // top half-sphere
    float a = 0.5f * kPi * r / rings;
    profile.push_back({std::cos(a) * radius, straight + std::sin(a) * radius, vec2(std::cos(a), std::sin(a)), 0});
  }
  float total = height > 0 ? height : 1.0f;
  for (auto& pp : profile) pp.v = (pp.y + total * 0.5f) / total;
  Revolve(b, profile, segments);
  return b.Finish("Capsule");
}

std::shared_ptr<Mesh> Plane(float width, float depth, int subdivisions, vec2 uvTiles) {
  Builder b;
  int n = std::max(subdivisions, 1);
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      float u = static_cast<float>(x) / n, v = static_cast<float>(z) / n;
      b.Vertex(vec3((u - 0.5f) * width, 0, (v - 0.5f) * depth), kUp, vec2(u, v) * uvTiles);
    }
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      uint32_t a = static_cast<uint32_t>(z * (n + 1) + x);
      // With n = 2 a row has 3 vertices, so the first quad is 0, 1, 4, 3.
      b.Quad(a, a + 1, a + 2 + n, a + 1 + n);
    }
  return b.Finish("Plane");
}

std::shared_ptr<Mesh> Ribbon(const std::vector<vec3>& points, const RibbonOptions& o) {
  Builder b;
  std::vector<vec3> pts;
  for (const vec3& p : points)
    if (pts.empty() || glm::distance(pts.back(), p) > 1e-4f) pts.push_back(p);
  // A circuit whose last point repeats its first would otherwise get a zero-length closing
  // segment.
  if (o.closed && pts.size() > 2 && glm::distance(pts.front(), pts.back()) <= 1e-4f) pts.pop_back();
  if (pts.size() < 2) return b.Finish("Ribbon");
  vec3 up = SafeNormalize(o.up, kUp);
  size_t n = pts.size();
  size_t count = o.closed ? n + 1 : n;  // a closed ribbon repeats its first point for the seam
  float along = 0;
  float perRepeat = o.uvMetresPerRepeat > 0 ? o.uvMetresPerRepeat : 1.0f;
  for (size_t i = 0; i < count; ++i) {
    size_t k = i % n;
    // The direction at a point runs from its previous to its next neighbour, which turns corners
    // evenly. An open end uses itself for the missing neighbour.
    vec3 prev = (k > 0 || o.closed) ? pts[(k + n - 1) % n] : pts[k];
    vec3 next = (k + 1 < n || o.closed) ? pts[(k + 1) % n] : pts[k];
    // In a closed ribbon of two points both neighbours are the same, so the difference is zero and
    // the fallback direction is used.
    vec3 dir = SafeNormalize(ProjectOnPlane(next - prev, up), kForward);
    // Right of travel, in the left-handed frame: up × forward.
    vec3 right = SafeNormalize(glm::cross(up, dir), kRight);
    // On a closed ribbon the last pass adds the segment back to the first point, so the seam pair
    // gets v for the full length.
    if (i > 0) along += glm::distance(pts[(i - 1) % n], pts[k]);
    vec3 centre = pts[k] + up * o.heightOffset;
    float half = o.width * 0.5f;
    b.Vertex(centre - right * half, up, vec2(0, along / perRepeat));
    b.Vertex(centre + right * half, up, vec2(1, along / perRepeat));
  }
  for (uint32_t i = 0; i + 1 < static_cast<uint32_t>(count); ++i) {
    uint32_t a = i * 2;
    // Vertices come in left and right pairs, so a + 3 before a + 2 keeps the perimeter order.
    b.Quad(a, a + 1, a + 3, a + 2);
  }
  return b.Finish("Ribbon");
}

}  // namespace km::Primitives
