// Sections: frames · strips · barriers · bridges · the road
#include "content/tracks/TrackRoad.h"

#include <cmath>

#include "content/bikes/PhysicsLayers.h"
#include "content/tracks/SceneryMesh.h"
#include "content/tracks/Surfaces.h"
#include "content/tracks/TrackArt.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsMaterial.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace km::content {

namespace {
// Surfaces stack a few millimetres apart so they never fight over depth.
constexpr float kPavementLift = 0.03f;
constexpr float kRoadLift = 0.05f;
constexpr float kKerbLift = 0.07f;
constexpr float kLineLift = 0.09f;
// Full banking from this radius down (world units); gentler bends lean in proportion.
constexpr float kFullBankRadius = 40.0f;
// The barrier a bike meets: its height and thickness (world units), whatever it looks like.
// The collider stands taller than any barrier looks: a wheel spinning against it must not
// climb over.
constexpr float kBarrierHeight = 10.0f;
constexpr float kColliderThickness = 2.5f;  // a wheel driven deep into it still meets its inner face
constexpr float kBarrierThickness = 0.6f;
constexpr float kBarrierLean = 1.8f;  // world units the collider's top stands in from its foot
// How far below the pavement's outer edge the side face of the road reaches: deep enough that
// no gap shows where the ground falls away from an embankment.
constexpr float kSkirtDepth = 7.0f;
constexpr float kDeckDepth = 1.3f;
constexpr float kPierEvery = 22.0f;

float WrapRadians(float a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}
}  // namespace

vec3 RoadFrame::At(float offset, float lift) const {
  return centre + right * (offset * std::cos(bank)) + kUp * (lift - offset * std::sin(bank));
}

float RoadClearance(const TrackDef& track) { return track.roadWidth * 0.5f + track.kerbWidth + track.city.setback; }

// --- frames -----------------------------------------------------------------------------------------

std::vector<RoadFrame> RoadFrames(const std::vector<vec3>& closed, const TrackDef& track, int perWaypoint) {
  std::vector<vec3> c = closed;
  if (c.size() > 1 && glm::distance(c.front(), c.back()) < 1e-3f) c.pop_back();
  const size_t n = c.size();
  std::vector<RoadFrame> frames(n);
  if (n < 3) return frames;
  std::vector<float> heading(n), curvature(n);
  for (size_t i = 0; i < n; ++i) {
    vec3 d = c[(i + 1) % n] - c[i];
    heading[i] = std::atan2(d.x, d.z);
  }
  for (size_t i = 0; i < n; ++i) {
    const float turn = WrapRadians(heading[i] - heading[(i + n - 1) % n]);
    const float len = 0.5f * (glm::distance(c[i], c[(i + 1) % n]) + glm::distance(c[i], c[(i + n - 1) % n]));
    curvature[i] = turn / std::max(len, 0.05f);
  }
  // Smoothed over a few metres either way, so the road rolls into a bend instead of twisting.
  constexpr int kWindow = 10;
  std::vector<bool> onBridge(n, false);
  const int waypoints = static_cast<int>(track.waypoints.size());
  for (const TrackScenery::Span& s : track.scenery.bridges) {
    // The bridge reaches half a leg past its end waypoints, onto the banks.
    for (int w = s.from * perWaypoint - perWaypoint / 2; w <= s.to * perWaypoint + perWaypoint / 2; ++w)
      onBridge[static_cast<size_t>(((w % static_cast<int>(n)) + static_cast<int>(n)) % static_cast<int>(n))] = true;
    (void)waypoints;
  }
  float along = 0;
  for (size_t i = 0; i < n; ++i) {
    float k = 0;
    for (int w = -kWindow; w <= kWindow; ++w) k += curvature[(i + n + static_cast<size_t>(w + static_cast<int>(n))) % n];
    k /= 2 * kWindow + 1;
    RoadFrame& f = frames[i];
    f.centre = c[i];
    vec3 d = c[(i + 1) % n] - c[(i + n - 1) % n];
    f.forward = SafeNormalize(vec3(d.x, 0, d.z), kForward);
    f.right = glm::cross(kUp, f.forward);
    // A right-hand bend turns the heading clockwise (positive) and lowers the right side.
    f.bank = track.banking * kDeg2Rad * Clamp(k * kFullBankRadius, -1.0f, 1.0f);
    // Only a road above the ground leans: its low side must stay clear of the level below.
    const float room = std::asin(Clamp((c[i].y - 0.3f) / std::max(RoadClearance(track) + 1.0f, 1.0f), 0.0f, 1.0f));
    f.bank = Clamp(f.bank, -room, room);
    if (i > 0) along += glm::distance(c[i], c[i - 1]);
    f.along = along;
    f.bridge = onBridge[i];
  }
  return frames;
}

// --- strips -------------------------------------------------------------------------------------------

namespace {
// A closed strip between two offsets on the banked surface; v runs in metres / `metresPerRepeat`.
std::shared_ptr<Mesh> Strip(const std::vector<RoadFrame>& frames, float from, float to, float lift,
                            float metresPerRepeat, std::vector<vec3>* collider = nullptr,
                            std::vector<uint32_t>* colliderIndices = nullptr) {
  std::vector<vec3> p, nrm;
  std::vector<vec2> uv;
  std::vector<uint32_t> tris;
  const size_t n = frames.size();
  const float total = frames.back().along + glm::distance(frames.back().centre, frames.front().centre);
  for (size_t i = 0; i <= n; ++i) {
    const RoadFrame& f = frames[i % n];
    const float v = (i == n ? total : f.along) / metresPerRepeat;
    vec3 a = f.At(from, lift), b = f.At(to, lift);
    vec3 across = SafeNormalize(b - a, f.right);
    const RoadFrame& next = frames[(i + 1) % n];
    vec3 ahead = SafeNormalize(next.centre - f.centre, f.forward);
    vec3 up = SafeNormalize(glm::cross(ahead, across), kUp);
    if (up.y < 0) up = -up;
    p.insert(p.end(), {a, b});
    nrm.insert(nrm.end(), {up, up});
    uv.insert(uv.end(), {vec2(0, v), vec2(1, v)});
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
    // Front faces up: the same winding the ground planes use.
    vec3 face = glm::cross(p[b] - p[a], p[c] - p[a]);
    if (face.y >= 0) tris.insert(tris.end(), {a, b, c, b, d, c});
    else tris.insert(tris.end(), {a, c, b, b, c, d});
  }
  if (collider) {
    const uint32_t base = static_cast<uint32_t>(collider->size());
    collider->insert(collider->end(), p.begin(), p.end());
    for (uint32_t t : tris) colliderIndices->push_back(base + t);
  }
  auto mesh = std::make_shared<Mesh>("RoadStrip");
  if (p.size() > 65535) mesh->SetIndexFormat(IndexFormat::UInt32);
  mesh->SetVertices(std::move(p));
  mesh->SetNormals(std::move(nrm));
  mesh->SetUVs(std::move(uv));
  mesh->SetTriangles(std::move(tris));
  mesh->RecalculateBounds();
  return mesh;
}

// What the wheels roll on where the road leaves the ground: the whole width from barrier to
// barrier as one surface, in as few triangles as the road's shape allows. At ground level the
// flat slab under the scene carries the bikes: a sphere rolling across the seams of a triangle
// mesh hops now and then, and an unbroken plane is the smoothest ride there is.
void RideSurface(const std::vector<RoadFrame>& frames, float halfWidth, std::vector<vec3>& v, std::vector<uint32_t>& idx) {
  constexpr float kMaxGap = 12.0f;      // world units between kept cross-sections
  constexpr float kMaxTurn = 0.06f;     // radians of heading between kept cross-sections
  constexpr float kMaxRise = 0.12f;     // world units of height change between them
  constexpr float kRaised = 0.02f;      // a cross-section this far off the ground needs the mesh
  const size_t n = frames.size();
  auto raised = [&](size_t i) {
    const RoadFrame& f = frames[i % n];
    return std::min(f.At(-halfWidth).y, f.At(halfWidth).y) > kRaised || std::fabs(f.bank) > 1e-4f;
  };
  // Raised stretches, each taken one cross-section further at both ends, onto the level road.
  std::vector<bool> need(n, false);
  for (size_t i = 0; i < n; ++i)
    if (raised(i)) need[(i + n - 1) % n] = need[i] = need[(i + 1) % n] = true;
  // Where it meets the slab the mesh lies level with it; everywhere else on the road's lift.
  auto point = [&](size_t i, float side) {
    const RoadFrame& f = frames[i % n];
    vec3 p = f.At(side * halfWidth);
    // Just under the painted strips, whose surfaces the bikes' ground test reads.
    if (raised(i)) p.y += kRoadLift - 0.03f;
    return p;
  };
  size_t start = 0;
  while (start < n && need[start]) ++start;  // begin outside a stretch, so none is cut in two
  if (start == n) start = 0;
  const RoadFrame* last = nullptr;
  uint32_t prevLeft = 0;
  bool open = false;
  for (size_t k = 0; k <= n; ++k) {
    const size_t i = (start + k) % n;
    if (!need[i] || (k == n && !open)) {
      open = false;
      continue;
    }
    const RoadFrame& f = frames[i];
    const bool endOfRun = !need[(i + 1) % n] || k == n;
    if (open && !endOfRun) {
      const float turn = std::acos(Clamp(glm::dot(last->forward, f.forward), -1.0f, 1.0f));
      if (f.along - last->along < kMaxGap && f.along >= last->along && turn < kMaxTurn &&
          std::fabs(f.centre.y - last->centre.y) < kMaxRise && std::fabs(f.bank - last->bank) < 0.02f)
        continue;
    }
    const uint32_t left = static_cast<uint32_t>(v.size());
    v.push_back(point(i, -1));
    v.push_back(point(i, 1));
    if (open) idx.insert(idx.end(), {prevLeft, prevLeft + 1, left, prevLeft + 1, left + 1, left});
    prevLeft = left;
    last = &f;
    open = true;
  }
}

MeshRenderer* Draw(Node* node, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material, bool shadows) {
  auto* r = node->Add<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->SetSharedMaterial(std::move(material));
  r->castShadows = shadows;
  return r;
}

// --- barriers ---------------------------------------------------------------------------------------------

vec4 BarrierColour(TrackScenery::Barrier b) {
  switch (b) {
    case TrackScenery::Barrier::Concrete: return {0.78f, 0.77f, 0.74f, 1};
    case TrackScenery::Barrier::Armco: return {0.72f, 0.75f, 0.78f, 1};
    case TrackScenery::Barrier::Railing: return {0.16f, 0.42f, 0.30f, 1};
    case TrackScenery::Barrier::Wall: return {0.90f, 0.86f, 0.78f, 1};
  }
  return vec4(1);
}

// The look of one side's barrier along the frames, at `offset` from the centre (its inner face).
void BarrierLook(SceneryTiles& tiles, const std::vector<RoadFrame>& frames, float offset, float side,
                 TrackScenery::Barrier style) {
  const size_t n = frames.size();
  const vec4 colour = BarrierColour(style);
  const vec4 white{0.95f, 0.95f, 0.93f, 1}, red{0.80f, 0.12f, 0.12f, 1}, post{0.35f, 0.36f, 0.38f, 1};
  float nextPost = 0;
  for (size_t i = 0; i < n; ++i) {
    const RoadFrame& a = frames[i];
    const RoadFrame& b = frames[(i + 1) % n];
    SceneryMesh& m = tiles.At(a.centre);
    const float inA = offset * side, inB = offset * side;
    const float outA = (offset + kBarrierThickness) * side;
    const vec3 foot0 = a.At(inA, kPavementLift), foot1 = b.At(inB, kPavementLift);
    const vec3 outFoot0 = a.At(outA, kPavementLift), outFoot1 = b.At(outA, kPavementLift);
    const vec3 inward0 = -a.right * side, inward1 = -b.right * side;
    auto up = [](const vec3& p, float h) { return p + kUp * h; };
    switch (style) {
      case TrackScenery::Barrier::Concrete: {
        // A sloped-foot safety barrier: wide at the foot, narrow on top.
        const vec3 top0 = up(foot0 + (outFoot0 - foot0) * 0.3f, 1.0f), top1 = up(foot1 + (outFoot1 - foot1) * 0.3f, 1.0f);
        const vec3 topOut0 = up(foot0 + (outFoot0 - foot0) * 0.7f, 1.0f), topOut1 = up(foot1 + (outFoot1 - foot1) * 0.7f, 1.0f);
        m.Quad(foot0, foot1, top1, top0, inward0 + kUp * 0.3f, colour);
        m.Quad(top0, top1, topOut1, topOut0, kUp, colour * vec4(1.05f, 1.05f, 1.05f, 1));
        m.Quad(outFoot0, outFoot1, topOut1, topOut0, -inward0, colour * vec4(0.85f, 0.85f, 0.85f, 1));
        break;
      }
      case TrackScenery::Barrier::Armco: {
        m.Quad(up(foot0, 0.45f), up(foot1, 0.45f), up(foot1, 0.85f), up(foot0, 0.85f), inward0, colour);
        m.Quad(up(outFoot0, 0.45f), up(outFoot1, 0.45f), up(outFoot1, 0.85f), up(outFoot0, 0.85f), -inward1, colour * vec4(0.8f, 0.8f, 0.8f, 1));
        break;
      }
      case TrackScenery::Barrier::Railing: {
        const vec4 rail = (static_cast<int>(a.along / 6.0f) % 2) ? white : colour;
        m.Quad(foot0, foot1, up(foot1, 0.25f), up(foot0, 0.25f), inward0, white * vec4(0.8f, 0.8f, 0.8f, 1));
        for (float h : {0.55f, 1.05f})
          m.Quad(up(foot0, h), up(foot1, h), up(foot1, h + 0.1f), up(foot0, h + 0.1f), inward0, rail);
        break;
      }
      case TrackScenery::Barrier::Wall: {
        const float h = 1.6f;
        m.Quad(foot0, foot1, up(foot1, h), up(foot0, h), inward0, colour);
        m.Quad(up(foot0, h), up(foot1, h), up(outFoot1, h), up(outFoot0, h), kUp, colour * vec4(0.8f, 0.8f, 0.8f, 1));
        m.Quad(outFoot0, outFoot1, up(outFoot1, h), up(outFoot0, h), -inward0, colour * vec4(0.85f, 0.85f, 0.85f, 1));
        break;
      }
    }
    // Posts and the red-and-white stripe on the railing and the armco.
    if (style == TrackScenery::Barrier::Armco || style == TrackScenery::Barrier::Railing) {
      if (a.along >= nextPost) {
        nextPost = a.along + (style == TrackScenery::Barrier::Armco ? 4.0f : 3.0f);
        Placement at{foot0 + (outFoot0 - foot0) * 0.5f, std::atan2(a.forward.x, a.forward.z) * kRad2Deg};
        m.Box(at, vec3(0), {0.14f, style == TrackScenery::Barrier::Armco ? 0.9f : 1.2f, 0.14f}, post);
      }
    }
    if (style == TrackScenery::Barrier::Concrete && static_cast<int>(a.along / 4.0f) % 2 == 0) {
      // Painted bands at the foot, so speed reads against the wall.
      m.Quad(up(foot0, 0.02f) + inward0 * 0.01f, up(foot1, 0.02f) + inward1 * 0.01f, up(foot1, 0.22f) + inward1 * 0.07f,
             up(foot0, 0.22f) + inward0 * 0.07f, inward0, red);
    }
  }
}

// The part a bike meets: the same wall for every look, inner face, top and outer face.
void BarrierCollider(std::vector<vec3>& v, std::vector<uint32_t>& idx, const std::vector<RoadFrame>& frames,
                     float offset, float side) {
  const size_t n = frames.size();
  const uint32_t base = static_cast<uint32_t>(v.size());
  for (size_t i = 0; i < n; ++i) {
    const RoadFrame& f = frames[i];
    // The face leans in over the road as it rises: a wheel pressed against it is pushed down
    // onto the road, never up and over.
    const vec3 in = f.At(offset * side, -0.5f), out = f.At((offset + kColliderThickness) * side, -0.5f);
    const vec3 lean = -f.right * (side * kBarrierLean);
    v.insert(v.end(), {in, in + lean + kUp * (kBarrierHeight + 0.5f), out + lean + kUp * (kBarrierHeight + 0.5f), out});
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t a = base + 4 * i, b = base + 4 * ((i + 1) % static_cast<uint32_t>(n));
    for (uint32_t k = 0; k < 3; ++k) idx.insert(idx.end(), {a + k, b + k, b + k + 1, a + k, b + k + 1, a + k + 1});
  }
}

// --- bridges ------------------------------------------------------------------------------------------------

// The road's side faces and, on bridges, the deck's underside and its piers.
void Understructure(SceneryTiles& tiles, const std::vector<RoadFrame>& frames, float outer, const vec4& colour) {
  const size_t n = frames.size();
  const vec4 deck = colour * vec4(0.8f, 0.8f, 0.82f, 1);
  float nextPier = 0;
  for (size_t i = 0; i < n; ++i) {
    const RoadFrame& a = frames[i];
    const RoadFrame& b = frames[(i + 1) % n];
    SceneryMesh& m = tiles.At(a.centre);
    const bool bridge = a.bridge && b.bridge;
    const float depth = bridge ? kDeckDepth : kSkirtDepth;
    for (float side : {-1.0f, 1.0f}) {
      const vec3 top0 = a.At(outer * side), top1 = b.At(outer * side);
      m.Quad(top0, top1, top1 - kUp * depth, top0 - kUp * depth, a.right * side, colour);
    }
    if (!bridge) continue;
    const vec3 l0 = a.At(-outer) - kUp * kDeckDepth, r0 = a.At(outer) - kUp * kDeckDepth;
    const vec3 l1 = b.At(-outer) - kUp * kDeckDepth, r1 = b.At(outer) - kUp * kDeckDepth;
    m.Quad(l0, r0, r1, l1, -kUp, deck);
    if (a.along >= nextPier) {
      nextPier = a.along + kPierEvery;
      // Two round columns under a cross beam, down to well below any ground or river bed.
      const float yaw = std::atan2(a.forward.x, a.forward.z) * kRad2Deg;
      const float top = a.centre.y - kDeckDepth;
      const float bottom = -6.0f;
      for (float side : {-0.55f, 0.55f}) {
        vec3 foot = a.centre + a.right * (outer * side);
        foot.y = bottom;
        m.Cylinder(Placement{foot, yaw}, vec3(0), 0.9f, 0.9f, top - bottom, 10, deck, false);
      }
      m.Box(Placement{vec3(a.centre.x, top - 1.0f, a.centre.z), yaw}, vec3(0), {outer * 2.0f, 1.0f, 1.6f}, deck);
    }
  }
}
}  // namespace

// --- the road -----------------------------------------------------------------------------------------------

namespace {
// A strip made from the road's frames whenever it is wanted (an upload, a lost context, a read)
// rather than held: a lap's strip is ten times the frames it follows.
std::shared_ptr<Mesh> RemadeStrip(const std::shared_ptr<const std::vector<RoadFrame>>& frames, float from, float to,
                                  float lift, float metresPerRepeat) {
  auto mesh = Strip(*frames, from, to, lift, metresPerRepeat);
  mesh->MakeAgainWhenWanted([=](Mesh& again) { again.TakeDataOf(*Strip(*frames, from, to, lift, metresPerRepeat)); });
  return mesh;
}
}  // namespace

Node* BuildRoad3D(World& world, const TrackDef& track, const std::vector<RoadFrame>& frames) {
  Node* road = world.CreateNode("Road");
  if (frames.size() < 3) return road;
  const auto shared = std::make_shared<const std::vector<RoadFrame>>(frames);
  const float half = track.roadWidth * 0.5f;
  const float kerb = track.kerbWidth;
  const float clear = RoadClearance(track);
  std::vector<vec3> surface;
  std::vector<uint32_t> surfaceIdx;

  RideSurface(frames, clear + 0.1f, surface, surfaceIdx);
  Node* asphalt = road->CreateChild("Asphalt");
  // Patches of newer and older asphalt, scuffed kerbs, stained paving: none of the three
  // repeats the same way twice along the lap.
  Draw(asphalt, RemadeStrip(shared, -half, half, kRoadLift, 10), art::DetailTextured(art::Asphalt(), vec2(3, 1), {0.18f, 0.12f, 56.0f}),
       false);
  surfaces::MakeSurface(asphalt, surfaces::Asphalt());
  auto kerbMaterial = art::DetailTextured(art::KerbStripes(), vec2(1), {0.07f, 0.08f, 23.0f});
  auto edge = Material::WithShader("Unlit/Color", vec4(0.93f, 0.93f, 0.9f, 1));
  auto pavement = art::DetailTextured(art::Pavement(), vec2(2, 1), {0.14f, 0.08f, 31.0f});
  for (float side : {-1.0f, 1.0f}) {
    const char* tag = side < 0 ? "Left" : "Right";
    const float a = side * half, b = side * (half + kerb);
    Node* kerbStrip = road->CreateChild(Str("Kerb ", tag));
    Draw(kerbStrip, RemadeStrip(shared, std::min(a, b), std::max(a, b), kKerbLift, 4), kerbMaterial, false);
    surfaces::MakeSurface(kerbStrip, surfaces::Kerb());
    const float e0 = side * (half - 0.72f), e1 = side * (half - 0.47f);
    Draw(road->CreateChild(Str("Edge line ", tag)), RemadeStrip(shared, std::min(e0, e1), std::max(e0, e1), kLineLift, 10),
         edge, false);
    const float p0 = side * (half + kerb - 0.1f), p1 = side * (clear + 0.1f);
    Node* walk = road->CreateChild(Str("Pavement ", tag));
    Draw(walk, RemadeStrip(shared, std::min(p0, p1), std::max(p0, p1), kPavementLift, 4), pavement, false);
    surfaces::MakeSurface(walk, surfaces::Pavement());
  }
  Node* body = road->CreateChild("Road Surface");
  body->SetLayer(kRoadLayer);
  auto* ride = body->Add<MeshCollider>();
  ride->keepBuiltShape = true;
  ride->SetMesh(std::move(surface), std::move(surfaceIdx));
  ride->material = surfaces::Asphalt();

  // Barriers on both sides, all the way round, in ground tiles: only the stretches in view are
  // drawn (as the city's are).
  auto barrierLook = [shared, clear, barrier = track.scenery.barrier] {
    SceneryTiles look;
    for (float side : {-1.0f, 1.0f}) BarrierLook(look, *shared, clear, side, barrier);
    Understructure(look, *shared, clear + kBarrierThickness, {0.62f, 0.61f, 0.58f, 1});
    return look;
  };
  std::vector<vec3> wall;
  std::vector<uint32_t> wallIdx;
  for (float side : {-1.0f, 1.0f}) BarrierCollider(wall, wallIdx, frames, clear, side);
  Node* barriers = world.CreateNode("Barriers");
  auto barrierMaterial = art::LitTextured(art::Facade());
  int tile = 0;
  barrierLook().ForEach([&](long long key, const SceneryMesh& m) {
    if (m.Empty()) return;
    auto mesh = m.Build("Barriers");
    // Let go once drawn: should a lost context want it again, the whole look is made once more
    // for this one tile, too dear to do each time a tile first comes into view.
    mesh->MakeAgainWhenWanted(
        [barrierLook, key](Mesh& again) {
          barrierLook().ForEach([&](long long k, const SceneryMesh& t) {
            if (k == key) again.TakeDataOf(*t.Build("Barriers"));
          });
        },
        Mesh::LetGo::AfterUpload);
    Draw(barriers->CreateChild(Str("Tile ", tile++)), std::move(mesh), barrierMaterial, true);
  });
  Node* walls = barriers->CreateChild("Barrier Collider");
  walls->SetLayer(kObstacleLayer);
  auto* wallCollider = walls->Add<MeshCollider>();
  wallCollider->keepBuiltShape = true;
  wallCollider->SetMesh(std::move(wall), std::move(wallIdx));
  wallCollider->material = surfaces::Wall();
  return road;
}

}  // namespace km::content
