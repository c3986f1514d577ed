/*
 * Builds triangle meshes from simple solids: turned profiles, lofts, tubes, boxes and spheres.
 * Each solid works out rings of points and passes them to Grid for the skin and Fan for flat ends
 * or poles. Both store points through Vertex and append to one shared index list, which Build
 * copies into a Mesh. The transform and the weigh callback act as each point is stored, so they
 * must be set before the shape is added. While Sketching() holds, shapes lose close-set points and
 * small pieces are left out; while Replaying() holds, the solids add nothing.
 */
#include "content/bikes/MeshKit.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace km::content {

namespace {
constexpr float kTwoPi = 2.0f * kPi;
// std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken off and
// put back: -0.25 with exponent 0.5 gives -0.5.
float SignedPow(float v, float e) { return v < 0 ? -std::pow(-v, e) : std::pow(v, e); }

// What a sketch keeps: at 25 units a pixel of a 720-line phone screen is about 4 cm across.
constexpr float kSketchThinnest = 0.04f;  // diameters, world units
constexpr float kSketchShortest = 0.12f;
constexpr float kSketchProfileStep = 0.045f;

// A sketch's outline: points closer than a step to the last one kept are dropped (the last point
// always stays, so a closed outline still closes).
std::vector<vec2> SketchProfile(const std::vector<vec2>& profile) {
  std::vector<vec2> kept;
  // Distance is measured from the last point kept, not the previous one, so small steps add up:
  // points at 0, 0.03, 0.06 and 0.07 along a line leave 0, 0.06 and, as the end, 0.07.
  for (size_t i = 0; i < profile.size(); ++i)
    if (kept.empty() || i + 1 == profile.size() || glm::distance(kept.back(), profile[i]) >= kSketchProfileStep)
      kept.push_back(profile[i]);
  return kept;
}
// Along a loft or a tube a sketch keeps a section or a point every this far (and the ends).
constexpr float kSketchAlongStep = 0.1f;
// The caller's function gives each item's position, so the same thinning serves whole loft
// sections and, in TaperedTube, bare point indices.
template <class T, class At>
std::vector<T> SketchAlong(const std::vector<T>& items, At at) {
  std::vector<T> kept;
  for (size_t i = 0; i < items.size(); ++i)
    if (kept.empty() || i + 1 == items.size() || glm::distance(at(kept.back()), at(items[i])) >= kSketchAlongStep)
      kept.push_back(items[i]);
  return kept;
}
}  // namespace

// Each call stores a new vertex, even at a position already used, and returns its index. The bone
// arrays grow only while weigh is set, so it must be set for all of a mesh's vertices or for none,
// or they fall out of step with positions_.
uint32_t MeshKit::Vertex(const vec3& p, vec2 uv) {
  vec3 placed(transform * vec4(p, 1));
  if (weigh) {
    // A callback that leaves these untouched binds the vertex fully to bone 0. It is handed the
    // transformed position, not the shape's own.
    vec4 b(0), w(1, 0, 0, 0);
    weigh(placed, b, w);
    bones_.push_back(b);
    weights_.push_back(w);
  }
  positions_.push_back(placed);
  uvs_.push_back(uv);
  return static_cast<uint32_t>(positions_.size() - 1);
}

void MeshKit::Grid(const std::vector<std::vector<vec3>>& rows, const std::vector<vec3>& centres, vec2 uv,
                   bool closed) {
  // Outward is taken as pointing away from the row's own centre, so centres runs parallel to rows.
  Grid(rows, [&](size_t row, const vec3& p) { return p - centres[row]; }, uv, closed);
}

// Joins neighbouring rows with two triangles per quad. Every row needs as many points as the
// first. Three rows of 8 points give 32 triangles when closed, where the last column joins the
// first, and 28 when open. The outward callback works on the points as given, before the
// transform.
void MeshKit::Grid(const std::vector<std::vector<vec3>>& rows, const std::function<vec3(size_t, const vec3&)>& outward,
                   vec2 uv, bool closed) {
  if (rows.size() < 2) return;
  size_t cols = rows[0].size();
  std::vector<std::vector<uint32_t>> ids(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    for (const vec3& p : rows[i]) ids[i].push_back(Vertex(p, uv));
  // Marks where this surface begins, so that a flip leaves the triangles of earlier shapes alone.
  size_t first = indices_.size();
  float facing = 0;
  size_t spans = closed ? cols : cols - 1;
  for (size_t i = 0; i + 1 < rows.size(); ++i)
    for (size_t j = 0; j < spans; ++j) {
      size_t k = (j + 1) % cols;
      uint32_t a = ids[i][j], b = ids[i + 1][j], c = ids[i + 1][k], d = ids[i][k];
      indices_.insert(indices_.end(), {a, b, c, a, c, d});
      vec3 pa = rows[i][j], pb = rows[i + 1][j], pc = rows[i + 1][k];
      // The cross product grows with the triangle's area, so large faces weigh most and collapsed
      // ones count for nothing. One sum decides for the whole surface, which keeps neighbouring
      // triangles wound alike.
      facing += glm::dot(glm::cross(pb - pa, pc - pa), outward(i, pa));
    }
  // Front faces wind clockwise here: flip the whole surface when it looks inward.
  if (facing < 0)
    for (size_t t = first; t < indices_.size(); t += 3) std::swap(indices_[t + 1], indices_[t + 2]);
}

// Closes a ring with one triangle per edge around a centre point. The ring joins up by itself, so
// its first point must not be repeated. Only the direction of outward matters, not its length. The
// ring's points are stored afresh, so a cap shares no vertices with the Grid it closes.
void MeshKit::Fan(const std::vector<vec3>& ring, const vec3& centre, const vec3& outward, vec2 uv) {
  if (ring.size() < 3) return;
  uint32_t c = Vertex(centre, uv);
  std::vector<uint32_t> ids;
  for (const vec3& p : ring) ids.push_back(Vertex(p, uv));
  size_t first = indices_.size();
  float facing = 0;
  for (size_t j = 0; j < ring.size(); ++j) {
    size_t k = (j + 1) % ring.size();
    indices_.insert(indices_.end(), {c, ids[j], ids[k]});
    facing += glm::dot(glm::cross(ring[j] - centre, ring[k] - centre), outward);
  }
  if (facing < 0)
    for (size_t t = first; t < indices_.size(); t += 3) std::swap(indices_[t + 1], indices_[t + 2]);
}

// Turns a profile about the x axis: a point's x is its place along the axle and its y is the
// radius. Angle 0 points to +y and a quarter turn to +z.
void MeshKit::Lathe(const std::vector<vec2>& given, int segments, vec2 uv, float startAngle, float sweep) {
  if (Replaying()) return;
  std::vector<vec2> profile = given;
  if (Sketching()) {
    // Narrow bands (a rim's lip, a hub) are left out; the tyre and lamps stay.
    float reach = 0, inner = 1e9f;
    for (const vec2& p : profile) reach = std::max(reach, p.y), inner = std::min(inner, p.y);
    // The second test is on radial depth: a lip from radius 0.28 to 0.31 is 0.03 deep, under the
    // 0.05 limit, and goes. A band of constant radius goes too, however wide it is.
    if (reach * 2.0f < kSketchShortest || reach - inner < kSketchThinnest * 1.25f) return;
    profile = SketchProfile(profile);
  }
  segments = Segments(segments, sweep >= kTwoPi - 1e-4f ? 8 : 3);
  bool closed = sweep >= kTwoPi - 1e-4f;
  if (profile.size() < 2) return;
  // Each span of the profile faces away from the profile's middle: tyres, rims and lamps are all
  // closed or convex outlines, and this turns their inner faces towards the axle.
  vec2 mid(0);
  for (const vec2& p : profile) mid += p / float(profile.size());
  auto ring = [&](const vec2& pr) {
    std::vector<vec3> row;
    // A full turn reuses its first point to close, but a part turn needs an end point of its own:
    // 6 segments over half a turn take 7 points, 30° apart.
    int count = closed ? segments : segments + 1;
    for (int s = 0; s < count; ++s) {
      float a = startAngle + s * sweep / segments;
      row.push_back(vec3(pr.x, std::cos(a) * pr.y, std::sin(a) * pr.y));
    }
    return row;
  };
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    vec2 a = profile[i], b = profile[i + 1];
    if (glm::distance(a, b) < 1e-6f) continue;  // a repeated point: only a crease
    // For a closed tyre outline with its middle at radius 0.3, a span at 0.25 gives out.y = -0.05,
    // so that face is turned towards the axle.
    vec2 out = (a + b) * 0.5f - mid;
    Grid({ring(a), ring(b)}, [&](size_t, const vec3& p) {
      vec2 yz(p.y, p.z);
      float len = glm::length(yz);
      // A point on the axle has no radial direction, so only the sideways part of out counts
      // there.
      vec2 radial = len > 1e-6f ? yz / len : vec2(0);
      return vec3(out.x, radial * out.y);
    }, uv, closed);
  }
}

// Section rings lie flat in x and y whatever way the centres run, so the solid has to extend along
// z to have volume.
void MeshKit::Loft(const std::vector<Section>& given, int around, vec2 uv, bool capStart, bool capEnd) {
  // Thinning yields a temporary, which this const reference keeps alive to the end of the method.
  const std::vector<Section>& sections =
      Sketching() ? SketchAlong(given, [](const Section& s) { return s.centre; }) : given;
  if (Replaying()) return;
  around = Segments(around, 6);
  if (sections.size() < 2) return;
  if (Sketching()) {
    float widest = 0;
    for (const Section& s : sections) widest = std::max(widest, std::max(s.halfWidth, s.halfHeight));
    float length = glm::distance(sections.front().centre, sections.back().centre);
    if (widest * 2.0f < kSketchThinnest || std::max(widest * 2.0f, length) < kSketchShortest) return;
  }
  std::vector<std::vector<vec3>> rows;
  std::vector<vec3> centres;
  for (const Section& s : sections) {
    std::vector<vec3> row;
    // Roundness 2 gives exponent 1, an ellipse. Roundness 4 gives 0.5, which at 45° moves the
    // point from 0.71 to 0.84 of the half width, nearer a box. The floor of 0.5 keeps the exponent
    // at 4 or less and avoids dividing by zero.
    float e = 2.0f / std::max(s.roundness, 0.5f);
    for (int k = 0; k < around; ++k) {
      float a = k * kTwoPi / around;
      row.push_back(s.centre + vec3(SignedPow(std::cos(a), e) * s.halfWidth, SignedPow(std::sin(a), e) * s.halfHeight, 0));
    }
    rows.push_back(row);
    centres.push_back(s.centre);
  }
  Grid(rows, centres, uv, true);
  vec3 dir = SafeNormalize(sections.back().centre - sections.front().centre, kForward);
  if (capStart) Fan(rows.front(), sections.front().centre, -dir, uv);
  if (capEnd) Fan(rows.back(), sections.back().centre, dir, uv);
}

// Sweeps a circle along the path. The radii list needs at least one entry and may be shorter than
// the path: its last value then serves the remaining points.
void MeshKit::TaperedTube(const std::vector<vec3>& given, const std::vector<float>& givenRadii, int sides, vec2 uv,
                          bool caps) {
  std::vector<vec3> path = given;
  std::vector<float> radii = givenRadii;
  if (Sketching() && given.size() > 2) {
    // Thin the points out, each keeping its own radius.
    std::vector<size_t> ids(given.size());
    // Indices are thinned instead of points, so each survivor can still look up its radius in the
    // full list.
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = i;
    ids = SketchAlong(ids, [&](size_t i) { return given[i]; });
    path.clear();
    radii.clear();
    for (size_t i : ids) {
      path.push_back(given[i]);
      if (!givenRadii.empty()) radii.push_back(givenRadii[std::min(i, givenRadii.size() - 1)]);
    }
  }
  if (Replaying()) return;
  sides = Segments(sides, 4);
  if (path.size() < 2) return;
  if (Sketching()) {
    float thickest = 0, length = 0;
    for (float r : radii) thickest = std::max(thickest, r);
    // Length is summed along the path, so a tube that curls back to its start is not mistaken for
    // a short one.
    for (size_t i = 0; i + 1 < path.size(); ++i) length += glm::distance(path[i], path[i + 1]);
    if (thickest * 2.0f < kSketchThinnest || length < kSketchShortest) return;
    caps = false;  // a tube's ends are a pixel, or hidden where it meets another piece
  }
  std::vector<std::vector<vec3>> rows;
  vec3 prevSide(0);
  for (size_t i = 0; i < path.size(); ++i) {
    // An inner ring is set square to the line between its two neighbours, which splits the bend
    // between the segments on either side; the ends use their single segment.
    vec3 t = i == 0 ? path[1] - path[0]
                    : (i + 1 == path.size() ? path[i] - path[i - 1] : path[i + 1] - path[i - 1]);
    t = SafeNormalize(t, kForward);
    // Carry the side axis along the path so the tube never twists.
    vec3 side = i == 0 ? glm::cross(t, std::fabs(t.y) > 0.9f ? kRight : kUp) : prevSide - t * glm::dot(prevSide, t);
    side = SafeNormalize(side, kRight);
    vec3 up = glm::cross(t, side);
    prevSide = side;
    float r = radii[std::min(i, radii.size() - 1)];
    std::vector<vec3> row;
    for (int k = 0; k < sides; ++k) {
      float a = k * kTwoPi / sides;
      row.push_back(path[i] + (side * std::cos(a) + up * std::sin(a)) * r);
    }
    rows.push_back(row);
  }
  Grid(rows, path, uv, true);
  if (caps) {
    Fan(rows.front(), path.front(), path.front() - path[1], uv);
    Fan(rows.back(), path.back(), path.back() - path[path.size() - 2], uv);
  }
}

void MeshKit::Tube(const std::vector<vec3>& path, float radius, int sides, vec2 uv, bool caps) {
  TaperedTube(path, {radius}, sides, uv, caps);
}

void MeshKit::Box(const vec3& centre, const vec3& size, vec2 uv, const quat& rotation) {
  if (Replaying()) return;
  if (Sketching()) {
    // A plate shows edge on as a line, but face on as a patch: its middle dimension decides.
    float a = size.x, b = size.y, c = size.z;
    // This picks the median: a 0.3 × 0.2 × 0.01 plate gives 0.2 and stays, while a 0.3 × 0.02 ×
    // 0.02 rod gives 0.02 and is dropped.
    float middle = std::max(std::min(a, b), std::min(std::max(a, b), c));
    if (middle < kSketchThinnest || std::max({a, b, c}) < kSketchShortest) return;
  }
  vec3 h = size * 0.5f;
  const vec3 axes[3] = {kRight, kUp, kForward};
  for (int a = 0; a < 3; ++a)
    for (float sgn : {-1.0f, 1.0f}) {
      vec3 n = axes[a] * sgn, u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
      // The axis vectors have a single non-zero component, so multiplying by h picks out that half
      // size. Rotation comes afterwards, so size is measured along the box's own axes.
      vec3 fc = n * h;
      vec3 hu = u * h, hv = v * h;
      std::vector<vec3> ring = {fc - hu - hv, fc + hu - hv, fc + hu + hv, fc - hu + hv};
      for (vec3& p : ring) p = centre + rotation * p;
      Fan(ring, centre + rotation * fc, rotation * n, uv);
    }
}

void MeshKit::RoundBox(const vec3& centre, const vec3& size, vec2 uv, float roundness, const quat& rotation) {
  if (Replaying()) return;
  if (Sketching()) {
    Box(centre, size, uv, rotation);
    return;
  }
  vec3 h = size * 0.5f;
  std::vector<Section> s;
  // Pull the ends in a little so the front and back read as rounded too.
  const float steps[] = {-1.0f, -0.94f, 0.94f, 1.0f};
  const float shrink[] = {0.8f, 1.0f, 1.0f, 0.8f};
  // With a depth of 1 the ends sit at ±0.5 with 80 % of the width and height, and the full section
  // runs between ±0.47.
  for (int i = 0; i < 4; ++i) s.push_back({vec3(0, 0, steps[i] * h.z), h.x * shrink[i], h.y * shrink[i], roundness});
  mat4 saved = transform;
  // Loft has no placement of its own, so centre and rotation go in beneath the caller's transform.
  // It must be put back afterwards, or later shapes would be displaced too.
  transform = transform * glm::translate(mat4(1), centre) * glm::mat4_cast(rotation);
  Loft(s, 16, uv);
  transform = saved;
}

void MeshKit::Sphere(const vec3& centre, const vec3& radii, vec2 uv, int segments, int rings) {
  if (Replaying()) return;
  if (Sketching() && std::max({radii.x, radii.y, radii.z}) * 2.0f < kSketchShortest * 0.8f) return;
  segments = Segments(segments, 6);
  rings = Segments(rings, 3);
  std::vector<std::vector<vec3>> rows;
  std::vector<vec3> centres;
  // The poles are left out of the rows, since they would be rings of coinciding points; the two
  // fans below close them. With 4 rings the rows lie at 45°, 90° and 135°. At least 2 rings are
  // needed, or there is no row for the fans to use.
  for (int r = 1; r < rings; ++r) {
    float phi = kPi * r / rings;
    std::vector<vec3> row;
    for (int s = 0; s < segments; ++s) {
      float th = kTwoPi * s / segments;
      row.push_back(centre + radii * vec3(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)));
    }
    rows.push_back(row);
    centres.push_back(centre);
  }
  Grid(rows, centres, uv, true);
  Fan(rows.front(), centre + vec3(0, radii.y, 0), kUp, uv);
  Fan(rows.back(), centre - vec3(0, radii.y, 0), -kUp, uv);
}

void MeshKit::Ring(float x, float inner, float outer, float thickness, int segments, vec2 uv) {
  if (Replaying() || Sketching()) return;  // discs sit behind the spokes
  float a = x - thickness * 0.5f, b = x + thickness * 0.5f;
  // Each corner of the rectangular outline is listed twice. Lathe skips the zero-length spans
  // between the pairs, and because all corners are doubled alike, the mean it uses as the middle
  // stays central.
  Lathe({{a, inner}, {a, outer}, {a, outer}, {b, outer}, {b, outer}, {b, inner}, {b, inner}, {a, inner}}, segments, uv);
}

std::shared_ptr<Mesh> MeshKit::Build(const std::string& name) const {
  auto m = std::make_shared<Mesh>(name);
  m->SetVertices(positions_);
  m->SetUVs(uvs_);
  // Up to 65535 vertices the highest index is 65534, which fits in 16 bits; larger meshes need
  // 32-bit indices.
  m->SetIndexFormat(positions_.size() > 65535 ? IndexFormat::UInt32 : IndexFormat::UInt16);
  m->SetTriangles(indices_);
  m->RecalculateNormals();
  if (!bones_.empty()) m->SetBoneWeights(bones_, weights_);
  return m;
}

}  // namespace km::content
