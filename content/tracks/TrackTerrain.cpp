// Sections: shape of the land · the height field · queries · drawing
#include "content/tracks/TrackTerrain.h"

#include <algorithm>
#include <cmath>

#include "content/tracks/SceneryMesh.h"
#include "content/tracks/TrackArt.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Primitives.h"
#include "platform/render/Renderer.h"

namespace km::content {

namespace {
// How far beyond the barriers the ground takes to come back from the road's height to its own.
constexpr float kFalloff = 42.0f;
// The ground under the road corridor stays this far below the lowest edge of the surface.
constexpr float kUnderRoad = 0.35f;
// Land beyond the track's own extent that is still shaped (world units).
constexpr float kMargin = 220.0f;
// Caps the grid, not the area covered. 189 cells of the minimum size 8 span 1512 units, and a
// longer side gets wider cells instead of more samples, so memory and build time stay bounded.
constexpr int kMaxSamplesPerSide = 190;

// Cubic ease clamped to 0..1, with zero slope at both ends so blended ground shows no crease. A
// quarter of the way along gives 0.0625 * 2.5 = 0.156. The floor under the divisor avoids dividing
// by zero when the two edges coincide.
float Smooth(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / std::max(e1 - e0, 1e-4f));
  return t * t * (3 - 2 * t);
}

// Repeatable noise in 0..1 for a lattice cell: the same cell gives the same value on every run, so
// the land doesn't change between loads. The arithmetic is unsigned because it relies on wrapping,
// which would be undefined for signed integers.
float Hash(int x, int z) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// The clamp keeps the closest point on the segment, so past an end the distance is to that end
// point. A segment of zero length counts as the single point a.
float SegmentDistance(vec2 p, vec2 a, vec2 b) {
  vec2 d = b - a;
  float l2 = glm::dot(d, d);
  float t = l2 > 0 ? Clamp01(glm::dot(p - a, d) / l2) : 0.0f;
  return glm::length(p - (a + d * t));
}

// Works in the ground plane and ignores the points' heights. A line with fewer than two points
// yields 1e9, which callers read as nowhere near.
float PolylineDistance(vec2 p, const std::vector<vec3>& line) {
  float best = 1e9f;
  for (size_t i = 1; i < line.size(); ++i)
    best = std::min(best, SegmentDistance(p, {line[i - 1].x, line[i - 1].z}, {line[i].x, line[i].z}));
  return best;
}
}  // namespace

// --- shape of the land ---------------------------------------------------------------------------------

float TrackTerrain::Base(float x, float z) const {
  // Each step works on the result of the one before: hills add up, noise goes on top, water pulls
  // that sum down to its bed, and railways overwrite everything with 0. Moving the railway step
  // earlier would let water or noise disturb the track bed.
  const TrackScenery& s = track_.scenery;
  float h = 0;
  for (const TrackScenery::Hill& hill : s.hills) {
    const float d = glm::length(vec2(x - hill.position.x, z - hill.position.z));
    // A raised cosine: full height at the centre, half of it at half the radius, and level with
    // the plain at the rim, so there is no edge. A zero radius never passes the test, which also
    // keeps it out of the division.
    if (d < hill.radius) h += hill.height * 0.5f * (1 + std::cos(kPi * d / hill.radius));
  }
  if (s.ground != TrackScenery::Ground::Paved) h += 0.25f * Hash(static_cast<int>(x / 9), static_cast<int>(z / 9));
  // For a width of 20 the ground is the flat bed, 2.5 below the water level, up to 6 units from
  // the centre line. It then climbs back to the surrounding land by 22 units.
  for (const TrackScenery::Water& w : s.water) {
    const float d = PolylineDistance({x, z}, w.points);
    const float bed = w.level - 2.5f;
    if (d < w.width * 0.5f + 12) h = glm::mix(bed, h, Smooth(w.width * 0.5f - 4, w.width * 0.5f + 12, d));
  }
  // Railway beds lie level with the plain.
  for (const RailwayDef& rail : track_.railways)
    if (PolylineDistance({x, z}, rail.points) < 10) h = 0;
  return h;
}

// --- the height field -----------------------------------------------------------------------------------

TrackTerrain::TrackTerrain(const TrackDef& track, const std::vector<RoadFrame>& frames) : track_(track), frames_(frames) {
  // The blend in the height loop ends at clearance + 1.5 + kFalloff, half a unit short of this
  // reach. The land is therefore fully its own again before the road search gives up, and no step
  // appears at the cut-off.
  reach_ = RoadClearance(track) + 2 + kFalloff;
  vec2 lo(1e9f), hi(-1e9f);
  for (const RoadFrame& f : frames) lo = glm::min(lo, vec2(f.centre.x, f.centre.z)), hi = glm::max(hi, vec2(f.centre.x, f.centre.z));
  // Without frames the bounds would still be inverted at 1e9 and -1e9, and the sizes below would
  // come out as nonsense.
  if (frames.empty()) lo = hi = vec2(0);
  // Buckets of frames.
  bucketOrigin_ = lo - vec2(bucket_);
  // The origin sits one bucket below the lowest frame, and the extra columns cover that border and
  // the far edge. A span of 100 gives 3 + 3 = 6 columns, with frames landing in columns 1 to 4.
  bucketsX_ = static_cast<int>((hi.x - lo.x) / bucket_) + 3;
  bucketsZ_ = static_cast<int>((hi.y - lo.y) / bucket_) + 3;
  buckets_.assign(static_cast<size_t>(bucketsX_ * bucketsZ_), {});
  for (uint32_t i = 0; i < frames.size(); ++i) {
    // Plain truncation is enough here because the border bucket makes every frame's offset
    // positive. Queries can come from outside the grid and need floor instead.
    int bx = static_cast<int>((frames[i].centre.x - bucketOrigin_.x) / bucket_);
    int bz = static_cast<int>((frames[i].centre.z - bucketOrigin_.y) / bucket_);
    buckets_[static_cast<size_t>(bz * bucketsX_ + bx)].push_back(i);
  }
  // The field covers the track, a margin, and the hills.
  vec2 flo = lo - vec2(kMargin), fhi = hi + vec2(kMargin);
  for (const TrackScenery::Hill& h : track.scenery.hills) {
    flo = glm::min(flo, vec2(h.position.x, h.position.z) - vec2(h.radius));
    fhi = glm::max(fhi, vec2(h.position.x, h.position.z) + vec2(h.radius));
  }
  // Hills may widen the field by at most 1500 units past the road's bounds. A remote one would
  // otherwise stretch the cells and coarsen the ground beside the road.
  flo = glm::max(flo, lo - vec2(1500)), fhi = glm::min(fhi, hi + vec2(1500));
  cell_ = std::max(8.0f, std::max(fhi.x - flo.x, fhi.y - flo.y) / static_cast<float>(kMaxSamplesPerSide - 1));
  origin_ = flo;
  // Rounding up and adding one puts the last sample on or past the far edge. A side of 800 with
  // cells of 8 needs 100 cells and so 101 samples.
  nx_ = static_cast<int>(std::ceil((fhi.x - flo.x) / cell_)) + 1;
  nz_ = static_cast<int>(std::ceil((fhi.y - flo.y) / cell_)) + 1;
  heights_.assign(static_cast<size_t>(nx_ * nz_), 0);
  const float clear = RoadClearance(track);
  for (int iz = 0; iz < nz_; ++iz)
    for (int ix = 0; ix < nx_; ++ix) {
      const float x = origin_.x + cell_ * static_cast<float>(ix), z = origin_.y + cell_ * static_cast<float>(iz);
      float h = Base(x, z);
      const RoadFrame* f = nullptr;
      // This search reads the buckets and the reach, so both must be filled before the loop
      // starts.
      const float d = RoadDistance(x, z, &f);
      // Bridge sections leave the land as it is, which keeps the valley or river beneath them
      // open.
      if (f && d < reach_ && !f->bridge) {
        // Banking lowers one side of the road whichever way it leans, hence the absolute value.
        // With a centre height of 5, a clearance of 10 and a bank of 0.1 radians, the edge drops
        // about 1.0 and the ground is set near 3.65, so it can't poke through the surface.
        const float lowEdge = f->centre.y - std::fabs(clear * std::sin(f->bank)) - kUnderRoad;
        const float w = Smooth(clear + 1.5f, clear + 1.5f + kFalloff, d);
        // Inside the corridor the ground is the road's; further out it eases back to the land's.
        h = glm::mix(lowEdge, h, w);
      }
      heights_[static_cast<size_t>(iz * nx_ + ix)] = h;
    }
}

// --- queries ---------------------------------------------------------------------------------------------

float TrackTerrain::RoadDistance(float x, float z, const RoadFrame** nearest) const {
  // Starting from the reach does two jobs: it caps the result, and it leaves the frame null when
  // nothing lies closer. The distance is to the nearest frame's centre point, not to the line
  // between frames.
  float best = reach_;
  const RoadFrame* found = nullptr;
  // Enough buckets in each direction to cover the reach wherever the point lies in its own bucket.
  // A reach of 80 with buckets of 32 looks 3 away.
  const int span = static_cast<int>(std::ceil(reach_ / bucket_));
  const int bx = static_cast<int>(std::floor((x - bucketOrigin_.x) / bucket_));
  const int bz = static_cast<int>(std::floor((z - bucketOrigin_.y) / bucket_));
  // Clamping to the grid leaves an empty range for a point far outside, so it gets the reach and a
  // null frame without touching the buckets.
  for (int j = std::max(bz - span, 0); j <= std::min(bz + span, bucketsZ_ - 1); ++j)
    for (int i = std::max(bx - span, 0); i <= std::min(bx + span, bucketsX_ - 1); ++i)
      for (uint32_t k : buckets_[static_cast<size_t>(j * bucketsX_ + i)]) {
        const vec3& c = frames_[k].centre;
        const float d = glm::length(vec2(c.x - x, c.z - z));
        if (d < best) best = d, found = &frames_[k];
      }
  if (nearest) *nearest = found;
  return best;
}

float TrackTerrain::Height(float x, float z) const {
  if (nx_ < 2 || nz_ < 2) return 0;
  // Stopping just short of the last sample keeps ix + 1 inside the array. With 190 samples the
  // largest fx is about 188.999, so the lookup uses 188 and 189. Points outside the field take the
  // value at its edge.
  const float fx = Clamp((x - origin_.x) / cell_, 0.0f, static_cast<float>(nx_ - 1) - 1e-3f);
  const float fz = Clamp((z - origin_.y) / cell_, 0.0f, static_cast<float>(nz_ - 1) - 1e-3f);
  const int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
  const float tx = fx - static_cast<float>(ix), tz = fz - static_cast<float>(iz);
  auto at = [&](int i, int j) { return heights_[static_cast<size_t>(j * nx_ + i)]; };
  return glm::mix(glm::mix(at(ix, iz), at(ix + 1, iz), tx), glm::mix(at(ix, iz + 1), at(ix + 1, iz + 1), tx), tz);
}

bool TrackTerrain::InWater(float x, float z) const {
  // Purely horizontal, with 2 units added beyond each side of the water. The ground's height and
  // the water level play no part.
  for (const TrackScenery::Water& w : track_.scenery.water)
    if (PolylineDistance({x, z}, w.points) < w.width * 0.5f + 2) return true;
  return false;
}

// --- drawing ------------------------------------------------------------------------------------------------

namespace {
struct GroundLook {
  std::shared_ptr<Texture> texture;
  float metresPerRepeat;
  vec4 tint;
};

// Grass leaves the switch and shares the return at the end, so a value without a case also gets
// the grass look.
GroundLook LookOf(TrackScenery::Ground g) {
  switch (g) {
    case TrackScenery::Ground::Rice: return {art::Paddy(), 28, vec4(1)};
    case TrackScenery::Ground::Tea: return {art::TeaRows(), 7, vec4(1)};
    case TrackScenery::Ground::Sand: return {art::Soil(), 10, {0.93f, 0.85f, 0.66f, 1}};
    case TrackScenery::Ground::Paved: return {art::Soil(), 6, {0.70f, 0.69f, 0.66f, 1}};
    case TrackScenery::Ground::Grass: break;
  }
  return {art::Grass(), 12, vec4(1)};
}
}  // namespace

// Reads the finished height field and changes none of it. The ground and water come from the track
// passed in, so it should be the one the terrain was constructed with.
void TrackTerrain::Build(World& world, const TrackDef& track) const {
  Node* root = world.CreateNode("Terrain");
  const GroundLook look = LookOf(track.scenery.ground);
  // The field in square patches, each its own mesh: what is behind the camera is not drawn.
  constexpr int kPatch = 48;
  const vec4 earth{0.52f, 0.42f, 0.30f, 1}, bank{0.60f, 0.55f, 0.42f, 1};
  // The field is drawn after what stands on it: the buildings, bikes and barriers hide much of
  // it, and a pixel they cover is then never shaded for the ground as well.
  std::shared_ptr<Material> terrainMaterial = art::LitTextured(look.texture);
  if (terrainMaterial) terrainMaterial->renderQueue = kQueueGeometry + 10;
  int patchIndex = 0;
  for (int pz = 0; pz < nz_ - 1; pz += kPatch)
    for (int px = 0; px < nx_ - 1; px += kPatch) {
      // The end samples are included, so neighbouring patches both hold their shared border row
      // and no gap opens. A side of 190 samples has 189 cells and splits into patches of 48, 48,
      // 48 and 45.
      const int ex = std::min(px + kPatch, nx_ - 1), ez = std::min(pz + kPatch, nz_ - 1);
      std::vector<vec3> p, n;
      std::vector<vec2> uv;
      std::vector<vec4> col;
      std::vector<uint32_t> tris;
      const int w = ex - px + 1;
      for (int iz = pz; iz <= ez; ++iz)
        for (int ix = px; ix <= ex; ++ix) {
          const float x = origin_.x + cell_ * static_cast<float>(ix), z = origin_.y + cell_ * static_cast<float>(iz);
          // Reads the whole field, not just this patch, so the normals on a shared border agree
          // and the light shows no seam. At the outer edge the missing neighbour is replaced by
          // the edge sample.
          auto h = [&](int i, int j) {
            i = std::clamp(i, 0, nx_ - 1), j = std::clamp(j, 0, nz_ - 1);
            return heights_[static_cast<size_t>(j * nx_ + i)];
          };
          const float y = h(ix, iz);
          vec3 normal = SafeNormalize(vec3(h(ix - 1, iz) - h(ix + 1, iz), 2 * cell_, h(ix, iz - 1) - h(ix, iz + 1)), kUp);
          p.push_back({x, y, z});
          n.push_back(normal);
          // Texture coordinates come from world position, so the pattern runs on unbroken from one
          // patch to the next.
          uv.push_back(vec2(x, z) / look.metresPerRepeat);
          // Steep slopes show earth; the ground near water turns to a muddy bank.
          vec4 c = glm::mix(look.tint, earth, Smooth(0.82f, 0.6f, normal.y));
          if (y < -0.4f) c = glm::mix(c, bank, Smooth(-0.4f, -1.5f, y));
          col.push_back(c);
        }
      for (int j = 0; j < ez - pz; ++j)
        for (int i = 0; i < ex - px; ++i) {
          // Corners of one cell as indices into this patch's own vertices: b is one step along x,
          // c one row along z, d opposite a. The row length w counts samples, which is one more
          // than the cells.
          uint32_t a = static_cast<uint32_t>(j * w + i), b = a + 1, c = a + static_cast<uint32_t>(w), d = c + 1;
          // Front faces up, wound as the ground plane's.
          vec3 face = glm::cross(p[b] - p[a], p[c] - p[a]);
          // With x and z both rising, the y of this cross product is -cell_ * cell_, so the second
          // order is the one used. Both triangles must follow the same winding or half of each
          // cell would vanish under back-face culling.
          if (face.y >= 0) tris.insert(tris.end(), {a, b, c, b, d, c});
          else tris.insert(tris.end(), {a, c, b, b, c, d});
        }
      auto mesh = std::make_shared<Mesh>("Terrain");
      mesh->SetVertices(std::move(p));
      mesh->SetNormals(std::move(n));
      mesh->SetUVs(std::move(uv));
      mesh->SetColors(std::move(col));
      mesh->SetTriangles(std::move(tris));
      // Needs the vertices in place first. The bounds are what lets a patch outside the view be
      // skipped.
      mesh->RecalculateBounds();
      auto* r = root->CreateChild(Str("Patch ", patchIndex++))->Add<MeshRenderer>();
      r->mesh = std::move(mesh);
      r->SetSharedMaterial(terrainMaterial);
      r->castShadows = false;
    }

  // Water surfaces: each river, canal or stretch of sea one flat ribbon at its level.
  auto water = art::LitTextured(art::Water(), vec4(1), vec2(1, 1));
  for (size_t i = 0; i < track.scenery.water.size(); ++i) {
    const TrackScenery::Water& w = track.scenery.water[i];
    std::vector<vec3> line;
    for (vec3 q : w.points) line.push_back({q.x, w.level, q.z});
    Primitives::RibbonOptions o;
    o.width = w.width + 8;
    o.uvMetresPerRepeat = 24;
    auto* r = root->CreateChild(Str("Water ", i))->Add<MeshRenderer>();
    r->mesh = Primitives::Ribbon(line, o);
    r->SetSharedMaterial(water);
    r->castShadows = false;
  }

}

}  // namespace km::content
