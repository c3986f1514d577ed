// Sections: textures · cars · trains · railway · weather and light
#include "content/world/WorldArt.h"

#include <array>
#include <cmath>

#include "content/world/PieceKit.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace km::content::worldart {

namespace {
using Uv = PieceKit::Uv;

// Mixes both coordinates and a seed into a repeatable value from 0 to 1, both ends included. The
// arithmetic is unsigned, so overflow simply wraps. The same inputs give the same grain whenever a
// texture is built, and another seed gives a different pattern at the same pixel.
float Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// Calls `pixel(x, y)` once per texel, row by row from y = 0, so a painter's y becomes the
// texture's v. `mips` also picks the filter. Textures that don't repeat are clamped, so filtering
// at one edge can't pull in colour from the opposite edge.
std::shared_ptr<Texture> Make(int w, int h, const char* name, bool repeat, bool mips, auto&& pixel) {
  auto tex = std::make_shared<Texture>(w, h, mips, name);
  tex->wrap = repeat ? TextureWrap::Repeat : TextureWrap::Clamp;
  tex->filter = mips ? TextureFilter::Trilinear : TextureFilter::Bilinear;
  std::vector<vec4> px(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y * w + x)] = pixel(x, y);
  tex->SetPixels(px);
  tex->Apply();
  return tex;
}

// --- textures ----------------------------------------------------------------------------------

struct Paint {
  const char* name;
  vec3 base;
  vec3 stripe;       // a band along the flank; the base colour when there is none
  // PaintJob reads `stripe` only when this is set, so plain jobs can leave the stripe empty.
  bool twoTone = false;
};

std::shared_ptr<Texture> PaintJob(const Paint& p) {
  // 64 × 32: u < 0.5 is the paint (v from the sill up to the roof line), u ≥ 0.5 stays white.
  return Make(64, 32, p.name, false, false, [&](int x, int y) {
    if (x >= 32) return vec4(1);
    const float v = (static_cast<float>(y) + 0.5f) / 32.0f;
    vec3 c = p.base;
    // With v taken at texel centres, the sill covers rows 0 to 3, the stripe rows 13 to 17, and
    // the crease row 25 alone (25.5 / 32 = 0.797). A slightly narrower crease band could miss
    // every row and disappear.
    if (v < 0.12f) c = p.base * 0.45f;                              // sill in shadow
    else if (p.twoTone && v > 0.42f && v < 0.56f) c = p.stripe;     // the flank stripe
    else if (v > 0.78f && v < 0.82f) c = glm::min(p.base * 1.25f + 0.08f, vec3(1));  // shoulder crease
    c *= 0.92f + 0.1f * v;  // a little lighter toward the roof, as light falls from above
    c *= 0.97f + 0.03f * Hash(x, y, 11);
    return vec4(c, 1);
  });
}

std::shared_ptr<Texture> Gravel() {
  return Make(64, 64, "Ballast", true, true, [](int x, int y) {
    // Fine grain per texel plus fainter blotches three texels wide, from the integer division.
    // Together they run from 0.36 to 0.60 before the warm tint.
    float g = 0.36f + 0.16f * Hash(x, y, 4) + 0.08f * Hash(x / 3, y / 3, 5);
    return vec4(g * 1.02f, g * 0.98f, g * 0.92f, 1);
  });
}

// Shared pieces of colour.
const vec4 kGlass{0.11f, 0.15f, 0.21f, 1};
const vec4 kTyre{0.07f, 0.07f, 0.08f, 1};
const vec4 kRim{0.72f, 0.73f, 0.76f, 1};
const vec4 kTrim{0.16f, 0.16f, 0.18f, 1};
const vec4 kHeadlight{1.0f, 0.97f, 0.82f, 1};
const vec4 kTailLight{0.85f, 0.06f, 0.05f, 1};
const vec4 kPlate{0.93f, 0.93f, 0.88f, 1};
const vec4 kPaint{1, 1, 1, 1};  // the paint job shows through white
// Stops at u = 0.47, about texel 30 of 64, so bilinear filtering never reaches the white half that
// starts at texel 32. The full v range puts sill, stripe and crease on the flank.
const Uv kFlank = Uv::Span({0.03f, 0.0f}, {0.47f, 1.0f});
// A single point above the crease (row 28), so roofs and pillars take plain paint without any of
// the flank's bands.
const Uv kRoof = Uv::At({0.25f, 0.9f});

// --- cars --------------------------------------------------------------------------------------

std::shared_ptr<Mesh> WheelMesh(float radius) {
  PieceKit k;
  // Tyre, rim and spokes are 0.24, 0.26 and 0.27 wide, so each layer stands just proud of the one
  // before and their faces don't flicker against each other. The wheel is centred on the origin so
  // that it can spin about its axle.
  k.CylinderX(vec3(0), radius, 0.24f, kTyre, 16);
  k.CylinderX(vec3(0), radius * 0.62f, 0.26f, kRim, 12);
  // Spokes so the turning shows.
  k.Box(vec3(0), {0.27f, radius * 1.15f, 0.07f}, kTrim);
  k.Box(vec3(0), {0.27f, 0.07f, radius * 1.15f}, kTrim);
  return k.Build("Car wheel");
}

// The nose and tail furniture every car has: bumpers, lights, grille and plates.
void Ends(PieceKit& k, float w, float len, float lightY, float bumperY) {
  const float f = len * 0.5f;
  // The nose is at +z and the tail at -z, which is what picks headlights or tail lights below.
  for (float end : {1.0f, -1.0f}) {
    k.Box({0, bumperY, end * (f + 0.04f)}, {w + 0.02f, 0.2f, 0.12f}, kTrim);
    // The plate's outer face is 0.12 beyond the body, and the `size` MakeCar reports leaves that
    // out: a hatchback 3.9 long is really about 4.14 from plate to plate.
    k.Box({0, bumperY, end * (f + 0.11f)}, {0.52f, 0.13f, 0.02f}, kPlate);
    for (float side : {-1.0f, 1.0f})
      k.Box({side * (w * 0.5f - 0.26f), lightY, end * (f + 0.01f)}, {0.34f, 0.15f, 0.04f},
            end > 0 ? kHeadlight : kTailLight);
  }
  k.Box({0, lightY - 0.02f, f + 0.012f}, {w * 0.42f, 0.16f, 0.03f}, kTrim);  // grille
}

// Glass on every side of a cabin box, with a pillar splitting the flanks.
void Glazing(PieceKit& k, vec3 centre, vec3 size, int pillars) {
  // Two crossed boxes make the glass: this one is wider than the cabin but shorter, so it shows
  // only on the flanks, and the next shows only at front and back. The paint left bare at the
  // corners reads as the corner pillars.
  k.Box(centre, {size.x + 0.04f, size.y, size.z - 0.16f}, kGlass);
  k.Box(centre, {size.x - 0.16f, size.y, size.z + 0.04f}, kGlass);
  for (int i = 1; i <= pillars; ++i) {
    // Spaces the pillars evenly between the cabin's ends, using none of the ends themselves. The
    // minibus, with 4 pillars over 5.1, gets them 1.02 apart at z = -1.53, -0.51, 0.51 and 1.53.
    const float z = centre.z - size.z * 0.5f + size.z * static_cast<float>(i) / (pillars + 1);
    k.Box({centre.x, centre.y, z}, {size.x + 0.06f, size.y + 0.01f, 0.14f}, kPaint, kRoof);
  }
}

// Models are built standing on y = 0 with the nose toward +z. Each case must set its dimensions
// before adding boxes, since the body, Ends, the reported size and the wheels below all depend on
// them.
CarShape MakeCar(CarModel model) {
  CarShape s;
  PieceKit k;
  float w = 1.76f, len = 4.2f, r = 0.33f, axle = 1.3f;
  switch (model) {
    case CarModel::Hatchback: {
      len = 3.9f, axle = 1.22f;
      k.Box({0, 0.64f, 0}, {w, 0.64f, len}, kPaint, kFlank);
      k.Box({0, 1.2f, -0.3f}, {w - 0.14f, 0.5f, 2.3f}, kPaint, kFlank);
      Glazing(k, {0, 1.22f, -0.3f}, {w - 0.14f, 0.36f, 2.2f}, 1);
      k.Box({0, 1.47f, -0.3f}, {w - 0.16f, 0.05f, 2.25f}, kPaint, kRoof);
      Ends(k, w, len, 0.8f, 0.42f);
      s.size = {w, 1.5f, len};
      break;
    }
    case CarModel::Saloon: {
      len = 4.6f, axle = 1.45f;
      k.Box({0, 0.62f, 0}, {w, 0.6f, len}, kPaint, kFlank);
      k.Box({0, 1.16f, -0.15f}, {w - 0.16f, 0.48f, 2.25f}, kPaint, kFlank);
      Glazing(k, {0, 1.18f, -0.15f}, {w - 0.16f, 0.34f, 2.1f}, 1);
      k.Box({0, 1.42f, -0.15f}, {w - 0.2f, 0.05f, 2.1f}, kPaint, kRoof);
      Ends(k, w, len, 0.78f, 0.42f);
      s.size = {w, 1.45f, len};
      break;
    }
    case CarModel::Van: {
      w = 1.9f, len = 4.9f, r = 0.36f, axle = 1.6f;
      k.Box({0, 0.85f, 0}, {w, 1.0f, len}, kPaint, kFlank);
      // Set back by 0.45 and 0.9 shorter than the body, so the tail stays flush at z = -2.45 while
      // the front stops at 1.55, leaving the bonnet free.
      k.Box({0, 1.75f, -0.45f}, {w, 0.8f, len - 0.9f}, kPaint, kFlank);
      // Only the cab has side windows; the windscreen leans on the bonnet.
      k.Box({0, 1.78f, len * 0.5f - 1.5f}, {w + 0.04f, 0.5f, 0.9f}, kGlass);
      k.Box({0, 1.78f, len * 0.5f - 0.9f + 0.02f}, {w - 0.18f, 0.55f, 0.04f}, kGlass);
      k.Box({0, 1.8f, -len * 0.5f - 0.01f}, {w - 0.5f, 0.4f, 0.04f}, kGlass);
      Ends(k, w, len, 0.95f, 0.45f);
      s.size = {w, 2.15f, len};
      break;
    }
    case CarModel::Minibus: {
      w = 2.0f, len = 5.4f, r = 0.38f, axle = 1.85f;
      k.Box({0, 1.3f, 0}, {w, 1.9f, len}, kPaint, kFlank);
      Glazing(k, {0, 1.75f, 0}, {w, 0.6f, len - 0.3f}, 4);
      k.Box({0, 2.27f, 0}, {w - 0.2f, 0.06f, len - 0.4f}, vec4(0.95f, 0.95f, 0.93f, 1));  // roof, white
      // The door is on the +x side only.
      k.Box({w * 0.5f + 0.01f, 1.0f, len * 0.5f - 1.3f}, {0.02f, 1.1f, 0.8f}, kTrim);    // the door
      Ends(k, w, len, 0.85f, 0.45f);
      s.size = {w, 2.3f, len};
      break;
    }
  }
  s.body = k.Build(CarModelName(model));
  s.wheel = WheelMesh(r);
  s.wheelRadius = r;
  // The tyre is 0.12 to either side of its centre, so it sticks out 0.04 past the flank and stays
  // visible without a wheel arch.
  const float x = w * 0.5f - 0.08f;
  // Front pair first, then rear, with -x before +x in each. Centres sit at height `r` so the tyres
  // touch y = 0, and `axle` is half the wheelbase.
  s.wheelCentres = {{-x, r, axle}, {x, r, axle}, {-x, r, -axle}, {x, r, -axle}};
  return s;
}

// --- trains ----------------------------------------------------------------------------------

void Bogie(PieceKit& k, float z) {
  // Wheels of radius 0.45 centred at height 0.45 put y = 0 of a wagon's mesh at the underside of
  // its wheels.
  k.Box({0, 0.62f, z}, {2.0f, 0.45f, 2.6f}, kTrim);
  for (float dz : {-0.85f, 0.85f})
    for (float side : {-1.0f, 1.0f}) k.CylinderX({side * kRailGauge * 0.5f, 0.45f, z + dz}, 0.45f, 0.14f, kTyre, 12);
}

WagonShape MakeLocomotive() {
  const vec4 body{0.12f, 0.26f, 0.56f, 1}, nose{0.98f, 0.8f, 0.12f, 1}, roof{0.55f, 0.57f, 0.6f, 1};
  const float len = 15, w = 3.0f;
  PieceKit k;
  Bogie(k, len * 0.5f - 3.0f);
  Bogie(k, -len * 0.5f + 3.0f);
  k.Box({0, 1.05f, 0}, {w - 0.3f, 0.4f, len - 0.6f}, kTrim);
  k.Box({0, 2.45f, 0}, {w, 2.4f, len - 0.4f}, body);
  k.Box({0, 3.77f, 0}, {w - 0.5f, 0.25f, len - 2.0f}, roof);
  k.Box({0, 1.9f, 0}, {w + 0.03f, 0.32f, len - 0.35f}, nose);  // flank stripe
  // Both ends get the same nose, cab and headlights, so the engine looks right running either way.
  for (float end : {1.0f, -1.0f}) {
    const float f = end * (len * 0.5f - 0.18f);
    k.Box({0, 1.85f, f + end * 0.05f}, {w + 0.02f, 1.3f, 0.3f}, nose);
    k.Box({0, 3.05f, f + end * 0.08f}, {w - 0.5f, 0.85f, 0.2f}, kGlass);
    for (float side : {-1.0f, 1.0f}) k.Box({side * 0.95f, 1.6f, f + end * 0.2f}, {0.36f, 0.22f, 0.05f}, kHeadlight);
    k.Box({0, 3.05f, end * (len * 0.5f - 1.4f)}, {w + 0.04f, 0.7f, 1.2f}, kGlass);  // cab side windows
  }
  WagonShape s;
  s.mesh = k.Build("Locomotive");
  s.length = len;
  s.size = {w, 3.9f, len};
  return s;
}

WagonShape MakeCarriage() {
  const vec4 body{0.93f, 0.91f, 0.85f, 1}, band{0.12f, 0.26f, 0.56f, 1}, roof{0.55f, 0.57f, 0.6f, 1},
      door{0.35f, 0.37f, 0.42f, 1};
  const float len = 16, w = 3.0f;
  PieceKit k;
  Bogie(k, len * 0.5f - 2.6f);
  Bogie(k, -len * 0.5f + 2.6f);
  k.Box({0, 1.05f, 0}, {w - 0.3f, 0.4f, len - 0.6f}, kTrim);
  k.Box({0, 2.45f, 0}, {w, 2.4f, len - 0.3f}, body);
  k.Box({0, 3.77f, 0}, {w - 0.4f, 0.25f, len - 0.8f}, roof);
  k.Box({0, 1.75f, 0}, {w + 0.03f, 0.28f, len - 0.3f}, band);
  // One glass band runs the whole length; the body-coloured pillars laid over it, slightly wider,
  // divide it into windows. The doors are wider still and cover whatever lies beneath them.
  k.Box({0, 2.75f, 0}, {w + 0.03f, 0.85f, len - 2.0f}, kGlass);
  for (int i = 0; i <= 7; ++i)  // pillars between the windows
    k.Box({0, 2.75f, -len * 0.5f + 1.0f + i * (len - 2.0f) / 7}, {w + 0.05f, 0.86f, 0.28f}, body);
  for (float end : {1.0f, -1.0f}) {
    k.Box({0, 2.25f, end * (len * 0.5f - 2.6f)}, {w + 0.06f, 2.0f, 1.3f}, door);
    // The gangway reaches 0.5 beyond `length` at each end, so two carriages set up to 1 unit apart
    // still look joined.
    k.Box({0, 2.3f, end * (len * 0.5f + 0.25f)}, {1.6f, 2.3f, 0.5f}, kTrim);  // gangway
  }
  WagonShape s;
  s.mesh = k.Build("Carriage");
  s.length = len;
  s.size = {w, 3.9f, len};
  return s;
}
}  // namespace

const CarShape& Car(CarModel model) {
  // Each model is built on its first request and then shared by its cars. The array never moves,
  // so returned references stay valid; its four places must match the CarModel values, which index
  // it directly.
  static std::array<CarShape, 4> shapes;
  static std::array<bool, 4> made{};
  const size_t i = static_cast<size_t>(model);
  if (!made[i]) shapes[i] = MakeCar(model), made[i] = true;
  return shapes[i];
}

const std::vector<std::shared_ptr<Texture>>& CarPaints() {
  static const std::vector<std::shared_ptr<Texture>> paints = [] {
    const Paint jobs[] = {
        {"Paint red", {0.78f, 0.08f, 0.07f}, {}},           {"Paint white", {0.9f, 0.9f, 0.88f}, {0.1f, 0.3f, 0.7f}, true},
        {"Paint silver", {0.62f, 0.64f, 0.67f}, {}},       {"Paint black", {0.09f, 0.09f, 0.1f}, {}},
        {"Paint blue", {0.1f, 0.25f, 0.62f}, {}},          {"Paint taxi", {0.95f, 0.75f, 0.1f}, {0.1f, 0.1f, 0.1f}, true},
        {"Paint green", {0.1f, 0.45f, 0.25f}, {}},         {"Paint orange", {0.93f, 0.45f, 0.08f}, {0.95f, 0.95f, 0.95f}, true},
    };
    std::vector<std::shared_ptr<Texture>> out;
    for (const Paint& p : jobs) out.push_back(PaintJob(p));
    return out;
  }();
  return paints;
}

const WagonShape& Locomotive() {
  static const WagonShape s = MakeLocomotive();
  return s;
}

const WagonShape& Carriage() {
  static const WagonShape s = MakeCarriage();
  return s;
}

// --- railway -----------------------------------------------------------------------------------

std::shared_ptr<Texture> Ballast() {
  static const std::shared_ptr<Texture> t = Gravel();
  return t;
}

namespace {
PieceKit RailsAndSleepers(const std::vector<vec3>& line, const std::vector<vec3>& clearings, float clearRadius) {
  const vec4 steel{0.62f, 0.63f, 0.66f, 1}, wood{0.33f, 0.24f, 0.17f, 1};
  PieceKit k;
  for (float side : {-1.0f, 1.0f}) k.Extrude(line, side * kRailGauge * 0.5f, 0.1f, kRailTop - 0.02f, 0.02f, steel);
  // `along` is the distance covered by finished legs and `next` the distance of the next sleeper.
  // Both carry over from leg to leg, so spacing stays even round bends: sleepers 1 apart on legs
  // of 2.5 would fall at 0, 1 and 2, then 0.5 into the second leg.
  float next = 0, along = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const vec3 a = line[i], b = line[i + 1];
    const float leg = glm::distance(a, b);
    // Repeated points would otherwise lead to a division by almost nothing below.
    if (leg < 1e-4f) continue;
    const float yaw = std::atan2(b.x - a.x, b.z - a.z) * kRad2Deg;
    while (next <= along + leg) {
      const vec3 at = glm::mix(a, b, (next - along) / leg);
      bool covered = false;
      // Measured on the ground plane, ignoring height. Only sleepers are left out near a clearing;
      // the rails run on through it.
      for (const vec3& c : clearings) covered |= glm::distance(vec2(at.x, at.z), vec2(c.x, c.z)) < clearRadius;
      if (!covered) k.Slab(at + vec3(0, 0.06f, 0), {2.5f, 0.08f, 0.24f}, wood, yaw);
      // Advances for skipped sleepers too, so the rhythm picks up unchanged after a clearing.
      // `kSleeperEvery` must be above zero or this loop would not end.
      next += kSleeperEvery;
    }
    along += leg;
  }
  return k;
}
}  // namespace

std::shared_ptr<Mesh> Track(const std::vector<vec3>& line, const std::vector<vec3>& clearings, float clearRadius) {
  auto mesh = RailsAndSleepers(line, clearings, clearRadius).Build("Railway track");
  // Its rails and sleepers are a hundred times the points they follow: made from those whenever
  // wanted (drawn near the camera, a lost context) rather than held for the whole race.
  mesh->MakeAgainWhenWanted([line, clearings, clearRadius](Mesh& again) {
    RailsAndSleepers(line, clearings, clearRadius).Fill(again);
  });
  return mesh;
}

std::shared_ptr<Mesh> CrossingDeck(vec3 size) {
  PieceKit k;
  k.Box({0, size.y * 0.5f, 0}, size, {0.24f, 0.24f, 0.26f, 1});
  // Pale edges, where the deck meets the road.
  for (float end : {-1.0f, 1.0f})
    k.Box({0, size.y * 0.5f + 0.005f, end * (size.z * 0.5f - 0.1f)}, {size.x, size.y, 0.2f}, {0.8f, 0.78f, 0.7f, 1});
  return k.Build("Crossing deck");
}

std::shared_ptr<Mesh> BarrierPost() {
  static std::shared_ptr<Mesh> mesh = [] {
    const vec4 white{0.95f, 0.95f, 0.93f, 1}, red{0.86f, 0.1f, 0.1f, 1}, dark{0.2f, 0.2f, 0.22f, 1};
    PieceKit k;
    k.Box({0, 0.55f, 0}, {0.5f, 1.1f, 0.5f}, dark);    // the motor housing
    k.Box({0, 1.9f, 0}, {0.14f, 3.8f, 0.14f}, white);  // the mast
    // The cross that warns of the rails, and a pair of lamps under it.
    for (float a : {40.0f, -40.0f}) k.Box({0, 3.5f, 0.1f}, {1.5f, 0.2f, 0.04f}, white, {}, AngleAxis(a, kForward));
    // The red bars are 0.06 larger and sit just behind the white ones, so they show as a thin
    // border. The sign faces +z.
    for (float a : {40.0f, -40.0f}) k.Box({0, 3.5f, 0.07f}, {1.56f, 0.26f, 0.02f}, red, {}, AngleAxis(a, kForward));
    k.Box({0, 2.7f, 0.1f}, {0.9f, 0.12f, 0.1f}, dark);
    for (float side : {-0.4f, 0.4f}) k.Box({side, 2.7f, 0.16f}, {0.24f, 0.24f, 0.06f}, red);
    return k.Build("Barrier post");
  }();
  return mesh;
}

std::shared_ptr<Mesh> BarrierBoom(float length) {
  const vec4 white{0.96f, 0.96f, 0.94f, 1}, red{0.88f, 0.1f, 0.1f, 1};
  PieceKit k;
  // Stripes are at least 0.8 long, except on a short boom, which still gets two: a length of 3
  // gives 3 stripes of 1, a length of 1 gives 2 of 0.5.
  const int stripes = std::max(2, static_cast<int>(length / 0.8f));
  const float each = length / stripes;
  // Runs from x = 0 toward +x, starting with red, so the boom can swing about its origin at the
  // post end.
  for (int i = 0; i < stripes; ++i)
    k.Box({(i + 0.5f) * each, 0, 0}, {each, 0.14f, 0.1f}, i % 2 ? white : red);
  return k.Build("Barrier boom");
}

// --- weather and light -------------------------------------------------------------------------

std::shared_ptr<Texture> RainStreak() {
  static const std::shared_ptr<Texture> t = Make(8, 64, "Rain streak", false, false, [](int x, int y) {
    // Falls from 0.875 in the two middle columns to 0.125 at the sides, and is squared below to
    // give a thin core with soft edges.
    const float across = 1.0f - std::fabs((static_cast<float>(x) + 0.5f) / 4.0f - 1.0f);
    const float along = static_cast<float>(y) / 63.0f;  // brighter toward the falling end
    return vec4(0.82f, 0.87f, 0.95f, Clamp01(across * across * (0.25f + 0.75f * along)));
  });
  return t;
}

std::shared_ptr<Texture> Splash() {
  static const std::shared_ptr<Texture> t = Make(32, 32, "Splash", false, false, [](int x, int y) {
    const float r = glm::length(vec2(x - 15.5f, y - 15.5f)) / 15.5f;
    // The ring is strongest at three quarters of the radius and gone by 0.55 and 0.95, so the
    // texture's border stays transparent.
    const float ring = Clamp01(1.0f - std::fabs(r - 0.75f) / 0.2f);
    return vec4(0.9f, 0.93f, 1.0f, ring * ring);
  });
  return t;
}

std::shared_ptr<Texture> LightPool() {
  static const std::shared_ptr<Texture> t = Make(64, 64, "Light pool", false, false, [](int x, int y) {
    // The clamp matters in the corners, where the distance passes 1: `f` would go negative and its
    // square would light them up again. Halfway out, alpha is 0.25 * 0.85, about 0.21.
    const float r = Clamp01(glm::length(vec2(x - 31.5f, y - 31.5f)) / 31.5f);
    const float f = 1.0f - r;
    return vec4(1.0f, 0.86f, 0.55f, f * f * 0.85f);
  });
  return t;
}

}  // namespace km::content::worldart
