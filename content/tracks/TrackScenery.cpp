// Sections: palettes · buildings by style · trees · lamps · billboards · landmarks · assembly (one
// step each: buildings, trees, lamps, billboards, landmarks, filling empty views, drawing)
#include "content/tracks/TrackScenery.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "content/bikes/PhysicsLayers.h"
#include "content/tracks/CityBlocks.h"
#include "content/tracks/SceneryMesh.h"
#include "content/tracks/SceneryView.h"
#include "content/tracks/TrackArt.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace km::content {

namespace {
using Rng = std::mt19937;
// Each draw advances the one generator the whole scene shares, so adding, dropping or reordering a
// draw changes the scenery built after it for the same seed.
float Uniform(Rng& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
// The array length N is deduced from the argument, so a palette can grow without touching this.
// The reference points into the palette itself; callers that tint a colour make a new vec4 from
// it.
template <size_t N>
const vec4& Pick(Rng& rng, const vec4 (&list)[N]) { return list[rng() % N]; }

// --- palettes ----------------------------------------------------------------------------------------------

const vec4 kShopWalls[] = {{0.96f, 0.88f, 0.70f, 1}, {0.62f, 0.82f, 0.72f, 1}, {0.93f, 0.62f, 0.50f, 1}, {0.62f, 0.75f, 0.90f, 1},
                           {0.97f, 0.84f, 0.45f, 1}, {0.95f, 0.95f, 0.92f, 1}, {0.42f, 0.72f, 0.74f, 1}, {0.88f, 0.55f, 0.62f, 1}};
const vec4 kAwnings[] = {{0.85f, 0.15f, 0.15f, 1}, {0.15f, 0.35f, 0.75f, 1}, {0.15f, 0.55f, 0.30f, 1}, {0.95f, 0.55f, 0.10f, 1},
                         {0.95f, 0.95f, 0.95f, 1}, {0.70f, 0.20f, 0.55f, 1}};
const vec4 kGlass[] = {{0.55f, 0.68f, 0.80f, 1}, {0.45f, 0.55f, 0.62f, 1}, {0.76f, 0.79f, 0.82f, 1}, {0.36f, 0.46f, 0.56f, 1},
                       {0.62f, 0.74f, 0.70f, 1}};
const vec4 kHouseWalls[] = {{0.96f, 0.95f, 0.90f, 1}, {0.95f, 0.88f, 0.72f, 1}, {0.78f, 0.88f, 0.74f, 1}, {0.76f, 0.84f, 0.92f, 1},
                            {0.93f, 0.78f, 0.66f, 1}};
const vec4 kTiles[] = {{0.68f, 0.30f, 0.20f, 1}, {0.58f, 0.24f, 0.18f, 1}, {0.74f, 0.38f, 0.24f, 1}, {0.45f, 0.28f, 0.22f, 1}};
const vec4 kSheds[] = {{0.55f, 0.60f, 0.65f, 1}, {0.35f, 0.45f, 0.62f, 1}, {0.70f, 0.48f, 0.34f, 1}, {0.82f, 0.82f, 0.78f, 1},
                       {0.40f, 0.55f, 0.45f, 1}};
const vec4 kMixed[] = {{0.93f, 0.86f, 0.74f, 1}, {0.78f, 0.62f, 0.52f, 1}, {0.70f, 0.74f, 0.80f, 1},
                       {0.95f, 0.93f, 0.88f, 1}, {0.62f, 0.66f, 0.60f, 1}, {0.86f, 0.70f, 0.48f, 1}};
const vec4 kShopFront{0.22f, 0.20f, 0.19f, 1};
const vec4 kWalls[] = {{0.86f, 0.82f, 0.72f, 1}, {0.66f, 0.66f, 0.64f, 1}, {0.80f, 0.66f, 0.48f, 1}, {0.72f, 0.74f, 0.70f, 1}};
const vec4 kTrunk{0.42f, 0.31f, 0.22f, 1};
const vec4 kLeaf[] = {{0.22f, 0.45f, 0.18f, 1}, {0.30f, 0.52f, 0.20f, 1}, {0.18f, 0.38f, 0.20f, 1}};
const vec4 kFrond[] = {{0.24f, 0.50f, 0.20f, 1}, {0.32f, 0.56f, 0.22f, 1}};
const vec4 kWhite{0.95f, 0.95f, 0.92f, 1}, kGold{0.88f, 0.70f, 0.28f, 1}, kGreenDome{0.18f, 0.52f, 0.42f, 1};
const vec4 kBrick{0.62f, 0.30f, 0.22f, 1}, kTempleRed{0.75f, 0.14f, 0.12f, 1}, kSteel{0.35f, 0.36f, 0.40f, 1};

// --- buildings by style -------------------------------------------------------------------------------------

// A row of narrow shop-houses filling the block's frontage: each its own colour, a dark shop
// front on the ground floor under a sloping awning, and a tiled roof or a flat parapet.
void ShopHouses(SceneryMesh& m, const Placement& at, const vec3& size, Rng& rng) {
  // A frontage of 20 with a drawn width of 5 gives 4 units. The floor of one keeps a very narrow
  // block from giving zero units and a division by zero below.
  const int units = std::max(1, static_cast<int>(size.x / Uniform(rng, 4.5f, 6.5f)));
  // The drawn width only settles the count; the units are then stretched to fill the frontage
  // exactly.
  const float w = size.x / static_cast<float>(units);
  for (int u = 0; u < units; ++u) {
    // Centre of unit u, counted from the block's left end: for 4 units of width 5 the centres are
    // -7.5, -2.5, 2.5 and 7.5.
    const float x = -size.x * 0.5f + w * (static_cast<float>(u) + 0.5f);
    const float h = size.y * Uniform(rng, 0.85f, 1.1f);
    const vec4 wall = Pick(rng, kShopWalls);
    m.Box(at, {x, 0, 0}, {w - 0.15f, h, size.z}, wall, 3.4f, false);
    // Two hundredths in front of the wall, so that the shop front and the wall do not share a
    // plane and flicker.
    const float front = size.z * 0.5f + 0.02f;
    m.Quad(at.Point({x - w * 0.45f, 0.2f, front}), at.Point({x + w * 0.45f, 0.2f, front}), at.Point({x + w * 0.45f, 2.9f, front}),
           at.Point({x - w * 0.45f, 2.9f, front}), at.Direction({0, 0, 1}), kShopFront);
    m.Slope(at, {x, 0, size.z * 0.5f + 1.0f}, w - 0.3f, 2.0f, 3.0f, 3.7f, Pick(rng, kAwnings));
    if (rng() % 2) {
      m.GableRoof(at, {x, h, 0}, {w - 0.15f, 2.2f, size.z}, 0.4f, Pick(rng, kTiles));
    } else {
      m.Box(at, {x, h, 0}, {w - 0.15f, 0.02f, size.z}, wall * vec4(0.8f, 0.8f, 0.8f, 1));
      // Centred 0.2 behind the front with a depth of 0.4, which leaves its face flush with the
      // wall below.
      m.Box(at, {x, h, size.z * 0.5f - 0.2f}, {w - 0.15f, 1.1f, 0.4f}, wall);  // the parapet with the shop's name
    }
  }
}

void Tower(SceneryMesh& m, const Placement& at, const vec3& size, Rng& rng) {
  const vec4 glass = Pick(rng, kGlass);
  m.Box(at, vec3(0), size, glass, 3.5f);
  // A podium of shops, a set-back crown, sometimes a mast.
  m.Box(at, {0, 0, 0.6f}, {size.x + 1.2f, 5.0f, size.z + 1.2f}, {0.80f, 0.78f, 0.74f, 1}, 5.0f, true);
  const float crown = Uniform(rng, 2.5f, 6.0f);
  m.Box(at, {0, size.y, 0}, {size.x * 0.7f, crown, size.z * 0.7f}, glass * vec4(0.8f, 0.8f, 0.8f, 1), 3.5f);
  if (rng() % 3 == 0) m.Cylinder(at, {0, size.y + crown, 0}, 0.4f, 0.1f, Uniform(rng, 8, 18), 5, kSteel);
}

void House(SceneryMesh& m, const Placement& at, const vec3& size, Rng& rng) {
  const vec4 wall = Pick(rng, kHouseWalls);
  m.Box(at, vec3(0), size, wall, 3.0f, false);
  m.GableRoof(at, {0, size.y, 0}, {size.x, Uniform(rng, 1.8f, 2.6f), size.z}, 0.7f, Pick(rng, kTiles));
  // A porch roof on two posts before the door.
  m.Slope(at, {0, 0, size.z * 0.5f + 1.0f}, size.x * 0.5f, 2.0f, 2.4f, 2.9f, Pick(rng, kTiles));
}

void Warehouse(SceneryMesh& m, const Placement& at, const vec3& size, Rng& rng) {
  const vec4 wall = Pick(rng, kSheds);
  // Rows of windows in the sheds' walls too: seen close past the barrier, a wall of one flat
  // colour reads as a box left unpainted.
  m.Box(at, vec3(0), size, wall, 4.5f, false);
  m.Box(at, {0, 0, 0}, {size.x + 0.1f, 1.2f, size.z + 0.1f}, wall * vec4(0.7f, 0.7f, 0.7f, 1), 0, false);  // a plinth
  m.GableRoof(at, {0, size.y, 0}, {size.x, 1.6f, size.z}, 0.5f, {0.52f, 0.54f, 0.57f, 1});
  const float door = std::min(size.x * 0.4f, 7.0f), front = size.z * 0.5f + 0.02f;
  m.Quad(at.Point({-door * 0.5f, 0, front}), at.Point({door * 0.5f, 0, front}), at.Point({door * 0.5f, 5.0f, front}),
         at.Point({-door * 0.5f, 5.0f, front}), at.Direction({0, 0, 1}), {0.25f, 0.27f, 0.30f, 1});
}

}  // namespace

void Building(SceneryMesh& m, const CityBlock& b, const Placement& at, std::mt19937& rng) {
  switch (b.style) {
    case DistrictStyle::ShopHouse: return ShopHouses(m, at, b.size, rng);
    case DistrictStyle::Tower: return Tower(m, at, b.size, rng);
    case DistrictStyle::House: return House(m, at, b.size, rng);
    case DistrictStyle::Warehouse: return Warehouse(m, at, b.size, rng);
    case DistrictStyle::Mixed:
    case DistrictStyle::None: break;
  }
  m.Box(at, vec3(0), b.size, kMixed[b.palette % 6], 4.0f);
}

namespace {

// --- trees ------------------------------------------------------------------------------------------------------

void Tree(SceneryMesh& m, const vec3& foot, Rng& rng) {
  // One factor scales all the parts, so they keep meeting: the lower crown runs from 2.4 to 4.0
  // and the dome starts at 4.0, both 2.8 in radius there, while the trunk ends at 3.2, hidden
  // inside the crown.
  const float s = Uniform(rng, 0.8f, 1.3f);
  Placement at{foot, Uniform(rng, 0, 360)};
  m.Cylinder(at, vec3(0), 0.28f * s, 0.2f * s, 3.2f * s, 5, kTrunk, false);
  const vec4& leaf = Pick(rng, kLeaf);
  m.Cylinder(at, {0, 2.4f * s, 0}, 0.6f * s, 2.8f * s, 1.6f * s, 7, leaf * vec4(0.85f, 0.85f, 0.85f, 1), false);
  m.Dome(at, {0, 4.0f * s, 0}, 2.8f * s, 7, 3, leaf);
}

void Palm(SceneryMesh& m, const vec3& foot, Rng& rng) {
  const float h = Uniform(rng, 7.0f, 10.0f);
  const float lean = Uniform(rng, 0.3f, 1.4f), yaw = Uniform(rng, 0, 360);
  Placement at{foot, yaw};
  // Three trunk pieces, each leaning a little further.
  vec3 base(0);
  for (int k = 0; k < 3; ++k) {
    // The sideways shift grows with the square of the piece number, which bends the trunk: a lean
    // of 0.9 puts the joints at 0.1, 0.4 and 0.9.
    const vec3 next{0, h * static_cast<float>(k + 1) / 3.0f, lean * static_cast<float>((k + 1) * (k + 1)) / 9.0f};
    // The extra 0.1 makes a piece run into the next one, so no gap opens at the joint.
    m.Cylinder(at, base, 0.24f, 0.2f, glm::distance(base, next) + 0.1f, 5, kTrunk, false);
    base = vec3(0, next.y, next.z);
  }
  // Fronds are worked out in world space from here on, since Quad takes world points, whereas
  // Cylinder takes local ones along with the placement.
  const vec3 top = at.Point(base);
  const vec4& green = Pick(rng, kFrond);
  for (int f = 0; f < 8; ++f) {
    // Eight fronds 45 degrees apart, each moved by up to a fifth of a step (9 degrees) so the
    // crown does not look like a wheel.
    const float a = (static_cast<float>(f) + Uniform(rng, -0.2f, 0.2f)) * (2 * kPi / 8.0f);
    const vec3 out{std::sin(a), 0, std::cos(a)}, side{std::cos(a), 0, -std::sin(a)};
    // A frond rises 0.5 over its first 2 units and then droops to 1.4 below the crown at 4 units
    // out.
    const vec3 mid = top + out * 2.0f + kUp * 0.5f, tip = top + out * 4.0f - kUp * 1.4f;
    // Each frond both ways round, seen from below and above.
    for (float flip : {1.0f, -1.0f}) {
      // The inner quad widens from 0.3 to 1.4 and the outer one narrows to 0.2; they share the
      // edge at `mid`, so both must use the same 0.7 there.
      m.Quad(top - side * 0.15f, top + side * 0.15f, mid + side * 0.7f, mid - side * 0.7f, kUp * flip, green);
      m.Quad(mid - side * 0.7f, mid + side * 0.7f, tip + side * 0.1f, tip - side * 0.1f, kUp * flip, green);
    }
  }
}

// --- landmarks ------------------------------------------------------------------------------------------------------

void Mosque(SceneryMesh& m, const Placement& at) {
  m.Box(at, vec3(0), {34, 9, 34}, kWhite, 4.0f);
  m.Cylinder(at, {0, 9, 0}, 11.5f, 11.5f, 3, 16, kWhite, false);
  m.Dome(at, {0, 12, 0}, 11.5f, 16, 6, kGreenDome);
  // 23.5 is the dome's base at 12 plus its radius of 11.5. Change either and the spire must move
  // with it.
  m.Cylinder(at, {0, 23.5f, 0}, 0.6f, 0.05f, 5, 6, kGold);
  for (float x : {-12.0f, 12.0f})
    for (float z : {-12.0f, 12.0f}) m.Dome(at, {x, 9, z}, 4.0f, 10, 3, kGreenDome);
  // The minarets stand at 22, clear of the hall's half width of 17, in line with its front edge.
  // The gallery rings the shaft at 28 and the cap sits on its top at 38.
  for (float x : {-22.0f, 22.0f}) {
    m.Cylinder(at, {x, 0, 17}, 1.6f, 1.3f, 38, 8, kWhite, false);
    m.Cylinder(at, {x, 28, 17}, 2.4f, 2.4f, 1.0f, 8, kWhite);
    m.Cylinder(at, {x, 38, 17}, 1.5f, 0.05f, 6, 8, kGold);
  }
}

// The parts are stacked by hand, each starting where the one below ends: 3, then 3 + 7 = 10, 10 +
// 70 = 80 and 80 + 4 = 84. A changed height moves everything above it. The four-sided cylinders
// give the square cup and shaft.
void Monument(SceneryMesh& m, const Placement& at) {
  m.Box(at, vec3(0), {44, 3, 44}, {0.88f, 0.86f, 0.82f, 1});
  m.Cylinder(at, {0, 3, 0}, 16, 12, 7, 4, kWhite, true);     // the cup the shaft stands in
  m.Cylinder(at, {0, 10, 0}, 4.2f, 2.6f, 70, 4, kWhite, false);
  m.Cylinder(at, {0, 80, 0}, 3.0f, 6.0f, 4, 4, kWhite, true);
  m.Cylinder(at, {0, 84, 0}, 3.2f, 0.3f, 13, 7, kGold);      // the flame
}

void TvTower(SceneryMesh& m, const Placement& at) {
  m.Cylinder(at, vec3(0), 6.0f, 3.4f, 110, 12, {0.85f, 0.84f, 0.82f, 1}, false);
  m.Cylinder(at, {0, 84, 0}, 6.0f, 10.0f, 4, 12, kSteel, false);
  m.Cylinder(at, {0, 88, 0}, 10.0f, 10.0f, 6, 12, {0.55f, 0.68f, 0.80f, 1}, false);
  m.Dome(at, {0, 94, 0}, 10.0f, 12, 3, kWhite);
  // The mast continues from the shaft's top at 110 in four pieces of 7, up to 138. Each is thinner
  // than the one below: the last starts at 131 and tapers from 0.36 to 0.21.
  for (int k = 0; k < 4; ++k)
    m.Cylinder(at, {0, 110.0f + 7.0f * static_cast<float>(k), 0}, 0.9f - 0.18f * static_cast<float>(k),
               0.75f - 0.18f * static_cast<float>(k), 7, 6, k % 2 ? kWhite : kTempleRed);
}

void SplitGate(SceneryMesh& m, const Placement& at, float gap) {
  // Two mirrored stepped halves either side of the road, the way a village gate is split.
  for (float side : {-1.0f, 1.0f}) {
    // The centre of a half's bottom step, which is 6 wide: its inner face lands at gap / 2,
    // leaving the full `gap` open between the halves.
    const float x = side * (gap * 0.5f + 3.0f);
    float w = 6, h = 0;
    for (int step = 0; step < 6; ++step) {
      // A base of 6 and five steps of 2.4 bring h to 18 after the loop, where the finial is set.
      const float tall = step == 0 ? 6.0f : 2.4f;
      m.Box(at, {x + side * (6 - w) * 0.5f, h, 0}, {w, tall, 5.0f - 0.5f * static_cast<float>(step)}, kBrick);
      h += tall;
      w -= 0.9f;
    }
    m.Cylinder(at, {x + side * 2.7f, h, 0}, 0.5f, 0.05f, 2.0f, 4, kBrick);
  }
}

void Lighthouse(SceneryMesh& m, const Placement& at) {
  m.Box(at, vec3(0), {12, 2, 12}, {0.55f, 0.55f, 0.55f, 1});
  for (int k = 0; k < 4; ++k) {
    // r1 equals the next section's r0, so the four sections form one unbroken taper. They climb
    // from 2 to 34, where the lamp room starts.
    const float r0 = 4.2f - 0.4f * static_cast<float>(k), r1 = r0 - 0.4f;
    m.Cylinder(at, {0, 2 + 8.0f * static_cast<float>(k), 0}, r0, r1, 8, 12, k % 2 ? kWhite : kTempleRed, false);
  }
  m.Cylinder(at, {0, 34, 0}, 3.0f, 3.0f, 3, 10, {0.95f, 0.92f, 0.6f, 1});
  m.Dome(at, {0, 37, 0}, 3.0f, 10, 3, kTempleRed);
}

void Station(SceneryMesh& m, const Placement& at) {
  const vec4 cream{0.95f, 0.90f, 0.76f, 1};
  m.Box(at, vec3(0), {64, 9, 16}, cream, 4.0f, false);
  m.GableRoof(at, {0, 9, 0}, {64, 4, 16}, 0.8f, {0.55f, 0.26f, 0.20f, 1});
  m.Box(at, {0, 0, 4}, {8, 24, 8}, cream, 4.0f);
  m.Cylinder(at, {0, 24, 4}, 6.0f, 0.2f, 6, 4, {0.55f, 0.26f, 0.20f, 1});
  m.Cylinder(at, {0, 18, 8.05f}, 1.6f, 1.6f, 0.1f, 12, kWhite);  // the clock face
}

// Two tiers: the upper box starts at 9.5, below the lower roof's ridge at 10.7, so the roof closes
// round it without a gap. The columns stand at 8.5, between the hall's front at 7 and the
// platform's edge at 9, and reach the eaves at 7.7.
void Temple(SceneryMesh& m, const Placement& at) {
  m.Box(at, vec3(0), {24, 1.2f, 18}, {0.6f, 0.6f, 0.58f, 1});
  m.Box(at, {0, 1.2f, 0}, {20, 6.5f, 14}, kTempleRed, 3.0f, false);
  m.GableRoof(at, {0, 7.7f, 0}, {20, 3.0f, 14}, 2.2f, {0.20f, 0.50f, 0.40f, 1});
  m.Box(at, {0, 9.5f, 0}, {12, 2.5f, 8}, kTempleRed, 0, false);
  m.GableRoof(at, {0, 12.0f, 0}, {12, 2.4f, 8}, 1.8f, {0.95f, 0.60f, 0.15f, 1});
  for (float x : {-8.0f, 8.0f}) m.Cylinder(at, {x, 1.2f, 8.5f}, 0.5f, 0.5f, 6.5f, 8, kTempleRed);
}

// The scale goes straight into the dimensions here, unlike the other landmarks, so the caller must
// leave the node's own scale at 1 or it would be applied twice.
void Volcano(SceneryMesh& m, const Placement& at, float scale) {
  m.Cylinder(at, vec3(0), 480 * scale, 70 * scale, 330 * scale, 28, {0.40f, 0.42f, 0.34f, 1}, false);
  m.Cylinder(at, {0, 330 * scale, 0}, 70 * scale, 45 * scale, 25 * scale, 28, {0.38f, 0.34f, 0.31f, 1}, true);
}

// --- assembly ----------------------------------------------------------------------------------------------------------

struct Materials {
  std::shared_ptr<Material> city, posters, glow;
};

Materials MakeMaterials(const TrackDef& track) {
  Materials m;
  const bool night = IsNightOnly(track);
  // Weathered walls, and windows that light up as the sky darkens, whichever sky a race draws.
  m.city = art::DetailTextured(art::FacadeWithWindows(), vec2(1), {0.09f, 0.05f, 37.0f, 1.0f});
  // On a track raced only at night the posters are unlit, so they stay readable in the dark. With
  // any other sky they take the scene's light.
  m.posters = night ? Material::WithShader("Unlit/Texture", vec4(1)) : art::LitTextured(art::Posters());
  if (night && m.posters) m.posters->mainTexture = art::Posters();
  m.glow = Material::WithShader("Unlit/Color", vec4(1.0f, 0.93f, 0.7f, 1));
  return m;
}

// Returns the renderer so that a caller can set more on it, as the city tiles do with their draw
// distance.
MeshRenderer* Draw(Node* node, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material, bool shadows) {
  auto* r = node->Add<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->SetSharedMaterial(std::move(material));
  r->castShadows = shadows;
  return r;
}

// Past the race scenes' fog end a tile is all fog colour: it need not be drawn.
constexpr float kCityDrawDistance = 650;
// Headings a city tile's triangles are sorted for (45 degrees apart).
constexpr int kTileViewOrders = 8;

// Lowest ground under a footprint, so no corner of a building floats on a slope.
float FootHeight(const TrackTerrain& terrain, const CityBlock& b) {
  Placement at{b.centre, b.yaw};
  float lo = terrain.Height(b.centre.x, b.centre.z);
  for (float x : {-0.5f, 0.5f})
    for (float z : {-0.5f, 0.5f}) {
      // The corner offsets go through the placement, so the footprint is sampled as it is turned
      // and not as an axis-aligned box.
      vec3 p = at.Point({x * b.size.x, 0, z * b.size.z});
      lo = std::min(lo, terrain.Height(p.x, p.z));
    }
  return lo;
}

// Buildings keep off the railway's bed (the trains and their crossings are the track world's).
bool NearRails(const TrackDef& track, const CityBlock& b) {
  const FootprintDistance distance(b);
  for (const RailwayDef& rail : track.railways)
    for (size_t i = 1; i < rail.points.size(); ++i) {
      const vec3 a = rail.points[i - 1], c = rail.points[i];
      const float len = glm::distance(a, c);
      for (float s = 0; s <= len; s += 4.0f)
        if (distance.To(glm::mix(a, c, len > 0 ? s / len : 0.0f)) < 7.0f) return true;
    }
  return false;
}

// The first test is a cheap filter. The two sides added together exceed the footprint's half
// diagonal, so it cannot drop a block that is within the margin. A 20 by 10 block with a margin of
// 2.5 is looked at closely only within 32.5 of its centre. Heights play no part.
bool ClearOfBlocks(const std::vector<CityBlock>& blocks, const vec3& p, float margin) {
  for (const CityBlock& b : blocks)
    if (glm::length(vec2(b.centre.x - p.x, b.centre.z - p.z)) < b.size.x + b.size.z + margin &&
        DistanceToFootprint(b, p) < margin)
      return false;
  return true;
}
}  // namespace

bool IsNightOnly(const TrackDef& track) {
  // The list of skies takes precedence over the single one. The empty case needs its own answer
  // because all_of is true for an empty range, which would make such a track count as night.
  if (track.skies.empty()) return track.sky == "Night";
  return std::all_of(track.skies.begin(), track.skies.end(), [](const std::string& s) { return s == "Night"; });
}

namespace {

// What the steps of one track's scenery share: the inputs, the generator (one sequence through
// the steps in order, so a track always looks the same), the meshes being filled and what has
// been placed so far.
struct SceneryBuild {
  SceneryBuild(World& w, const TrackDef& t, const std::vector<vec3>& line, const std::vector<RoadFrame>& f,
               const TrackTerrain& ground)
      : world(w), track(t), centre(line), frames(f), terrain(ground), rng(t.city.seed * 7919u + 17u),
        mat(MakeMaterials(t)), clear(RoadClearance(t)) {}

  World& world;
  const TrackDef& track;
  const std::vector<vec3>& centre;
  const std::vector<RoadFrame>& frames;
  const TrackTerrain& terrain;
  Rng rng;
  Materials mat;
  float clear;
  SceneryTiles tiles{};  // braced: clang refuses an explicit constructor left out of a brace list
  SceneryMesh glow, posters;
  std::vector<CityBlock> blocks;
  SceneryOutline outline;
  SceneryCounts counts;
};

// A block on the ground where it stands, its walls carried down below the lowest corner.
void StandBlock(SceneryBuild& s, const CityBlock& b) {
  const float foot = FootHeight(s.terrain, b) - 0.6f;
  Placement at{vec3(b.centre.x, foot, b.centre.z), b.yaw};
  CityBlock raised = b;
  raised.size.y += s.terrain.Height(b.centre.x, b.centre.z) - foot;
  Building(s.tiles.At(at.position), raised, at, s.rng);
  s.outline.AddBlock(b);
  ++s.counts.blocks;
}

void PlaceBuildings(SceneryBuild& s) {
  s.blocks = PlanCityBlocks(s.centre, s.track);
  for (const CityBlock& b : s.blocks)
    if (!s.terrain.InWater(b.centre.x, b.centre.z) && !NearRails(s.track, b)) StandBlock(s, b);
}

void PlantTree(SceneryBuild& s, vec3 p, bool palm) {
  p.y = s.terrain.Height(p.x, p.z) - 0.1f;
  if (palm) Palm(s.tiles.At(p), p, s.rng);
  else Tree(s.tiles.At(p), p, s.rng);
  s.outline.AddRound(vec2(p.x, p.z), 2.8f);
  ++s.counts.trees;
}

// Trees and palms beyond the barriers, where no building, water or other road is.
void PlaceTrees(SceneryBuild& s) {
  if (s.track.scenery.trees == TrackScenery::Trees::None) return;
  const float every = 13.0f;
  float next = 0;
  for (const RoadFrame& f : s.frames) {
    if (f.along < next || f.bridge) continue;
    next = f.along + every * Uniform(s.rng, 0.7f, 1.4f);
    for (float side : {-1.0f, 1.0f}) {
      const float out = s.clear + Uniform(s.rng, 2.5f, 9.0f);
      vec3 p = f.centre + f.right * (side * out);
      if (s.terrain.RoadDistance(p.x, p.z) < s.clear + 1.5f || s.terrain.InWater(p.x, p.z) ||
          !ClearOfBlocks(s.blocks, p, 2.5f))
        continue;
      const bool palm = s.track.scenery.trees == TrackScenery::Trees::Palm ||
                        (s.track.scenery.trees == TrackScenery::Trees::Mixed && s.rng() % 2);
      PlantTree(s, p, palm);
    }
  }
}

// Street lamps just behind the barriers, alternating sides, their arms reaching over the
// road. Out of every bike's reach, so they need no collider.
void PlaceLamps(SceneryBuild& s) {
  constexpr float kEvery = 48.0f;
  const float out = s.clear + 0.9f;
  float next = kEvery * 0.5f;
  // Each lamp leaves a marker of its head, where the lights after dark are put.
  Node* lamps = s.world.CreateNode("Lamps");
  for (const RoadFrame& f : s.frames) {
    if (f.along < next) continue;
    next += kEvery;
    const float side = s.counts.lamps % 2 == 0 ? 1.0f : -1.0f;
    vec3 foot = f.At(side * out);
    foot.y = std::min(foot.y, s.terrain.Height(foot.x, foot.z));
    const float rise = f.At(side * s.clear).y - foot.y;  // a lamp below an embankment's top grows to reach it
    const vec3 across = -f.right * side;
    Placement at{foot, std::atan2(across.x, across.z) * kRad2Deg};
    SceneryMesh& m = s.tiles.At(foot);
    const float h = 7.0f + rise;
    m.Cylinder(at, vec3(0), 0.16f, 0.12f, h, 6, kSteel, false);
    m.Box(at, {0, h - 0.16f, 1.9f}, {0.12f, 0.12f, 4.0f}, kSteel);
    s.glow.Box(at, {0, h - 0.28f, 3.7f}, {0.5f, 0.18f, 0.9f}, vec4(1));
    Node* lamp = lamps->CreateChild(Str("Lamp ", s.counts.lamps));
    lamp->SetPosition(foot);
    lamp->CreateChild("Lamp head")->SetPosition(at.Point({0, h - 0.28f, 3.7f}));
    ++s.counts.lamps;
  }
}

// Billboards at the outside of the sharpest bends, behind the barrier, facing the riders.
void PlaceBillboards(SceneryBuild& s) {
  if (s.track.scenery.billboards <= 0) return;
  const std::vector<RoadFrame>& frames = s.frames;
  std::vector<size_t> order(frames.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::fabs(glm::dot(frames[(a + 1) % frames.size()].forward, frames[a].right)) >
           std::fabs(glm::dot(frames[(b + 1) % frames.size()].forward, frames[b].right));
  });
  std::vector<vec3> placed;
  for (size_t i : order) {
    if (s.counts.billboards >= s.track.scenery.billboards) break;
    const RoadFrame& f = frames[i];
    const float turn = glm::dot(frames[(i + 8) % frames.size()].forward, f.right);  // > 0: bending right
    const float side = turn > 0 ? -1.0f : 1.0f;
    vec3 p = f.centre + f.right * (side * (s.clear + 3.0f)) + f.forward * 10.0f;
    bool near = false;
    for (const vec3& q : placed) near = near || glm::distance(q, p) < 70;
    if (near || s.terrain.RoadDistance(p.x, p.z) < s.clear + 2 || s.terrain.InWater(p.x, p.z) ||
        !ClearOfBlocks(s.blocks, p, 1.0f))
      continue;
    placed.push_back(p);
    p.y = s.terrain.Height(p.x, p.z);
    // Facing back down the road, towards the riders coming into the bend.
    const vec3 face = SafeNormalize(-f.forward - f.right * side * 0.6f, -f.forward);
    Placement at{p, std::atan2(face.x, face.z) * kRad2Deg};
    SceneryMesh& m = s.tiles.At(p);
    const float base = std::max(3.0f, f.centre.y - p.y + 2.5f);
    for (float x : {-2.5f, 2.5f}) m.Box(at, {x, 0, -0.2f}, {0.3f, base, 0.3f}, kSteel);
    m.Box(at, {0, base, -0.35f}, {9.0f, 4.4f, 0.3f}, kSteel);
    const float u0 = 0.25f * static_cast<float>(s.counts.billboards % 4), u1 = u0 + 0.25f;
    s.posters.Quad(at.Point({-4.4f, base + 0.1f, -0.18f}), at.Point({4.4f, base + 0.1f, -0.18f}),
                   at.Point({4.4f, base + 4.3f, -0.18f}), at.Point({-4.4f, base + 4.3f, -0.18f}), at.Direction({0, 0, 1}),
                   vec4(1), {u0, 0}, {u1, 0}, {u1, 1}, {u0, 1});
    s.outline.AddRound(vec2(p.x, p.z), 4.5f);
    ++s.counts.billboards;
  }
}

// A gate stands across the road itself: the riders pass between its halves.
void PlaceGate(SceneryBuild& s, const RoadFrame* nearest, const vec3& p) {
  if (!nearest) {
    LogWarning(Str("track ", s.track.number, ": the gate at (", p.x, ", ", p.z, ") is not by the road; left out"));
    return;
  }
  vec3 at = nearest->centre;
  at.y = std::min(nearest->At(-s.clear).y, nearest->At(s.clear).y) - 0.2f;
  SplitGate(s.tiles.At(at), Placement{at, std::atan2(nearest->forward.x, nearest->forward.z) * kRad2Deg},
            2 * (s.clear + 0.8f));
  ++s.counts.landmarks;
}

// Landmarks, each where the track puts it unless that is on the road.
void PlaceLandmarks(SceneryBuild& s) {
  for (const TrackScenery::Landmark& l : s.track.scenery.landmarks) {
    const RoadFrame* nearest = nullptr;
    const float d = s.terrain.RoadDistance(l.position.x, l.position.z, &nearest);
    vec3 p{l.position.x, 0, l.position.z};
    p.y = s.terrain.Height(p.x, p.z) - 0.3f;
    const float yawToRoad = nearest ? std::atan2(nearest->centre.x - p.x, nearest->centre.z - p.z) * kRad2Deg : 0.0f;
    if (l.kind == "gate") {
      PlaceGate(s, nearest, p);
      continue;
    }
    const float footprint = l.kind == "volcano" ? 0.0f : 25.0f * l.scale;
    if (d < s.clear + footprint && l.kind != "volcano") {
      LogWarning(Str("track ", s.track.number, ": the ", l.kind, " at (", p.x, ", ", p.z, ") would stand on the road; left out"));
      continue;
    }
    Placement at{p, yawToRoad};
    SceneryMesh scaled;
    if (l.kind == "mosque") Mosque(scaled, Placement{vec3(0), 0});
    else if (l.kind == "monument") Monument(scaled, Placement{vec3(0), 0});
    else if (l.kind == "tower") TvTower(scaled, Placement{vec3(0), 0});
    else if (l.kind == "lighthouse") Lighthouse(scaled, Placement{vec3(0), 0});
    else if (l.kind == "station") Station(scaled, Placement{vec3(0), 0});
    else if (l.kind == "temple") Temple(scaled, Placement{vec3(0), 0});
    else if (l.kind == "volcano") Volcano(scaled, Placement{vec3(0), 0}, l.scale);
    else {
      LogWarning(Str("track ", s.track.number, ": no landmark of kind \"", l.kind, "\"; left out"));
      continue;
    }
    // Built at the origin, then scaled and placed: landmarks are modelled at one size.
    const float scale = l.kind == "volcano" ? 1.0f : l.scale;
    Node* node = s.world.CreateNode(Str("Landmark ", l.kind));
    node->SetPose(at.position, AngleAxis(at.yaw, kUp));
    node->SetLocalScale(vec3(scale));
    Draw(node, scaled.Build("Landmark"), s.mat.city, true);
    if (l.kind != "volcano") s.outline.AddRound(vec2(p.x, p.z), 12.0f * l.scale);
    ++s.counts.landmarks;
    ++s.counts.meshes;
  }
}

// A small building of the district's kind facing the road at `f`, when one fits there.
bool FitFillerBlock(SceneryBuild& s, const RoadFrame& f, float side, Rng& rng) {
  CityBlock b;
  const DistrictStyle style = s.track.city.style;
  b.style = style == DistrictStyle::None || style == DistrictStyle::Mixed || style == DistrictStyle::Tower
                ? DistrictStyle::Warehouse
                : style;
  b.size = {Uniform(rng, 10, 14), Uniform(rng, 6, 9), Uniform(rng, 7, 9)};
  b.palette = static_cast<int>(rng() % 6);
  const vec3 facing = -f.right * side;
  b.yaw = std::atan2(facing.x, facing.z) * kRad2Deg;
  b.centre = f.centre + f.right * (side * (s.clear + 2.5f + b.size.z * 0.5f));
  b.centre.y = 0;
  Placement at{b.centre, b.yaw};
  for (float x : {-0.5f, 0.0f, 0.5f})
    for (float z : {-0.5f, 0.5f}) {
      const vec3 corner = at.Point({x * b.size.x, 0, z * b.size.z});
      if (s.terrain.RoadDistance(corner.x, corner.z) < s.clear + 1.5f || s.terrain.InWater(corner.x, corner.z)) return false;
    }
  if (NearRails(s.track, b)) return false;
  for (float x : {-0.5f, 0.0f, 0.5f})
    for (float z : {-0.5f, 0.0f, 0.5f}) {
      const vec3 p = at.Point({x * b.size.x, 0, z * b.size.z});
      if (s.outline.Occupied(vec2(p.x, p.z), 1.5f)) return false;
    }
  StandBlock(s, b);
  return true;
}

// A wall behind the barrier along the road at `f`, `length` long, when its line is off
// the road and out of the water.
bool FitWall(SceneryBuild& s, const RoadFrame& f, float side, float length, const vec4& colour) {
  CityBlock wall;
  wall.size = {length, 3.2f, 1.2f};
  const vec3 facing = -f.right * side;
  wall.yaw = std::atan2(facing.x, facing.z) * kRad2Deg;
  wall.centre = f.centre + f.right * (side * (s.clear + 2.5f));
  wall.centre.y = 0;
  Placement at{wall.centre, wall.yaw};
  for (float x : {-0.5f, 0.0f, 0.5f}) {
    const vec3 p = at.Point({x * length, 0, 0});
    if (s.terrain.RoadDistance(p.x, p.z) < s.clear + 1.0f || s.terrain.InWater(p.x, p.z)) return false;
  }
  if (NearRails(s.track, wall)) return false;
  const float foot = FootHeight(s.terrain, wall) - 0.4f;
  s.tiles.At(wall.centre).Box(Placement{vec3(wall.centre.x, foot, wall.centre.z), wall.yaw}, vec3(0),
                              wall.size + vec3(0, s.terrain.Height(wall.centre.x, wall.centre.z) - foot, 0), colour,
                              wall.size.y);  // the back wall of a yard: one row of windows along it
  s.outline.AddBlock(wall);
  ++s.counts.walls;
  return true;
}

// The railways are the track world's to draw, but a look that meets their bed and its trains
// meets something: they go into the outline, a few metres wide.
void OutlineRailways(SceneryBuild& s) {
  for (const RailwayDef& rail : s.track.railways)
    for (size_t i = 1; i < rail.points.size(); ++i) {
      const vec3 a = rail.points[i - 1], c = rail.points[i];
      CityBlock bed;
      bed.centre = (a + c) * 0.5f;
      bed.centre.y = 0;
      bed.size = {8.0f, 1.0f, glm::distance(vec2(a.x, a.z), vec2(c.x, c.z))};  // the bed, its fences and wires
      bed.yaw = std::atan2(c.x - a.x, c.z - a.z) * kRad2Deg;
      s.outline.AddBlock(bed);
    }
}

// Whether a rider at `f` looking out to `side`, straight or slanting, would see only bare ground.
bool LooksOnEmptyField(const SceneryBuild& s, const RoadFrame& f, float side) {
  for (float slant : {0.0f, 25.0f, -25.0f}) {
    const vec3 out = glm::normalize(AngleAxis(slant * side, kUp) * (f.right * side));
    if (ViewDistance(s.outline, s.terrain, ViewLook{f.At(side * s.clear), out, kViewReach, s.clear}) > kViewReach)
      return true;
  }
  return false;
}

// Wherever a look out from the road would still end on an empty field, the city carries on:
// a small building of the district's kind where one fits, else a wall along the road. No
// stretch of barrier faces bare ground.
void FillEmptyViews(SceneryBuild& s) {
  OutlineRailways(s);
  Rng rng(s.track.city.seed * 104729u + 5u);  // its own numbers: what was placed before stays put
  const vec4 wallColour = kWalls[s.track.city.seed % (sizeof(kWalls) / sizeof(kWalls[0]))];
  // Every cross-section is looked out from: a look between two buildings is a look too.
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const RoadFrame& f = s.frames[i];
    // By a level crossing the view is the railway's: its bed, gates and trains.
    if (f.bridge || NearRailway(s.track, f.centre, kCrossingView)) continue;
    const float step = glm::distance(f.centre, s.frames[(i + 1) % s.frames.size()].centre);
    for (float side : {-1.0f, 1.0f}) {
      if (!LooksOnEmptyField(s, f, side)) continue;
      if (FitFillerBlock(s, f, side, rng) && !LooksOnEmptyField(s, f, side)) continue;
      // Inside a tight bend a long wall would reach the road: a shorter piece still closes the gap.
      for (float length : {step + 3.0f, step + 1.0f, 1.5f})
        if (FitWall(s, f, side, length, wallColour)) break;
    }
  }
}

// The city stands on the ground: it is part of the land the railway was laid through, planned
// round the rails already, and not scenery for the railway to clear away.
void DrawCity(SceneryBuild& s) {
  Node* city = s.world.CreateNode("City", s.world.FindNode("Ground"));
  city->SetPosition(vec3(0));  // the tiles' points are the world's; the ground is centred on the track
  int index = 0;
  s.tiles.ForEach([&](long long, const SceneryMesh& m) {
    if (m.Empty()) return;
    // Seen from the road at a slant, a street's walls stand one behind another: drawn nearest
    // first for the camera's heading, most of the hidden ones are never shaded.
    std::shared_ptr<Mesh> mesh = m.Build("City tile");
    mesh->SetViewOrders(kTileViewOrders);
    Draw(city->CreateChild(Str("Tile ", index++)), mesh, s.mat.city, true)->drawDistance = kCityDrawDistance;
    ++s.counts.meshes;
  });
  if (!s.glow.Empty()) Draw(city->CreateChild("Lamp heads"), s.glow.Build("Lamp heads"), s.mat.glow, false), ++s.counts.meshes;
  if (!s.posters.Empty())
    Draw(city->CreateChild("Posters"), s.posters.Build("Posters"), s.mat.posters, false), ++s.counts.meshes;
}

}  // namespace

SceneryCounts BuildScenery(World& world, const TrackDef& track, const std::vector<vec3>& centre,
                           const std::vector<RoadFrame>& frames, const TrackTerrain& terrain,
                           SceneryOutline* outline) {
  if (frames.size() < 3) return {};
  SceneryBuild s(world, track, centre, frames, terrain);
  PlaceBuildings(s);
  PlaceTrees(s);
  PlaceLamps(s);
  PlaceBillboards(s);
  PlaceLandmarks(s);
  FillEmptyViews(s);
  DrawCity(s);
  if (outline) *outline = std::move(s.outline);
  return s.counts;
}

}  // namespace km::content
