#include "content/world/Skyline.h"

// Sections: the setting · the plan · mesh pieces · far ground · towers · hills · the whole skyline
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "content/tracks/TrackTerrain.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace km::content {

namespace {
constexpr int kSectors = 8;                 // pieces round the ring: those behind the camera are culled
constexpr float kBeyondPlay = 460.0f;       // world units from the race path's furthest point to the ring
constexpr float kGroundBeyondRing = 450.0f; // the far ground reaches this far past the ring
// Haze of the silhouettes: per unit of distance (about a third hazed at 800 units, so they still
// read against a pale horizon), and the height of the mist their feet stand in.
constexpr float kHazePerUnit = 0.0005f;
constexpr float kFootMist = 32.0f;
// Texture coordinates of faces without windows: the corner of a window cell, outside its window.
constexpr vec2 kNoWindows{0.05f, 0.05f};
// One window cell: a group of windows as big as the shader can draw crisply from that far.
constexpr float kCellWidth = 8.0f, kCellHeight = 7.0f;
}  // namespace

// --- the setting -------------------------------------------------------------------------------

SkylineSetting SkylineSettingOf(const TrackDef& track) {
  const TrackScenery& s = track.scenery;
  const bool sea = std::any_of(s.water.begin(), s.water.end(), [](const TrackScenery::Water& w) { return w.width >= 100; });
  const bool lighthouse = std::any_of(s.landmarks.begin(), s.landmarks.end(),
                                      [](const TrackScenery::Landmark& l) { return l.kind == "lighthouse"; });
  if (sea || lighthouse) return SkylineSetting::Coast;
  const bool volcano = std::any_of(s.landmarks.begin(), s.landmarks.end(),
                                   [](const TrackScenery::Landmark& l) { return l.kind == "volcano"; });
  if (s.hills.size() >= 2 || volcano || s.ground == TrackScenery::Ground::Tea || s.ground == TrackScenery::Ground::Rice)
    return SkylineSetting::Hills;
  return SkylineSetting::City;
}

const char* SkylineSettingName(SkylineSetting setting) {
  switch (setting) {
    case SkylineSetting::City: return "city";
    case SkylineSetting::Coast: return "coast";
    case SkylineSetting::Hills: return "hills";
  }
  return "city";
}

// --- the plan ------------------------------------------------------------------------------------

SkylinePlan PlanSkyline(const TrackDef& track, const TrackTerrain& terrain) {
  SkylinePlan plan;
  plan.setting = SkylineSettingOf(track);
  vec2 lo(1e9f), hi(-1e9f);
  for (const vec3& w : track.waypoints) lo = glm::min(lo, vec2(w.x, w.z)), hi = glm::max(hi, vec2(w.x, w.z));
  if (track.waypoints.empty()) lo = hi = vec2(0);
  const vec2 c = (lo + hi) * 0.5f;
  plan.centre = vec3(c.x, 0, c.y);
  for (const vec3& w : track.waypoints) plan.playRadius = std::max(plan.playRadius, glm::length(vec2(w.x, w.z) - c));
  plan.radius = plan.playRadius + kBeyondPlay;
  terrain.Extent(plan.groundLo, plan.groundHi);
  // The far ground always reaches out past the terrain's corners, however big its hills make it.
  float corner = 0;
  for (float x : {plan.groundLo.x, plan.groundHi.x})
    for (float z : {plan.groundLo.y, plan.groundHi.y}) corner = std::max(corner, glm::length(vec2(x, z) - c));
  plan.groundRadius = std::max(plan.radius + kGroundBeyondRing, corner + 100.0f);
  return plan;
}

namespace {

// --- mesh pieces ---------------------------------------------------------------------------------

struct Piece {
  std::vector<vec3> p, n;
  std::vector<vec2> uv;
  std::vector<vec4> c;
  std::vector<uint32_t> tris;

  // A flat four-cornered face, wound so that its front looks along `normal`.
  void Quad(vec3 a, vec3 b, vec3 c2, vec3 d, vec3 normal, vec2 ua, vec2 ub, vec2 uc, vec2 ud, vec4 colour) {
    const auto base = static_cast<uint32_t>(p.size());
    p.insert(p.end(), {a, b, c2, d});
    n.insert(n.end(), {normal, normal, normal, normal});
    uv.insert(uv.end(), {ua, ub, uc, ud});
    c.insert(c.end(), {colour, colour, colour, colour});
    const vec3 face = glm::cross(b - a, c2 - a);
    if (glm::dot(face, normal) >= 0) tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  }

  std::shared_ptr<Mesh> Build(const std::string& name) {
    auto mesh = std::make_shared<Mesh>(name);
    mesh->SetVertices(std::move(p));
    mesh->SetNormals(std::move(n));
    mesh->SetUVs(std::move(uv));
    mesh->SetColors(std::move(c));
    mesh->SetTriangles(std::move(tris));
    mesh->RecalculateBounds();
    return mesh;
  }
};

vec3 Around(const vec3& centre, float angle, float radius, float y) {
  return {centre.x + std::sin(angle) * radius, y, centre.z + std::cos(angle) * radius};
}

int SectorOf(float angle) {
  float a = std::fmod(angle, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  return std::min(static_cast<int>(a / (2 * kPi) * kSectors), kSectors - 1);
}

// --- far ground ------------------------------------------------------------------------------------

// Where a ray from the centre leaves the terrain's rectangle.
vec3 RectangleEdge(const SkylinePlan& plan, float angle) {
  const vec2 c(plan.centre.x, plan.centre.z), d(std::sin(angle), std::cos(angle));
  float t = 1e9f;
  if (d.x > 1e-6f) t = std::min(t, (plan.groundHi.x - c.x) / d.x);
  if (d.x < -1e-6f) t = std::min(t, (plan.groundLo.x - c.x) / d.x);
  if (d.y > 1e-6f) t = std::min(t, (plan.groundHi.y - c.y) / d.y);
  if (d.y < -1e-6f) t = std::min(t, (plan.groundLo.y - c.y) / d.y);
  const vec2 e = c + d * t;
  return {e.x, 0, e.y};
}

// From the terrain's edge out to the ground radius, level with the plain; alpha 0 takes the
// scene's own fog, so it meets the terrain without a seam.
void FarGround(std::vector<Piece>& sectors, const SkylinePlan& plan, vec4 colour) {
  colour.a = 0;
  std::vector<float> angles;
  constexpr int kSteps = 96;
  for (int i = 0; i <= kSteps; ++i) angles.push_back(2 * kPi * static_cast<float>(i) / kSteps);
  // The rectangle's corners, so its edge is followed exactly.
  for (float x : {plan.groundLo.x, plan.groundHi.x})
    for (float z : {plan.groundLo.y, plan.groundHi.y}) {
      float a = std::atan2(x - plan.centre.x, z - plan.centre.z);
      angles.push_back(a < 0 ? a + 2 * kPi : a);
    }
  std::sort(angles.begin(), angles.end());
  for (size_t i = 0; i + 1 < angles.size(); ++i) {
    const float a0 = angles[i], a1 = angles[i + 1];
    if (a1 - a0 < 1e-5f) continue;
    const vec3 in0 = RectangleEdge(plan, a0), in1 = RectangleEdge(plan, a1);
    const vec3 out0 = Around(plan.centre, a0, plan.groundRadius, 0), out1 = Around(plan.centre, a1, plan.groundRadius, 0);
    sectors[static_cast<size_t>(SectorOf((a0 + a1) * 0.5f))].Quad(in0, out0, out1, in1, kUp, kNoWindows, kNoWindows,
                                                                  kNoWindows, kNoWindows, colour);
  }
}

// --- towers ----------------------------------------------------------------------------------------

// A block standing at `at`, one face turned to the centre, windows in cells on its walls.
void Tower(Piece& piece, const vec3& at, const vec3& centre, vec3 size, vec4 colour) {
  const vec3 in = SafeNormalize(vec3(centre.x - at.x, 0, centre.z - at.z), kForward);
  const vec3 side = glm::cross(kUp, in);
  const vec3 hx = side * (size.x * 0.5f), hz = in * (size.z * 0.5f), top(0, size.y, 0);
  const vec3 foot(at.x, -4.0f, at.z);  // down into the mist, whatever the ground does there
  struct Wall {
    vec3 from, to, normal;
    float width;
  };
  const Wall walls[4] = {{foot + hz - hx, foot + hz + hx, in, size.x},
                         {foot + hz + hx, foot - hz + hx, side, size.z},
                         {foot - hz + hx, foot - hz - hx, -in, size.x},
                         {foot - hz - hx, foot + hz - hx, -side, size.z}};
  const float up = (size.y + 4.0f) / kCellHeight;
  for (const Wall& w : walls) {
    const float across = w.width / kCellWidth;
    // The face seen from the track a shade lighter than the sides, as if lit from the sky.
    const vec4 tone = w.normal == in ? colour : vec4(vec3(colour) * 0.85f, colour.a);
    piece.Quad(w.from, w.to, w.to + top + vec3(0, 4, 0), w.from + top + vec3(0, 4, 0), w.normal, {0, 0}, {across, 0},
               {across, up}, {0, up}, tone);
  }
  const vec3 roof = foot + top + vec3(0, 4, 0);
  piece.Quad(roof + hz - hx, roof + hz + hx, roof - hz + hx, roof - hz - hx, kUp, kNoWindows, kNoWindows, kNoWindows,
             kNoWindows, vec4(vec3(colour) * 0.7f, colour.a));
}

// Rows of towers round the ring, the tallest in the middle rows; `from`..`to` (radians) limits
// them to an arc, `heightScale` shrinks them for a small town or raises them over a tall city.
void Towers(std::vector<Piece>& sectors, const SkylinePlan& plan, std::mt19937& rng, float from, float to,
            float heightScale) {
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  static const vec4 kTones[] = {{0.50f, 0.53f, 0.60f, 1}, {0.62f, 0.56f, 0.49f, 1}, {0.42f, 0.46f, 0.54f, 1},
                                {0.55f, 0.60f, 0.63f, 1}, {0.50f, 0.44f, 0.42f, 1}};
  for (int row = 0; row < 3; ++row) {
    const float radius = plan.radius + static_cast<float>(row) * 70.0f;
    const float step = 48.0f / radius;  // radians between towers: about 48 units apart
    for (float a = from + uniform(0, step); a < to; a += step * uniform(0.7f, 1.5f)) {
      if (uniform(0, 1) < 0.18f) continue;  // gaps, so the rows read as separate towers
      const float tall = row == 1 ? uniform(45, 150) : uniform(25, 95);
      const vec3 size{uniform(18, 42), tall * heightScale, uniform(16, 30)};
      const vec3 at = Around(plan.centre, a, radius + uniform(-12, 12), 0);
      Tower(sectors[static_cast<size_t>(SectorOf(a))], at, plan.centre, size, kTones[rng() % 5]);
    }
  }
}

// --- hills -----------------------------------------------------------------------------------------

// A band of hills round the ring at `radius`: ridges from a few waves of random phase, leaning
// back so the sun catches their faces. `from`..`to` limits it to an arc whose ends dip away.
void Hills(std::vector<Piece>& sectors, const SkylinePlan& plan, std::mt19937& rng, float radius, float height,
           vec4 colour, float from = 0, float to = 2 * kPi) {
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const float phase[4] = {uniform(0, 6.3f), uniform(0, 6.3f), uniform(0, 6.3f), uniform(0, 6.3f)};
  const bool whole = to - from >= 2 * kPi - 1e-3f;
  auto ridge = [&](float a) {
    float h = 0.55f + 0.22f * std::sin(3 * a + phase[0]) + 0.14f * std::sin(7 * a + phase[1]) +
              0.07f * std::sin(13 * a + phase[2]) + 0.04f * std::sin(29 * a + phase[3]);
    if (!whole) {  // the arc's ends slope down into the sea
      const float t = std::min(a - from, to - a) / std::max((to - from) * 0.25f, 1e-3f);
      h *= SmoothStep01(Clamp01(t));
    }
    return std::max(h, 0.02f) * height;
  };
  const int steps = std::max(8, static_cast<int>((to - from) / (2 * kPi) * 160));
  for (int i = 0; i < steps; ++i) {
    const float a0 = from + (to - from) * static_cast<float>(i) / steps;
    const float a1 = from + (to - from) * static_cast<float>(i + 1) / steps;
    const float h0 = ridge(a0), h1 = ridge(a1);
    const vec3 b0 = Around(plan.centre, a0, radius, -6), b1 = Around(plan.centre, a1, radius, -6);
    const vec3 t0 = Around(plan.centre, a0, radius + h0 * 0.8f, h0), t1 = Around(plan.centre, a1, radius + h1 * 0.8f, h1);
    const vec3 normal = SafeNormalize(glm::cross(b1 - b0, t0 - b0), kUp);
    const vec3 facing = glm::dot(normal, plan.centre - b0) > 0 ? normal : -normal;  // towards the track
    sectors[static_cast<size_t>(SectorOf((a0 + a1) * 0.5f))].Quad(b0, b1, t1, t0, facing, kNoWindows, kNoWindows,
                                                                  kNoWindows, kNoWindows, colour);
  }
}

// A city's far towers stand well above its own blocks, which line the streets close by and hide
// all but the tallest: from the track they must rise over a block of the city's greatest height
// a street's length away.
float CityTowerScale(const TrackDef& track) { return Clamp(track.city.maxHeight / 24.0f, 1.0f, 2.5f); }

vec4 LandColour(const TrackDef& track) {
  switch (track.scenery.ground) {
    case TrackScenery::Ground::Sand: return {0.62f, 0.58f, 0.46f, 1};
    case TrackScenery::Ground::Paved: return {0.38f, 0.40f, 0.34f, 1};
    case TrackScenery::Ground::Rice: return {0.34f, 0.48f, 0.24f, 1};
    case TrackScenery::Ground::Tea: return {0.24f, 0.40f, 0.22f, 1};
    case TrackScenery::Ground::Grass: break;
  }
  return {0.30f, 0.42f, 0.25f, 1};
}

// The way to the open sea: towards the widest water, away from the land.
float SeaAngle(const TrackDef& track, const SkylinePlan& plan) {
  const TrackScenery::Water* widest = nullptr;
  for (const TrackScenery::Water& w : track.scenery.water)
    if (!w.points.empty() && (!widest || w.width > widest->width)) widest = &w;
  vec3 at = plan.centre + vec3(0, 0, 1);
  if (widest) {
    at = vec3(0);
    for (const vec3& p : widest->points) at += p / static_cast<float>(widest->points.size());
  } else {
    for (const TrackScenery::Landmark& l : track.scenery.landmarks)
      if (l.kind == "lighthouse") at = l.position;  // a lighthouse stands on the shore
  }
  return std::atan2(at.x - plan.centre.x, at.z - plan.centre.z);
}

}  // namespace

// --- the whole skyline -------------------------------------------------------------------------------

Node* BuildSkyline(World& world, const TrackDef& track, const TrackTerrain& terrain) {
  const SkylinePlan plan = PlanSkyline(track, terrain);
  std::mt19937 rng(track.city.seed * 2654435761u + 99u);
  std::vector<Piece> sectors(kSectors);
  const vec4 farHills{0.34f, 0.42f, 0.46f, 1}, nearHills{0.27f, 0.37f, 0.25f, 1};
  switch (plan.setting) {
    case SkylineSetting::City:
      FarGround(sectors, plan, LandColour(track));
      Towers(sectors, plan, rng, 0, 2 * kPi, CityTowerScale(track));
      Hills(sectors, plan, rng, plan.radius + 340, 70, farHills);
      break;
    case SkylineSetting::Hills:
      FarGround(sectors, plan, LandColour(track));
      Hills(sectors, plan, rng, plan.radius, 85, nearHills);
      Hills(sectors, plan, rng, plan.radius + 320, 180, farHills);
      break;
    case SkylineSetting::Coast: {
      FarGround(sectors, plan, {0.10f, 0.27f, 0.36f, 1});  // the sea, all round the land of the track
      // Headlands and a harbour town on the landward side; the seaward side is an open horizon.
      const float land = SeaAngle(track, plan) + kPi;
      Hills(sectors, plan, rng, plan.radius + 60, 75, nearHills, land - 1.3f, land + 1.3f);
      Towers(sectors, plan, rng, land - 0.5f, land + 0.5f, 0.55f);
      Hills(sectors, plan, rng, plan.radius + 340, 120, farHills, land - 2.0f, land + 2.0f);
      break;
    }
  }
  auto material = Material::WithShader("Sky/Skyline", vec4(1));
  if (material) {
    material->name = "Skyline";
    material->SetColor("_Haze", vec4(kHazePerUnit, kFootMist, 0, 0));
    material->SetColor("_Detail", vec4(0, 0, 64, 1));  // w: it has windows to light after dark
  }
  Node* root = world.CreateNode("Skyline");
  for (int i = 0; i < kSectors; ++i) {
    Piece& piece = sectors[static_cast<size_t>(i)];
    if (piece.p.empty()) continue;
    auto* r = root->CreateChild(Str("Skyline ", i))->Add<MeshRenderer>();
    r->mesh = piece.Build(Str("Skyline ", i));
    r->SetSharedMaterial(material);
    r->castShadows = false;
    r->receiveShadows = false;
  }
  Log(Str("[world] skyline: ", SkylineSettingName(plan.setting), ", ", static_cast<int>(plan.radius), " units out"));
  return root;
}

}  // namespace km::content
