/*
 * Paints a dashed line along the race path when the object starts. The path node's children give
 * the points of a smooth curve, the curve is cut into dashes by distance travelled, and the dashes
 * become flat quads in one mesh on a child node. Building again replaces that child.
 */
#include "race/RaceLaneMarkings.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

using namespace km;

namespace {
// Compared with a length in SampleAt but with a squared length in BuildDashes, where it means
// about 0.003 units.
constexpr float kTinySegment = 0.00001f;
}

vec3 RaceLaneMarkings::CatmullRom(const vec3& c0, const vec3& c1, const vec3& c2, const vec3& c3, float t) {
  return km::CatmullRom(c0, c1, c2, c3, t);
}

std::vector<vec3> RaceLaneMarkings::BuildCurve(const std::vector<vec3>& p, bool closedLoop, int samplesPerSegment) {
  return km::CatmullRomCurve(p, closedLoop, samplesPerSegment);
}

// Needs a non-empty curve and its running lengths, one per point. With lengths 0, 4, 10 and d = 7
// the search stops at i = 2 and u = 3/6, halfway along the second piece.
vec3 RaceLaneMarkings::SampleAt(const std::vector<vec3>& c, const std::vector<float>& l, float d) {
  if (d <= 0) return c.front();
  if (d >= l.back()) return c.back();
  size_t i = 1;
  while (i < l.size() - 1 && l[i] < d) ++i;
  float span = l[i] - l[i - 1];
  // Repeated points give a zero span, which must not be divided by.
  float u = span < kTinySegment ? 0.0f : (d - l[i - 1]) / span;
  return km::Lerp(c[i - 1], c[i], Clamp01(u));
}

RaceLaneMarkings::Dashes RaceLaneMarkings::BuildDashes(const std::vector<vec3>& curve, float dashLength,
                                                       float gapLength, float width, float yOffset) {
  Dashes out;
  if (curve.size() <= 1) return out;
  std::vector<float> lengths(curve.size(), 0.0f);
  for (size_t i = 1; i < curve.size(); ++i) lengths[i] = lengths[i - 1] + glm::distance(curve[i - 1], curve[i]);
  const float total = lengths.back();
  if (total < dashLength) return out;
  // A zero period would never end; a tenth of a unit is the finest step that still makes progress.
  const float step = std::max(dashLength + gapLength, 0.1f);
  const vec3 lift = kUp * yOffset;
  // Only whole dashes are laid: a total of 10 with dash 3 and gap 2 gives 0-3 and 5-8.
  for (float d = 0; d + dashLength <= total; d += step) {
    vec3 a = SampleAt(curve, lengths, d);
    vec3 b = SampleAt(curve, lengths, d + dashLength);
    vec3 flat = b - a;
    flat.y = 0;
    // A dash with no horizontal extent has no direction, and normalizing it would give NaN
    // corners.
    if (glm::dot(flat, flat) < kTinySegment) continue;
    vec3 f = glm::normalize(flat);
    vec3 r = glm::cross(kUp, f) * (width * 0.5f);  // to the right of travel
    auto base = static_cast<uint32_t>(out.corners.size());
    out.corners.insert(out.corners.end(), {a - r + lift, a + r + lift, b + r + lift, b - r + lift});
    // Both triangles wind so that their faces point up; swapping two indices would turn one over.
    out.triangles.insert(out.triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  }
  return out;
}

void RaceLaneMarkings::DestroyImmediateSafe(Node* node) {
  if (!node) return;
  // Scene objects only go away between frames while the game runs; the new child is made now.
  node->SetName(std::string(ChildName) + " (replaced)");
  node->GetWorld().Destroy(node);
}

void RaceLaneMarkings::OnStart() { BuildMarkings(); }

// The early returns come before the replacement, so they leave an earlier child in place.
void RaceLaneMarkings::BuildMarkings() {
  Node* path = pathParent ? pathParent.Get() : GetWorld().FindNode("RacePath");
  if (!path || path->ChildCount() < 2) {
    LogWarning("RaceLaneMarkings: race path tidak ditemukan / kurang waypoint.");
    return;
  }
  std::vector<vec3> points;
  for (Node* child : path->Children()) points.push_back(child->Position());
  std::vector<vec3> curve = BuildCurve(points, closedLoop, samplesPerSegment);
  if (curve.size() <= 1) return;
  Dashes dashes = BuildDashes(curve, dashLength, gapLength, width, yOffset);

  Node& self = GetNode();
  auto mesh = std::make_shared<Mesh>("LaneDashes");
  // At four corners a dash, 16-bit indices would run out after 16384 dashes.
  mesh->SetIndexFormat(IndexFormat::UInt32);
  // The corners follow the waypoints' positions, but the mesh hangs under this node, so they are
  // moved into its local space first.
  for (vec3& corner : dashes.corners) corner = self.InverseTransformPoint(corner);
  mesh->SetVertices(std::move(dashes.corners));
  mesh->SetTriangles(std::move(dashes.triangles));
  mesh->RecalculateBounds();

  DestroyImmediateSafe(self.FindChild(ChildName));
  Node* child = self.CreateChild(ChildName);
  auto* renderer = child->Add<MeshRenderer>();
  renderer->mesh = mesh;
  renderer->castShadows = false;
  renderer->receiveShadows = false;
  std::shared_ptr<Shader> shader = Shader::Find("Unlit/Color");
  if (!shader) shader = Shader::Find("Sprite/Default");
  auto material = std::make_shared<Material>(shader, "LaneDashes");
  material->color = color;
  renderer->SetSharedMaterial(material);
}
