// The five bike models in code. Every shape is given in "ground" coordinates: world units with
// the road at y = 0, the bike's centre at z = 0 and the front axle at z = 0.684; parts are placed
// so these numbers can be read off a side view.
//
// Sections: placement · shared pieces (wheels, forks, lamps, mirrors) · model 1 … model 5 · the set
#include "content/bikes/BikeModels.h"

#include <cmath>
#include <optional>
#include <glm/gtc/matrix_transform.hpp>

#include "bikes/BikeReferences.h"
#include "content/bikes/MeshKit.h"
#include "content/bikes/Palette.h"
#include "platform/core/World.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

namespace km::content {

namespace {

// --- placement ------------------------------------------------------------------------------

constexpr float kScale = 4.0f;               // model units are this many world units
constexpr float kMotoHeight = 0.256f;        // the Moto node's origin above the road
constexpr float kFrontAxleZ = 0.684f;
constexpr float kShortRearZ = -0.684f;
constexpr float kLongRearZ = -1.374f;
constexpr float kAxleY = kWheelRadius;
constexpr float kTwoPi = 2.0f * kPi;

vec3 ToMoto(const vec3& ground) { return (ground - vec3(0, kMotoHeight, 0)) / kScale; }
vec2 Sw(int swatch) { return SwatchUv(swatch); }
quat RotX(float deg) { return AngleAxis(deg, kRight); }
quat RotY(float deg) { return AngleAxis(deg, kUp); }

// The meshes of each model, made by the first bike built and shared by every later one (in the
// order the builder makes its parts).
struct ModelMeshes {
  // The fine parts, their coarse versions and their sketches (DetailLevel order).
  std::array<std::vector<std::shared_ptr<Mesh>>, 3> levels;
  bool complete = false;
};

ModelMeshes* FirstCache() {
  static ModelMeshes caches[5];
  return caches;
}

struct Build {
  bool visuals;
  std::shared_ptr<Material> material;  // the model's livery 1
  ModelMeshes* cache = nullptr;
  size_t* next = nullptr;
  DetailLevel pass = DetailLevel::Fine;  // coarser passes only make meshes (no renderers)
  std::vector<DetailPart>* parts = nullptr;
};

// A part: a mesh in world units under `parent`, whose own units are model units.
Node* Part(Node* parent, const std::string& name, const MeshKit& kit, const Build& b, const vec3& localPos = vec3(0)) {
  Node* n = parent->CreateChild(name);
  n->SetLocalPosition(localPos);
  n->SetLocalScale(vec3(1.0f / kScale));
  if (!b.visuals) return n;
  size_t i = (*b.next)++;
  auto& list = b.cache->levels[static_cast<size_t>(b.pass)];
  if (b.pass != DetailLevel::Fine) {
    if (i >= list.size()) list.push_back(kit.Build(name + (b.pass == DetailLevel::Coarse ? " coarse" : " sketch")));
    return n;
  }
  auto* r = n->Add<MeshRenderer>();
  if (i >= list.size()) list.push_back(kit.Build(name));
  r->mesh = list[i];
  r->SetSharedMaterial(b.material);
  if (b.parts) b.parts->push_back({r, i, static_cast<int>(b.cache - FirstCache())});
  return n;
}
// A part drawn in ground coordinates straight under a model group.
Node* GroundPart(Node* group, const std::string& name, const MeshKit& kit, const Build& b) {
  return Part(group, name, kit, b, ToMoto(vec3(0)));
}

// --- shared pieces ----------------------------------------------------------------------------

enum class Spokes { Split, FiveY, Wire, Disc };

// A wheel about its own axle: tyre, rim, hub and spokes. `tread` adds knobbles.
MeshKit WheelKit(float tyreWidth, float rimRadius, Spokes spokes, bool knobbly) {
  MeshKit k;
  float w = tyreWidth * 0.5f, R = kWheelRadius - (knobbly ? 0.012f : 0.0f), ri = rimRadius;
  k.Lathe({{-w * 0.7f, ri}, {-w, ri + 0.025f}, {-w * 0.98f, R - 0.035f}, {-w * 0.75f, R - 0.01f}, {0, R},
           {w * 0.75f, R - 0.01f}, {w * 0.98f, R - 0.035f}, {w, ri + 0.025f}, {w * 0.7f, ri}, {-w * 0.7f, ri}},
          32, Sw(kTyre));
  if (knobbly)
    for (int i = 0; i < 36; ++i) {
      float a = i * kTwoPi / 36;
      float x = (i % 2 ? 0.4f : -0.4f) * w;
      vec3 c(x, std::cos(a) * (R + 0.004f), std::sin(a) * (R + 0.004f));
      k.Box(c, vec3(w * 0.7f, 0.022f, 0.035f), Sw(kTread), AngleAxis(a * kRad2Deg, kRight));
    }
  float rw = w * 0.75f;
  k.Lathe({{-rw, ri - 0.03f}, {-rw, ri + 0.012f}, {-rw * 0.8f, ri + 0.012f}, {-rw * 0.8f, ri}, {rw * 0.8f, ri},
           {rw * 0.8f, ri + 0.012f}, {rw, ri + 0.012f}, {rw, ri - 0.03f}, {-rw, ri - 0.03f}},
          32, Sw(kRim));
  float hub = 0.055f;
  k.Lathe({{-0.075f, 0.02f}, {-0.075f, hub}, {0.075f, hub}, {0.075f, 0.02f}, {-0.075f, 0.02f}}, 16, Sw(kAlloy));
  float rimIn = ri - 0.03f;
  switch (spokes) {
    case Spokes::Split:
      for (int i = 0; i < 6; ++i) {
        float a = i * kTwoPi / 6, d = 0.12f;
        for (float s : {-d, d}) {
          vec3 at(0, std::cos(a) * hub, std::sin(a) * hub);
          vec3 to(0, std::cos(a + s) * rimIn, std::sin(a + s) * rimIn);
          k.Tube({at, to}, 0.011f, 6, Sw(kRim));
        }
      }
      break;
    case Spokes::FiveY:
      for (int i = 0; i < 5; ++i) {
        float a = i * kTwoPi / 5;
        vec3 at(0, std::cos(a) * hub, std::sin(a) * hub);
        vec3 mid(0, std::cos(a) * rimIn * 0.55f, std::sin(a) * rimIn * 0.55f);
        k.TaperedTube({at, mid}, {0.02f, 0.016f}, 6, Sw(kRim));
        for (float s : {-0.2f, 0.2f})
          k.TaperedTube({mid, vec3(0, std::cos(a + s) * rimIn, std::sin(a + s) * rimIn)}, {0.014f, 0.011f}, 6, Sw(kRim));
      }
      break;
    case Spokes::Wire:
      for (int i = 0; i < 32; ++i) {
        float a = i * kTwoPi / 32;
        float side = i % 2 ? 1.0f : -1.0f;
        float twist = side * 0.35f;
        vec3 at(side * 0.06f, std::cos(a + twist) * hub, std::sin(a + twist) * hub);
        vec3 to(side * 0.01f, std::cos(a) * rimIn, std::sin(a) * rimIn);
        k.Tube({at, to}, 0.0035f, 4, Sw(kChrome), false);
      }
      break;
    case Spokes::Disc:
      k.Lathe({{-0.03f, hub}, {-0.045f, rimIn * 0.7f}, {-0.035f, rimIn}, {0.035f, rimIn}, {0.045f, rimIn * 0.7f},
               {0.03f, hub}, {-0.03f, hub}},
              28, Sw(kRim));
      for (int i = 0; i < 5; ++i) {
        float a = i * kTwoPi / 5 + 0.3f;
        k.Sphere(vec3(0.046f, std::cos(a) * rimIn * 0.55f, std::sin(a) * rimIn * 0.55f), vec3(0.004f, 0.05f, 0.05f),
                 Sw(kMatte), 8, 4);
      }
      break;
  }
  return k;
}

// Brake discs on a wheel: one per listed side (x offset), with a carrier.
MeshKit DiscKit(std::initializer_list<float> sides, float outer, bool drilled) {
  MeshKit k;
  for (float x : sides) {
    k.Ring(x, outer * 0.62f, outer, 0.007f, 32, Sw(kDisc));
    k.Ring(x, 0.045f, outer * 0.62f, 0.004f, 16, Sw(kAlloy));
    if (drilled)
      for (int i = 0; i < 12; ++i) {
        float a = i * kTwoPi / 12;
        float r = outer * 0.82f;
        k.Sphere(vec3(x + (x > 0 ? 0.004f : -0.004f), std::cos(a) * r, std::sin(a) * r), vec3(0.002f, 0.008f, 0.008f),
                 Sw(kPlastic), 6, 3);
      }
  }
  return k;
}

// A caliper on a disc, at `angle` round the axle (radians, 0 up, positive forward).
void Caliper(MeshKit& k, const vec3& axle, float x, float outer, float angle) {
  vec3 c = axle + vec3(x, std::cos(angle) * (outer - 0.025f), std::sin(angle) * (outer - 0.025f));
  k.RoundBox(c, vec3(0.04f, 0.05f, 0.1f), Sw(kCaliper), 3.0f, AngleAxis(angle * kRad2Deg + 90, kRight));
}

// Telescopic fork legs from the axle up to the clamps, with the clamps.
void Fork(MeshKit& k, const vec3& axle, const vec3& head, float spread, float r, int upper, int lower, bool gaiters) {
  for (float s : {-spread, spread}) {
    vec3 a = axle + vec3(s, 0, 0), b = head + vec3(s, 0, 0);
    vec3 mid = glm::mix(a, b, 0.45f);
    k.TaperedTube({a - (b - a) * 0.06f, mid}, {r * 1.25f, r * 1.2f}, 10, Sw(lower));
    if (gaiters) {
      k.TaperedTube({mid, glm::mix(a, b, 0.65f)}, {r * 1.3f, r * 1.1f}, 10, Sw(kMatte));
      k.Tube({glm::mix(a, b, 0.6f), b}, r, 10, Sw(upper));
    } else {
      k.Tube({mid - (b - a) * 0.02f, b}, r, 10, Sw(upper));
    }
  }
  k.RoundBox(head, vec3(spread * 2 + r * 4, 0.035f, 0.07f), Sw(kAlloy), 3.0f);
  k.RoundBox(head - SafeNormalize(head - axle, kUp) * 0.1f, vec3(spread * 2 + r * 4, 0.03f, 0.065f), Sw(kAlloy), 3.0f);
}

// A lamp facing along +z (or −z): housing and a bright lens.
void Lamp(MeshKit& k, const vec3& at, float radius, float depth, bool backwards, int housing, int lens) {
  mat4 saved = k.transform;
  k.transform = saved * glm::translate(mat4(1), at) * glm::mat4_cast(RotY(backwards ? 90.0f : -90.0f));
  // Along the kit's x axis, which the turn points forward.
  k.Lathe({{-depth, 0}, {-depth, radius * 0.6f}, {-depth * 0.3f, radius}, {0, radius}, {-depth, 0}}, 16, Sw(housing));
  k.Lathe({{0, radius * 0.92f}, {radius * 0.18f, radius * 0.6f}, {radius * 0.22f, 0}, {0, radius * 0.92f}}, 16, Sw(lens));
  k.transform = saved;
}

void Mirror(MeshKit& k, const vec3& base, const vec3& tip, float size) {
  k.Tube({base, glm::mix(base, tip, 0.6f) + vec3(0, 0.03f, 0), tip}, 0.007f, 6, Sw(kMatte));
  k.Sphere(tip + vec3(0, 0.02f, 0), vec3(size, size * 0.6f, 0.025f), Sw(kMatte), 12, 6);
  k.Sphere(tip + vec3(0, 0.02f, -0.012f), vec3(size * 0.85f, size * 0.5f, 0.015f), Sw(kMirror), 12, 6);
}

void Indicator(MeshKit& k, const vec3& at, bool rear) {
  k.Tube({at - vec3(at.x > 0 ? 0.03f : -0.03f, 0, 0), at}, 0.006f, 6, Sw(kMatte));
  k.Sphere(at + vec3(0, 0, rear ? -0.01f : 0.01f), vec3(0.018f, 0.014f, 0.025f), Sw(kIndicator), 8, 4);
}

// A mudguard over a wheel between two angles (radians; 0 up, positive forward).
void Fender(MeshKit& k, const vec3& axle, float radius, float width, float from, float to, int swatch) {
  mat4 saved = k.transform;
  k.transform = saved * glm::translate(mat4(1), axle);
  float w = width * 0.5f;
  k.Lathe({{-w, radius}, {-w * 0.8f, radius + 0.012f}, {w * 0.8f, radius + 0.012f}, {w, radius}, {-w, radius}}, 18,
          Sw(swatch), from, to - from);
  k.transform = saved;
}

// A surface of revolution about an axle through `at` (engine covers, crankcases, hubs).
void LatheAt(MeshKit& k, const vec3& at, const std::vector<vec2>& profile, int segments, int swatch) {
  mat4 saved = k.transform;
  k.transform = saved * glm::translate(mat4(1), at);
  k.Lathe(profile, segments, Sw(swatch));
  k.transform = saved;
}

// A swingarm from the pivot to the axle, a pair of legs.
void Swingarm(MeshKit& k, const vec3& pivot, const vec3& axle, float spread, float height, int swatch) {
  for (float s : {-spread, spread}) {
    vec3 a = pivot + vec3(s * 0.8f, 0, 0), b = axle + vec3(s, 0, 0);
    vec3 d = b - a;
    float len = glm::length(d);
    quat q = glm::rotation(kForward, d / len);
    k.RoundBox((a + b) * 0.5f, vec3(0.035f, height, len), Sw(swatch), 4.0f, q);
  }
  k.Tube({pivot + vec3(-spread, 0, 0), pivot + vec3(spread, 0, 0)}, 0.025f, 10, Sw(kAlloy));
}

// A straight-across handlebar with grips and levers, in the steering node's own frame.
struct BarShape {
  float halfWidth, rise, back;  // grip ends relative to the clamp
  int swatch;
  bool risers;
};
vec3 GripOf(const BarShape& s, float side) { return vec3(side * s.halfWidth, s.rise, -s.back); }
MeshKit BarKit(const BarShape& s) {
  MeshKit k;
  for (float side : {-1.0f, 1.0f}) {
    vec3 grip = GripOf(s, side);
    vec3 bend(side * s.halfWidth * 0.45f, s.rise * 0.85f, -s.back * 0.3f);
    vec3 start = s.risers ? vec3(side * 0.04f, 0.05f, 0) : vec3(side * 0.06f, 0, 0);
    k.Tube({start, bend, grip - vec3(side * 0.06f, 0, 0)}, 0.011f, 8, Sw(s.swatch));
    k.Tube({grip - vec3(side * 0.07f, 0, 0), grip + vec3(side * 0.04f, 0, 0)}, 0.018f, 8, Sw(kPlastic));
    // The lever in front of the grip.
    k.Tube({grip - vec3(side * 0.05f, -0.005f, -0.02f), grip + vec3(side * 0.03f, 0.0f, 0.06f)}, 0.005f, 5, Sw(kAlloy));
  }
  if (s.risers) k.RoundBox(vec3(0, 0.04f, 0), vec3(0.1f, 0.05f, 0.05f), Sw(kAlloy), 3.0f);
  return k;
}

// The rider's contact points of one model (ground coordinates): grips come from the bars.
struct Seat {
  vec3 hips;      // where the rider's hips sit
  vec3 peg;       // right peg (left is mirrored)
  vec3 pivot;     // the steering clamp
  BarShape bars;
};

// The spine rests at (0, 3, 3) in the SpineBase's units, tilted to the torso's lean: the lean is
// chosen so the shoulders sit about three quarters of an arm from the grips, which leaves the
// reach for the far grip at full steering.
float TorsoLean(const Seat& s) {
  vec3 grip = s.pivot + GripOf(s.bars, 1.0f);
  float arm = RiderBuild::kUpperArm + RiderBuild::kForearm;
  float best = 20, bestErr = 1e9f;
  for (float lean = 0; lean <= 70; lean += 1) {
    float a = lean * kDeg2Rad;
    vec3 shoulder = s.hips + vec3(RiderBuild::kShoulderHalfWidth, std::cos(a) * RiderBuild::kTorso,
                                  std::sin(a) * RiderBuild::kTorso);
    float err = std::fabs(glm::distance(shoulder, grip) - arm * 0.74f);
    if (err < bestErr) bestErr = err, best = lean;
  }
  return best;
}

void PlaceRider(ModelRig& rig, Node* group, const Seat& s, const Build& b) {
  Node* pivot = group->CreateChild("HandlePivot");
  pivot->SetLocalPosition(ToMoto(s.pivot));
  Node* steer = pivot->CreateChild("Steer");
  rig.steer = steer;
  // Model 1's bar carries the one bare name the dressing rules know: "Handle".
  std::string barName = rig.model == 1 ? "Handle" : (rig.model <= 3 ? (rig.model == 2 ? "RaceMoto2 Handle" : "RaceMoto3 Handle") : "Handlebar");
  Part(steer, barName, BarKit(s.bars), b);
  Node* hands = steer->CreateChild("HandIkTargets");
  hands->SetLocalScale(vec3(1.0f / kScale));
  Node* rightHand = hands->CreateChild("rightHand");
  rightHand->SetLocalPosition(GripOf(s.bars, 1.0f));
  Node* leftHand = hands->CreateChild("leftHand");
  leftHand->SetLocalPosition(GripOf(s.bars, -1.0f));

  Node* frame = group->CreateChild("RiderFrame");
  frame->SetLocalPosition(ToMoto(vec3(0)));
  frame->SetLocalScale(vec3(1.0f / kScale));
  Node* legs = frame->CreateChild("LegIkTargets");
  legs->SetLocalPosition(vec3(0, s.peg.y, s.peg.z));
  Node* rightFoot = legs->CreateChild("rightFoot");
  rightFoot->SetLocalPosition(vec3(s.peg.x, 0, 0));
  Node* leftFoot = legs->CreateChild("leftFoot");
  leftFoot->SetLocalPosition(vec3(-s.peg.x, 0, 0));
  Node* root = frame->CreateChild("RootPositionTarget");
  root->SetLocalPosition(s.hips);
  Node* spineBase = frame->CreateChild("SpineBase");
  spineBase->SetLocalPosition(s.hips);
  spineBase->SetLocalRotation(RotX(TorsoLean(s) - 45.0f));
  spineBase->SetLocalScale(vec3(0.1f));
  Node* spine = spineBase->CreateChild("SpineTarget");
  spine->SetLocalPosition(rig.spineOffset);

  auto* refs = group->Add<BikeReferences>();
  refs->Body = group;
  refs->HandlePivot = pivot;
  refs->Animation_Points = {hands, legs, rightHand, leftHand, rightFoot, leftFoot, root, spine};
  rig.refs = refs;
}

// Foot pegs with their hangers, both sides.
void Pegs(MeshKit& k, const vec3& peg, const vec3& hanger) {
  for (float side : {-1.0f, 1.0f}) {
    vec3 p(side * peg.x, peg.y, peg.z);
    vec3 h(side * hanger.x, hanger.y, hanger.z);
    k.Tube({h, p - vec3(side * 0.02f, 0, 0)}, 0.012f, 6, Sw(kAlloy));
    k.Tube({p - vec3(side * 0.03f, 0, 0), p + vec3(side * 0.05f, 0, 0)}, 0.013f, 8, Sw(kMatte));
  }
}

// Finned cylinder: stacked rings along a direction.
void FinnedCylinder(MeshKit& k, const vec3& base, const vec3& dir, float length, float radius, int fins, int swatch) {
  vec3 d = SafeNormalize(dir, kUp);
  k.Tube({base, base + d * length}, radius * 0.8f, 12, Sw(swatch));
  for (int i = 0; i < fins; ++i) {
    vec3 c = base + d * (length * (i + 0.5f) / fins);
    k.Tube({c - d * 0.006f, c + d * 0.006f}, radius * (i == fins - 1 ? 1.05f : 1.0f), 14, Sw(swatch));
  }
}

Build MakeBuild(int model, bool visuals) {
  Build b{visuals, nullptr};
  if (visuals) {
    // One material per model, shared until dressing paints a part (which gives it its own copy).
    static std::shared_ptr<Material> materials[5];
    auto& m = materials[model - 1];
    if (!m) {
      m = Material::WithShader("Lit");
      m->name = "bike" + std::to_string(model);
      m->mainTexture = LiveryTextures(model)[0];
    }
    b.material = m;
  }
  return b;
}

// Rear wheel disc and front discs, and the wheels, of one model under the shared slots.
void Wheels(Node* wheelF, Node* wheelB, const std::string& frontName, const std::string& rearName,
            const std::string& discF, const std::string& discB, const MeshKit& front, const MeshKit& rear,
            const MeshKit& frontDisc, const MeshKit& rearDisc, const Build& b) {
  Part(wheelF, frontName, front, b);
  Part(wheelB, rearName, rear, b);
  Part(wheelF, discF, frontDisc, b);
  Part(wheelB, discB, rearDisc, b);
}

// --- model 1: sport bike ------------------------------------------------------------------------

void SportBike(ModelRig& rig, Node* group, Node* wheelF, Node* wheelB, const Build& b) {
  const float rz = kShortRearZ;
  vec3 front(0, kAxleY, kFrontAxleZ), rear(0, kAxleY, rz);
  MeshKit body;
  // Nose, upper fairing and the sides in one sweep, then the belly in the second colour.
  body.Loft({{{0, 0.75f, 0.8f}, 0.035f, 0.035f, 2.2f},
             {{0, 0.76f, 0.73f}, 0.09f, 0.085f, 2.4f},
             {{0, 0.75f, 0.62f}, 0.15f, 0.14f, 2.6f},
             {{0, 0.71f, 0.48f}, 0.19f, 0.18f, 2.8f},
             {{0, 0.66f, 0.36f}, 0.19f, 0.2f, 2.8f}},
            20, Sw(kPaint));
  body.Loft({{{0, 0.5f, 0.44f}, 0.19f, 0.12f, 2.5f},
             {{0, 0.44f, 0.3f}, 0.21f, 0.17f, 2.8f},
             {{0, 0.36f, 0.05f}, 0.19f, 0.14f, 2.8f},
             {{0, 0.3f, -0.14f}, 0.1f, 0.07f, 2.4f}},
            18, Sw(kPaint2));
  // Side stripes: a thin accent band along each flank.
  for (float s : {-1.0f, 1.0f})
    body.Tube({{s * 0.205f, 0.62f, 0.52f}, {s * 0.215f, 0.56f, 0.36f}, {s * 0.2f, 0.5f, 0.2f}}, 0.016f, 6, Sw(kAccent));
  // Tank, seat, tail.
  body.Loft({{{0, 0.82f, 0.36f}, 0.12f, 0.07f, 2.4f},
             {{0, 0.87f, 0.22f}, 0.18f, 0.1f, 2.6f},
             {{0, 0.86f, 0.04f}, 0.17f, 0.1f, 2.6f},
             {{0, 0.82f, -0.08f}, 0.13f, 0.07f, 2.4f}},
            18, Sw(kPaint));
  body.Loft({{{0, 0.84f, -0.06f}, 0.13f, 0.04f, 3.0f}, {{0, 0.86f, -0.3f}, 0.12f, 0.045f, 3.0f},
             {{0, 0.9f, -0.4f}, 0.08f, 0.03f, 3.0f}},
            14, Sw(kSeat));
  body.Loft({{{0, 0.76f, -0.1f}, 0.14f, 0.08f, 2.6f},
             {{0, 0.82f, -0.36f}, 0.12f, 0.09f, 2.6f},
             {{0, 0.9f, -0.58f}, 0.07f, 0.06f, 2.4f},
             {{0, 0.93f, -0.68f}, 0.04f, 0.03f, 2.2f}},
            16, Sw(kPaint));
  body.Tube({{0, 0.935f, -0.66f}, {0, 0.93f, -0.7f}}, 0.03f, 10, Sw(kTailLamp));
  // Screen, lamps, mirrors, indicators.
  body.Loft({{{0, 0.84f, 0.62f}, 0.1f, 0.008f, 2.5f}, {{0, 0.93f, 0.5f}, 0.12f, 0.006f, 2.5f}}, 12, Sw(kScreen));
  for (float s : {-1.0f, 1.0f}) {
    body.Sphere({s * 0.065f, 0.74f, 0.75f}, {0.05f, 0.028f, 0.035f}, Sw(kLamp), 12, 6);
    Mirror(body, {s * 0.19f, 0.8f, 0.52f}, {s * 0.27f, 0.86f, 0.5f}, 0.045f);
    Indicator(body, {s * 0.1f, 0.83f, -0.62f}, true);
  }
  // Twin-spar frame, swingarm, forks, rear hugger, front fender, plate hanger, pegs, calipers.
  for (float s : {-1.0f, 1.0f})
    body.Tube({{s * 0.1f, 0.8f, 0.5f}, {s * 0.16f, 0.74f, 0.3f}, {s * 0.16f, 0.62f, 0.02f}, {s * 0.13f, 0.44f, -0.14f}},
              0.035f, 8, Sw(kAlloy));
  Swingarm(body, {0, 0.42f, -0.14f}, rear, 0.1f, 0.07f, kAlloy);
  Fork(body, front, {0, 0.86f, 0.52f}, 0.085f, 0.026f, kGold, kMatte, false);
  Fender(body, front, kWheelRadius + 0.02f, 0.11f, -0.6f, 0.7f, kPaint);
  Fender(body, rear, kWheelRadius + 0.03f, 0.14f, -0.2f, 0.8f, kMatte);
  body.Box({0, 0.74f, -0.78f}, {0.16f, 0.11f, 0.01f}, Sw(kPlate), RotX(-20));
  body.Tube({{0, 0.84f, -0.62f}, {0, 0.78f, -0.76f}}, 0.01f, 6, Sw(kMatte));
  Pegs(body, {0.17f, 0.4f, -0.3f}, {0.12f, 0.46f, -0.22f});
  Caliper(body, front, 0.1f, 0.16f, -2.3f);
  Caliper(body, front, -0.1f, 0.16f, -2.3f);
  Caliper(body, rear, -0.08f, 0.12f, 2.4f);
  rig.keyPart = GroundPart(group, "RaceMoto1 Body", body, b);

  MeshKit engine;
  engine.RoundBox({0, 0.34f, 0.06f}, {0.3f, 0.2f, 0.36f}, Sw(kEngineDark), 4.0f);
  engine.RoundBox({0, 0.5f, 0.2f}, {0.3f, 0.18f, 0.16f}, Sw(kEngine), 4.0f, RotX(-25));
  engine.RoundBox({0, 0.56f, 0.38f}, {0.3f, 0.22f, 0.035f}, Sw(kRadiator), 4.0f, RotX(-10));
  for (float s : {-1.0f, 1.0f})
    LatheAt(engine, {0, 0.32f, 0.0f}, {{s * 0.15f, 0}, {s * 0.15f, 0.07f}, {s * 0.165f, 0.06f}, {s * 0.165f, 0}}, 16, kEngine);
  GroundPart(group, "RaceMoto1 Engine", engine, b);

  MeshKit pipe;
  for (float x : {-0.09f, -0.03f, 0.03f, 0.09f})
    pipe.Tube({{x, 0.5f, 0.34f}, {x * 0.6f, 0.3f, 0.36f}, {x * 0.3f, 0.2f, 0.18f}, {0.05f, 0.22f, -0.06f}}, 0.016f, 8,
              Sw(kPipe));
  pipe.Tube({{0.05f, 0.22f, -0.06f}, {0.14f, 0.32f, -0.24f}}, 0.03f, 10, Sw(kPipe));
  pipe.Loft({{{0.17f, 0.36f, -0.26f}, 0.045f, 0.06f, 2.8f}, {{0.19f, 0.46f, -0.5f}, 0.05f, 0.07f, 2.8f}}, 14, Sw(kMuffler));
  pipe.Tube({{0.19f, 0.46f, -0.5f}, {0.195f, 0.475f, -0.54f}}, 0.03f, 10, Sw(kPipeTip));
  GroundPart(group, "RaceMoto1 Knalpot", pipe, b);
  MeshKit hanger;
  hanger.Tube({{0.12f, 0.5f, -0.3f}, {0.18f, 0.45f, -0.42f}}, 0.012f, 6, Sw(kAlloy));
  GroundPart(group, "RaceMoto1 Knalpot Base", hanger, b);

  Wheels(wheelF, wheelB, "RaceMoto1 WheelF", "RaceMoto1 WheelB", "RaceMoto1 Cakram F", "RaceMoto1 Cakram B",
         WheelKit(0.12f, 0.24f, Spokes::Split, false), WheelKit(0.17f, 0.24f, Spokes::Split, false),
         DiscKit({-0.1f, 0.1f}, 0.16f, true), DiscKit({-0.08f}, 0.12f, true), b);
  PlaceRider(rig, group, {{0, 0.96f, -0.2f}, {0.17f, 0.4f, -0.3f}, {0, 0.86f, 0.5f}, {0.3f, -0.02f, 0.06f, kMatte, false}}, b);
}

// --- model 2: naked streetfighter ------------------------------------------------------------

void NakedBike(ModelRig& rig, Node* group, Node* wheelF, Node* wheelB, const Build& b) {
  vec3 front(0, kAxleY, kFrontAxleZ), rear(0, kAxleY, kShortRearZ);
  MeshKit body;
  // A muscular tank with knee cut-outs, the short seat and a kicked-up tail.
  body.Loft({{{0, 0.82f, 0.42f}, 0.12f, 0.08f, 2.4f},
             {{0, 0.9f, 0.3f}, 0.2f, 0.12f, 2.6f},
             {{0, 0.9f, 0.12f}, 0.2f, 0.12f, 2.6f},
             {{0, 0.85f, -0.04f}, 0.14f, 0.08f, 2.4f}},
            18, Sw(kPaint));
  for (float s : {-1.0f, 1.0f})
    body.Loft({{{s * 0.17f, 0.8f, 0.42f}, 0.05f, 0.07f, 2.2f}, {{s * 0.2f, 0.74f, 0.26f}, 0.04f, 0.09f, 2.2f},
               {{s * 0.16f, 0.7f, 0.14f}, 0.02f, 0.05f, 2.2f}},
              10, Sw(kPaint2));
  body.Loft({{{0, 0.85f, -0.04f}, 0.13f, 0.04f, 3.0f}, {{0, 0.87f, -0.32f}, 0.12f, 0.04f, 3.0f}}, 14, Sw(kSeat));
  body.Loft({{{0, 0.8f, -0.28f}, 0.11f, 0.06f, 2.4f}, {{0, 0.92f, -0.52f}, 0.07f, 0.05f, 2.4f},
             {{0, 0.98f, -0.64f}, 0.03f, 0.03f, 2.0f}},
            14, Sw(kPaint));
  body.Tube({{0, 0.97f, -0.62f}, {0, 0.965f, -0.66f}}, 0.025f, 10, Sw(kTailLamp));
  // Trellis frame: two rails and their diagonals in the accent colour.
  for (float s : {-1.0f, 1.0f}) {
    vec3 head(s * 0.06f, 0.84f, 0.46f), top(s * 0.15f, 0.74f, 0.1f), low(s * 0.15f, 0.5f, 0.3f), pivot(s * 0.13f, 0.44f, -0.12f);
    body.Tube({head, top, pivot}, 0.016f, 6, Sw(kAccent));
    body.Tube({head, low, pivot}, 0.016f, 6, Sw(kAccent));
    body.Tube({low, top}, 0.014f, 6, Sw(kAccent));
    body.Tube({top, {s * 0.09f, 0.82f, -0.3f}}, 0.014f, 6, Sw(kAccent));
  }
  Swingarm(body, {0, 0.42f, -0.12f}, rear, 0.1f, 0.06f, kMatte);
  Fork(body, front, {0, 0.88f, 0.5f}, 0.085f, 0.025f, kGold, kMatte, false);
  // Round headlamp with a small fly screen, short front fender, plate on a hugger.
  Lamp(body, {0, 0.8f, 0.66f}, 0.09f, 0.08f, false, kMatte, kLamp);
  body.Loft({{{0, 0.86f, 0.64f}, 0.1f, 0.007f, 2.5f}, {{0, 0.93f, 0.6f}, 0.09f, 0.006f, 2.5f}}, 10, Sw(kPaint));
  Fender(body, front, kWheelRadius + 0.02f, 0.1f, -0.4f, 0.8f, kPaint);
  Fender(body, rear, kWheelRadius + 0.025f, 0.13f, -0.3f, 0.6f, kMatte);
  body.Tube({{0.0f, 0.62f, -0.7f}, {0.0f, 0.56f, -0.8f}}, 0.01f, 6, Sw(kMatte));
  body.Box({0, 0.53f, -0.83f}, {0.15f, 0.1f, 0.01f}, Sw(kPlate), RotX(-10));
  for (float s : {-1.0f, 1.0f}) {
    Mirror(body, {s * 0.27f, 1.0f, 0.44f}, {s * 0.33f, 1.1f, 0.42f}, 0.04f);
    Indicator(body, {s * 0.09f, 0.8f, 0.62f}, false);
    Indicator(body, {s * 0.09f, 0.58f, -0.76f}, true);
  }
  Pegs(body, {0.17f, 0.38f, -0.24f}, {0.13f, 0.44f, -0.18f});
  Caliper(body, front, 0.1f, 0.15f, -2.3f);
  Caliper(body, front, -0.1f, 0.15f, -2.3f);
  Caliper(body, rear, -0.08f, 0.12f, 2.4f);
  rig.keyPart = GroundPart(group, "RaceMoto2 Body", body, b);

  MeshKit engine;
  // An exposed parallel twin: finned block leaning forward, round clutch and alternator covers.
  engine.RoundBox({0, 0.36f, 0.1f}, {0.28f, 0.2f, 0.34f}, Sw(kEngineDark), 4.0f);
  FinnedCylinder(engine, {-0.06f, 0.44f, 0.2f}, {0, 1, 0.5f}, 0.22f, 0.06f, 6, kEngine);
  FinnedCylinder(engine, {0.06f, 0.44f, 0.2f}, {0, 1, 0.5f}, 0.22f, 0.06f, 6, kEngine);
  engine.RoundBox({0, 0.66f, 0.3f}, {0.24f, 0.06f, 0.12f}, Sw(kEngineDark), 4.0f, RotX(-25));
  for (float s : {-1.0f, 1.0f})
    LatheAt(engine, {0, 0.34f, 0.06f}, {{s * 0.14f, 0}, {s * 0.14f, 0.08f}, {s * 0.16f, 0.07f}, {s * 0.16f, 0}}, 18, kEngine);
  GroundPart(group, "RaceMoto2 Engine", engine, b);

  MeshKit pipe;
  for (float x : {-0.06f, 0.06f})
    pipe.Tube({{x, 0.5f, 0.36f}, {x, 0.3f, 0.38f}, {x * 0.5f, 0.18f, 0.16f}, {0.1f, 0.2f, -0.12f}}, 0.02f, 8, Sw(kPipe));
  pipe.Loft({{{0.14f, 0.22f, -0.12f}, 0.06f, 0.06f, 2.0f}, {{0.16f, 0.26f, -0.36f}, 0.065f, 0.065f, 2.0f}}, 14,
            Sw(kMuffler));
  pipe.Tube({{0.16f, 0.26f, -0.36f}, {0.165f, 0.265f, -0.4f}}, 0.035f, 10, Sw(kPipeTip));
  GroundPart(group, "RaceMoto2 Knalpot", pipe, b);
  MeshKit hanger;
  hanger.Tube({{0.1f, 0.36f, -0.18f}, {0.15f, 0.28f, -0.28f}}, 0.012f, 6, Sw(kAlloy));
  GroundPart(group, "RaceMoto2 Knalpot Base", hanger, b);

  Wheels(wheelF, wheelB, "RaceMoto2 WheelF", "RaceMoto2 WheelB", "RaceMoto2 Cakram F", "RaceMoto2 Cakram B",
         WheelKit(0.12f, 0.24f, Spokes::FiveY, false), WheelKit(0.17f, 0.24f, Spokes::FiveY, false),
         DiscKit({-0.1f, 0.1f}, 0.15f, false), DiscKit({-0.08f}, 0.12f, false), b);
  PlaceRider(rig, group, {{0, 0.93f, -0.18f}, {0.17f, 0.38f, -0.24f}, {0, 0.88f, 0.5f}, {0.36f, 0.1f, 0.08f, kMatte, true}}, b);
}

// --- model 3: cruiser ---------------------------------------------------------------------------

void Cruiser(ModelRig& rig, Node* group, Node* wheelF, Node* wheelB, const Build& b) {
  vec3 front(0, kAxleY, kFrontAxleZ), rear(0, kAxleY, kLongRearZ);
  vec3 head(0, 0.98f, 0.28f);
  MeshKit body;
  // Teardrop tank with a pinstripe, low stepped seat, deep valanced rear fender.
  body.Loft({{{0, 0.9f, 0.26f}, 0.08f, 0.06f, 2.0f},
             {{0, 0.94f, 0.14f}, 0.16f, 0.1f, 2.1f},
             {{0, 0.92f, -0.06f}, 0.17f, 0.1f, 2.1f},
             {{0, 0.86f, -0.24f}, 0.12f, 0.07f, 2.0f}},
            18, Sw(kPaint));
  for (float s : {-1.0f, 1.0f})
    body.Tube({{s * 0.09f, 0.97f, 0.2f}, {s * 0.165f, 0.95f, 0.04f}, {s * 0.15f, 0.9f, -0.14f}}, 0.008f, 5, Sw(kAccent));
  body.Loft({{{0, 0.74f, -0.3f}, 0.14f, 0.04f, 2.6f}, {{0, 0.7f, -0.5f}, 0.19f, 0.05f, 2.6f},
             {{0, 0.76f, -0.62f}, 0.16f, 0.05f, 2.6f}, {{0, 0.84f, -0.74f}, 0.1f, 0.04f, 2.6f}},
            16, Sw(kSeat));
  Fender(body, rear, kWheelRadius + 0.03f, 0.22f, -2.0f, 0.6f, kPaint);
  Fender(body, front, kWheelRadius + 0.025f, 0.16f, -0.9f, 0.9f, kPaint);
  body.Loft({{{0, 0.72f, -1.73f}, 0.05f, 0.03f, 2.0f}, {{0, 0.72f, -1.76f}, 0.05f, 0.03f, 2.0f}}, 10, Sw(kTailLamp));
  // Frame: a backbone from the neck to the rear, down tubes round the engine, long swingarm.
  for (float s : {-1.0f, 1.0f}) {
    body.Tube({head + vec3(s * 0.02f, -0.04f, 0), {s * 0.1f, 0.42f, 0.18f}, {s * 0.1f, 0.2f, 0.0f}, {s * 0.1f, 0.2f, -0.6f},
               {s * 0.11f, 0.44f, -0.8f}},
              0.02f, 8, Sw(kFrame));
    body.Tube({{s * 0.08f, 0.7f, -0.3f}, {s * 0.12f, 0.72f, -0.8f}, {s * 0.12f, 0.62f, -1.2f}}, 0.018f, 8, Sw(kFrame));
    // Shocks to the swingarm.
    body.Tube({{s * 0.13f, 0.7f, -0.9f}, {s * 0.12f, 0.4f, -1.2f}}, 0.022f, 8, Sw(kChrome));
  }
  body.Tube({head + vec3(0, 0.02f, 0), {0, 0.88f, 0.0f}, {0, 0.74f, -0.32f}}, 0.028f, 8, Sw(kFrame));
  Swingarm(body, {0, 0.36f, -0.8f}, rear, 0.11f, 0.05f, kChrome);
  Fork(body, front, head, 0.1f, 0.028f, kChrome, kChrome, false);
  // Big round chrome headlamp with two spots, chrome bits, forward controls.
  Lamp(body, head + vec3(0, -0.08f, 0.14f), 0.11f, 0.12f, false, kChrome, kLamp);
  for (float s : {-1.0f, 1.0f}) {
    Lamp(body, head + vec3(s * 0.16f, -0.2f, 0.12f), 0.045f, 0.05f, false, kChrome, kLamp);
    Mirror(body, {s * 0.3f, 1.14f, 0.12f}, {s * 0.36f, 1.28f, 0.12f}, 0.045f);
    Indicator(body, {s * 0.12f, 0.74f, -1.7f}, true);
  }
  body.Box({0, 0.58f, -1.76f}, {0.18f, 0.1f, 0.01f}, Sw(kPlate), RotX(-15));
  Pegs(body, {0.24f, 0.36f, 0.22f}, {0.1f, 0.3f, 0.12f});
  Caliper(body, front, -0.09f, 0.15f, -2.4f);
  Caliper(body, rear, -0.08f, 0.13f, 2.4f);
  rig.keyPart = GroundPart(group, "RaecMoto3 Body", body, b);

  MeshKit engine;
  // A V-twin: two finned barrels in a 45° V over a round crankcase, chrome covers.
  LatheAt(engine, {0, 0.36f, -0.3f}, {{-0.1f, 0}, {-0.1f, 0.15f}, {0.1f, 0.15f}, {0.1f, 0}}, 24, kEngineDark);
  FinnedCylinder(engine, {0, 0.42f, -0.26f}, {0, 1, 0.55f}, 0.3f, 0.085f, 8, kEngine);
  FinnedCylinder(engine, {0, 0.42f, -0.36f}, {0, 1, -0.55f}, 0.3f, 0.085f, 8, kEngine);
  LatheAt(engine, {0, 0.36f, -0.3f}, {{0.1f, 0}, {0.1f, 0.12f}, {0.13f, 0.1f}, {0.13f, 0}}, 24, kChrome);
  engine.RoundBox({-0.12f, 0.4f, -0.62f}, {0.06f, 0.22f, 0.36f}, Sw(kChrome), 3.0f, RotX(10));
  engine.Sphere({0.15f, 0.62f, -0.28f}, {0.05f, 0.1f, 0.1f}, Sw(kChrome), 14, 8);
  GroundPart(group, "RaceMoto3 Engine", engine, b);

  MeshKit pipe;
  // Two long chrome pipes sweeping back down the right side: "staggered duals".
  pipe.Tube({{0.05f, 0.62f, -0.1f}, {0.16f, 0.5f, -0.06f}, {0.17f, 0.3f, -0.3f}, {0.18f, 0.3f, -1.0f}, {0.2f, 0.34f, -1.62f}},
            0.028f, 10, Sw(kPipe));
  pipe.Tube({{0.05f, 0.62f, -0.5f}, {0.15f, 0.5f, -0.56f}, {0.17f, 0.42f, -0.8f}, {0.19f, 0.44f, -1.1f}, {0.21f, 0.48f, -1.58f}},
            0.028f, 10, Sw(kPipe));
  pipe.Tube({{0.2f, 0.34f, -1.2f}, {0.2f, 0.34f, -1.66f}}, 0.04f, 12, Sw(kMuffler));
  pipe.Tube({{0.21f, 0.48f, -1.15f}, {0.21f, 0.48f, -1.62f}}, 0.04f, 12, Sw(kMuffler));
  GroundPart(group, "RaceMoto3 Knalpot", pipe, b);
  MeshKit hanger;
  hanger.Tube({{0.12f, 0.62f, -1.1f}, {0.2f, 0.42f, -1.3f}}, 0.012f, 6, Sw(kChrome));
  GroundPart(group, "RaceMoto3 Knalpot Base", hanger, b);

  Wheels(wheelF, wheelB, "RaecMoto3 WheelF", "RaceMoto3 WheelB", "RaceMoto3 Cakram F", "RaecMoto3 Cakram B",
         WheelKit(0.13f, 0.25f, Spokes::Wire, false), WheelKit(0.19f, 0.25f, Spokes::Wire, false),
         DiscKit({-0.09f}, 0.15f, false), DiscKit({-0.08f}, 0.13f, false), b);
  rig.spineOffset = vec3(0, 3, 3);
  PlaceRider(rig, group, {{0, 0.8f, -0.4f}, {0.24f, 0.36f, 0.22f}, head + vec3(0, 0.02f, 0), {0.38f, 0.14f, 0.26f, kChrome, true}}, b);
}

// --- model 4: trail bike (parts under "bike4") -----------------------------------------------

void TrailBike(ModelRig& rig, Node* group, Node* wheelF, Node* wheelB, const Build& b) {
  vec3 front(0, kAxleY, kFrontAxleZ), rear(0, kAxleY, kLongRearZ);
  vec3 head(0, 1.06f, 0.4f);
  MeshKit body;
  // Slim tank with radiator shrouds, a long flat seat and a tail that climbs over the wheel.
  body.Loft({{{0, 0.98f, 0.34f}, 0.12f, 0.08f, 2.4f}, {{0, 1.02f, 0.16f}, 0.17f, 0.1f, 2.6f},
             {{0, 0.99f, -0.04f}, 0.14f, 0.08f, 2.4f}},
            16, Sw(kPaint));
  for (float s : {-1.0f, 1.0f})
    body.Loft({{{s * 0.15f, 0.9f, 0.4f}, 0.03f, 0.1f, 2.4f}, {{s * 0.19f, 0.84f, 0.22f}, 0.03f, 0.15f, 2.6f},
               {{s * 0.16f, 0.8f, 0.06f}, 0.02f, 0.1f, 2.4f}},
              10, Sw(kPaint2));
  body.Loft({{{0, 1.02f, 0.0f}, 0.11f, 0.04f, 3.0f}, {{0, 1.04f, -0.5f}, 0.11f, 0.045f, 3.0f},
             {{0, 1.04f, -0.8f}, 0.1f, 0.04f, 3.0f}},
            14, Sw(kSeat));
  body.Loft({{{0, 0.96f, -0.5f}, 0.12f, 0.06f, 2.4f}, {{0, 1.0f, -0.9f}, 0.11f, 0.06f, 2.4f},
             {{0, 1.02f, -1.25f}, 0.08f, 0.025f, 2.6f}, {{0, 1.0f, -1.42f}, 0.06f, 0.015f, 2.6f}},
            14, Sw(kPaint));
  for (float s : {-1.0f, 1.0f})
    body.Tube({{s * 0.115f, 0.98f, -0.55f}, {s * 0.11f, 1.0f, -0.95f}}, 0.012f, 6, Sw(kAccent));
  body.Tube({{0, 1.0f, -1.3f}, {0, 0.99f, -1.34f}}, 0.025f, 10, Sw(kTailLamp));
  // Rally fairing with twin lamps and a screen; the high beak fender under it.
  body.Loft({{{0, 1.02f, 0.66f}, 0.1f, 0.11f, 2.4f}, {{0, 1.04f, 0.56f}, 0.15f, 0.15f, 2.6f},
             {{0, 1.04f, 0.46f}, 0.15f, 0.14f, 2.6f}},
            16, Sw(kPaint));
  for (float s : {-1.0f, 1.0f}) body.Sphere({s * 0.05f, 1.0f, 0.67f}, {0.04f, 0.045f, 0.025f}, Sw(kLamp), 12, 6);
  body.Loft({{{0, 1.13f, 0.6f}, 0.11f, 0.006f, 2.5f}, {{0, 1.26f, 0.5f}, 0.1f, 0.006f, 2.5f}}, 10, Sw(kScreen));
  body.Loft({{{0, 0.9f, 0.86f}, 0.03f, 0.01f, 2.2f}, {{0, 0.93f, 0.72f}, 0.08f, 0.02f, 2.4f},
             {{0, 0.95f, 0.56f}, 0.09f, 0.02f, 2.4f}},
            12, Sw(kPaint2));
  Fender(body, front, kWheelRadius + 0.04f, 0.1f, -0.7f, 0.9f, kPaint2);
  // Frame, skid plate, long swingarm with a single shock, tall gaitered forks.
  for (float s : {-1.0f, 1.0f}) {
    body.Tube({head + vec3(s * 0.02f, -0.06f, -0.04f), {s * 0.09f, 0.5f, 0.34f}, {s * 0.1f, 0.26f, 0.16f}, {s * 0.1f, 0.26f, -0.3f},
               {s * 0.1f, 0.52f, -0.42f}, {s * 0.08f, 0.9f, -0.36f}},
              0.018f, 8, Sw(kFrame));
    body.Tube({{s * 0.08f, 0.9f, -0.36f}, {s * 0.08f, 0.94f, -1.1f}}, 0.014f, 6, Sw(kFrame));
  }
  body.RoundBox({0, 0.24f, -0.04f}, {0.2f, 0.03f, 0.42f}, Sw(kAlloy), 4.0f, RotX(-4));
  Swingarm(body, {0, 0.46f, -0.42f}, rear, 0.1f, 0.06f, kAlloy);
  body.Tube({{0, 0.9f, -0.44f}, {0, 0.5f, -0.7f}}, 0.03f, 8, Sw(kSpring));
  Fork(body, front, head, 0.09f, 0.026f, kGold, kMatte, true);
  for (float s : {-1.0f, 1.0f}) {
    Mirror(body, {s * 0.3f, 1.2f, 0.36f}, {s * 0.34f, 1.32f, 0.34f}, 0.035f);
    Indicator(body, {s * 0.08f, 0.92f, -1.3f}, true);
  }
  body.Box({0, 0.9f, -1.4f}, {0.15f, 0.1f, 0.01f}, Sw(kPlate), RotX(-25));
  // Hand guards belong to the bars; pegs are wide and serrated.
  Pegs(body, {0.17f, 0.44f, -0.34f}, {0.1f, 0.42f, -0.3f});
  Caliper(body, front, -0.09f, 0.14f, -2.3f);
  Caliper(body, rear, -0.08f, 0.11f, 2.4f);
  rig.keyPart = GroundPart(group, "Body", body, b);

  MeshKit engine;
  // A single: tall finned barrel over a compact case.
  engine.RoundBox({0, 0.38f, 0.04f}, {0.24f, 0.22f, 0.3f}, Sw(kEngineDark), 4.0f);
  FinnedCylinder(engine, {0, 0.48f, 0.1f}, {0, 1, 0.35f}, 0.26f, 0.075f, 7, kEngine);
  LatheAt(engine, {0, 0.36f, 0.0f}, {{0.12f, 0}, {0.12f, 0.08f}, {0.14f, 0.07f}, {0.14f, 0}}, 18, kEngine);
  GroundPart(group, "Engine", engine, b);

  MeshKit pipe;
  // High pipe: down from the head, round the right side and up under the tail.
  pipe.Tube({{0.02f, 0.66f, 0.24f}, {0.06f, 0.54f, 0.34f}, {0.14f, 0.44f, 0.16f}, {0.17f, 0.56f, -0.3f},
             {0.18f, 0.8f, -0.62f}},
            0.022f, 8, Sw(kPipe));
  pipe.Loft({{{0.18f, 0.84f, -0.64f}, 0.055f, 0.055f, 2.0f}, {{0.18f, 0.94f, -1.06f}, 0.05f, 0.05f, 2.0f}}, 14, Sw(kMuffler));
  pipe.Tube({{0.18f, 0.94f, -1.06f}, {0.18f, 0.95f, -1.1f}}, 0.025f, 10, Sw(kPipeTip));
  GroundPart(group, "Knalpot", pipe, b);
  MeshKit guard;
  guard.Loft({{{0.2f, 0.62f, -0.6f}, 0.01f, 0.06f, 2.4f}, {{0.2f, 0.72f, -0.9f}, 0.01f, 0.07f, 2.4f}}, 8, Sw(kMatte));
  GroundPart(group, "Knalpot Base", guard, b);

  // Under each wheel slot a "bike4" node: bare names there still belong to model 4.
  Node* f4 = wheelF->CreateChild("bike4");
  Node* b4 = wheelB->CreateChild("bike4");
  Wheels(f4, b4, "Wheel", "Wheel", "Cakram", "Cakram", WheelKit(0.11f, 0.22f, Spokes::Wire, true),
         WheelKit(0.15f, 0.22f, Spokes::Wire, true), DiscKit({-0.09f}, 0.14f, true), DiscKit({-0.08f}, 0.11f, true), b);
  rig.spineOffset = vec3(0, 3, 3);
  PlaceRider(rig, group, {{0, 1.1f, -0.28f}, {0.17f, 0.44f, -0.34f}, head + vec3(0, 0.02f, 0), {0.4f, 0.12f, 0.1f, kMatte, true}}, b);
}

// --- model 5: maxi-scooter (parts under "bike5") --------------------------------------------

void Scooter(ModelRig& rig, Node* group, Node* wheelF, Node* wheelB, const Build& b) {
  vec3 front(0, kAxleY, kFrontAxleZ), rear(0, kAxleY, kLongRearZ);
  vec3 head(0, 1.12f, 0.36f);
  MeshKit body;
  // The front: a nose over the wheel rising into the leg shield and the screen.
  body.Loft({{{0, 0.78f, 0.86f}, 0.08f, 0.08f, 2.2f}, {{0, 0.88f, 0.74f}, 0.2f, 0.16f, 2.6f},
             {{0, 0.96f, 0.58f}, 0.26f, 0.22f, 2.8f}, {{0, 0.9f, 0.38f}, 0.28f, 0.28f, 3.0f},
             {{0, 0.76f, 0.22f}, 0.26f, 0.3f, 3.0f}},
            20, Sw(kPaint));
  for (float s : {-1.0f, 1.0f}) body.Sphere({s * 0.1f, 0.86f, 0.8f}, {0.07f, 0.03f, 0.05f}, Sw(kLamp), 12, 6);
  body.Loft({{{0, 1.14f, 0.6f}, 0.16f, 0.008f, 2.6f}, {{0, 1.32f, 0.46f}, 0.17f, 0.008f, 2.6f},
             {{0, 1.42f, 0.38f}, 0.14f, 0.006f, 2.4f}},
            12, Sw(kScreen));
  // Floorboard, the tunnel, the long body with a stepped seat and a grab rail.
  body.Loft({{{0, 0.44f, 0.26f}, 0.22f, 0.05f, 3.5f}, {{0, 0.42f, -0.36f}, 0.24f, 0.05f, 3.5f}}, 16, Sw(kPaint2));
  body.Loft({{{0, 0.58f, 0.24f}, 0.09f, 0.1f, 2.5f}, {{0, 0.6f, -0.3f}, 0.1f, 0.1f, 2.5f}}, 14, Sw(kPaint));
  body.Loft({{{0, 0.62f, -0.34f}, 0.22f, 0.2f, 3.0f}, {{0, 0.76f, -0.6f}, 0.22f, 0.22f, 3.0f},
             {{0, 0.84f, -1.0f}, 0.2f, 0.2f, 3.0f}, {{0, 0.88f, -1.34f}, 0.14f, 0.14f, 2.6f},
             {{0, 0.9f, -1.48f}, 0.08f, 0.08f, 2.2f}},
            18, Sw(kPaint));
  for (float s : {-1.0f, 1.0f})
    body.Tube({{s * 0.22f, 0.7f, -0.5f}, {s * 0.225f, 0.8f, -0.95f}, {s * 0.2f, 0.86f, -1.35f}}, 0.014f, 6, Sw(kPaint2));
  body.Loft({{{0, 0.86f, -0.36f}, 0.16f, 0.05f, 3.0f}, {{0, 0.94f, -0.62f}, 0.19f, 0.06f, 3.0f},
             {{0, 1.0f, -0.82f}, 0.18f, 0.05f, 3.0f}, {{0, 1.08f, -0.94f}, 0.17f, 0.05f, 3.0f},
             {{0, 1.08f, -1.16f}, 0.14f, 0.04f, 3.0f}},
            16, Sw(kSeat));
  body.Tube({{-0.17f, 1.02f, -1.12f}, {-0.16f, 1.03f, -1.36f}, {0.16f, 1.03f, -1.36f}, {0.17f, 1.02f, -1.12f}}, 0.013f, 6,
            Sw(kAlloy));
  body.Loft({{{0, 0.88f, -1.47f}, 0.12f, 0.04f, 2.6f}, {{0, 0.88f, -1.5f}, 0.11f, 0.035f, 2.6f}}, 12, Sw(kTailLamp));
  // Head cowl carrying the lamps and mirrors; the fork hides under the apron but shows at the hub.
  body.Loft({{{0, 1.08f, 0.5f}, 0.14f, 0.06f, 2.6f}, {{0, 1.12f, 0.36f}, 0.18f, 0.06f, 2.6f},
             {{0, 1.1f, 0.24f}, 0.12f, 0.05f, 2.6f}},
            14, Sw(kPaint2));
  Fork(body, front, {0, 0.74f, 0.58f}, 0.08f, 0.026f, kMatte, kAlloy, false);
  Fender(body, front, kWheelRadius + 0.03f, 0.12f, -0.7f, 0.9f, kPaint);
  Fender(body, rear, kWheelRadius + 0.03f, 0.16f, -1.6f, -0.2f, kMatte);
  for (float s : {-1.0f, 1.0f}) {
    Mirror(body, {s * 0.2f, 1.2f, 0.44f}, {s * 0.34f, 1.32f, 0.44f}, 0.05f);
    Indicator(body, {s * 0.22f, 0.94f, 0.62f}, false);
    Indicator(body, {s * 0.12f, 0.86f, -1.46f}, true);
  }
  body.Box({0, 0.62f, -1.56f}, {0.16f, 0.1f, 0.01f}, Sw(kPlate), RotX(-10));
  Caliper(body, front, -0.09f, 0.14f, -2.3f);
  rig.keyPart = Part(group, "RaceMoto5 Body", body, b, ToMoto(vec3(0)));

  MeshKit engine;
  // The swinging engine unit: cylinder up front, the long belt case back to the rear hub.
  engine.RoundBox({0, 0.34f, -0.62f}, {0.22f, 0.2f, 0.3f}, Sw(kEngineDark), 4.0f);
  engine.RoundBox({-0.11f, 0.34f, -1.0f}, {0.08f, 0.16f, 0.78f}, Sw(kEngine), 4.0f, RotX(-3));
  LatheAt(engine, {0, kAxleY, kLongRearZ}, {{-0.16f, 0}, {-0.16f, 0.09f}, {-0.14f, 0.1f}, {-0.14f, 0}}, 18, kEngine);
  engine.Tube({{0.1f, 0.5f, -1.3f}, {0.12f, 0.84f, -1.1f}}, 0.026f, 8, Sw(kSpring));
  GroundPart(group, "RaceMoto5 Engine", engine, b);

  MeshKit pipe;
  pipe.Tube({{0.04f, 0.3f, -0.5f}, {0.1f, 0.24f, -0.72f}, {0.16f, 0.3f, -0.98f}}, 0.022f, 8, Sw(kPipe));
  pipe.Loft({{{0.17f, 0.34f, -1.0f}, 0.06f, 0.07f, 2.6f}, {{0.18f, 0.44f, -1.4f}, 0.05f, 0.06f, 2.6f}}, 14, Sw(kMuffler));
  pipe.Tube({{0.18f, 0.44f, -1.4f}, {0.18f, 0.45f, -1.44f}}, 0.028f, 10, Sw(kPipeTip));
  GroundPart(group, "RaceMoto5 Knalpot", pipe, b);
  MeshKit shield;
  shield.Loft({{{0.23f, 0.38f, -1.02f}, 0.008f, 0.05f, 2.4f}, {{0.235f, 0.46f, -1.3f}, 0.008f, 0.05f, 2.4f}}, 8, Sw(kMatte));
  GroundPart(group, "Knalpot Base", shield, b);

  Node* f5 = wheelF->CreateChild("bike5");
  Node* r5 = wheelB->CreateChild("bike5");
  Wheels(f5, r5, "Wheel", "Wheel", "Cakram", "Cakram", WheelKit(0.13f, 0.2f, Spokes::Disc, false),
         WheelKit(0.17f, 0.2f, Spokes::Disc, false), DiscKit({-0.09f}, 0.14f, false), DiscKit({0.08f}, 0.1f, false), b);
  rig.spineOffset = vec3(0, 3, 3);
  PlaceRider(rig, group, {{0, 1.0f, -0.46f}, {0.15f, 0.48f, -0.02f}, head, {0.33f, 0.0f, 0.26f, kMatte, false}}, b);
}

}  // namespace

// --- the set ---------------------------------------------------------------------------------

std::shared_ptr<Mesh> DetailMesh(int model, size_t index, DetailLevel level) {
  if (model < 0 || model >= 5) return nullptr;
  const auto& list = FirstCache()[model].levels[static_cast<size_t>(level)];
  return index < list.size() ? list[index] : nullptr;
}

BikeModelSet BuildBikeModels(Node* lean, bool visuals) {
  BikeModelSet set;
  Node* moto = lean->CreateChild("Moto");
  // The Moto node's origin sits 0.244 below the drive sphere's centre (the body node), so the
  // axles ride one wheel radius above the road where the sphere touches it.
  moto->SetLocalPosition(vec3(0, -0.244f, 0));
  moto->SetLocalScale(vec3(kScale));
  set.moto = moto;
  set.wheelF = moto->CreateChild("WheelF");
  set.wheelF->SetLocalPosition(ToMoto(vec3(0, kAxleY, kFrontAxleZ)));
  set.rearAxle = moto->CreateChild("WheelB Axel");
  set.rearAxle->SetLocalPosition(vec3(0, 0.01597f, -0.17091f));
  set.wheelB = set.rearAxle->CreateChild("WheelB");

  using Builder = void (*)(ModelRig&, Node*, Node*, Node*, const Build&);
  const Builder builders[5] = {SportBike, NakedBike, Cruiser, TrailBike, Scooter};
  const char* groups[5] = {"RaceMoto1", "RaceMoto2", "RaecMoto3", "bike4", "bike5"};
  ModelMeshes* caches = FirstCache();
  for (int m = 0; m < 5; ++m) {
    ModelRig& rig = set.models[static_cast<size_t>(m)];
    rig.model = m + 1;
    rig.group = moto->CreateChild(groups[m]);
    Build b = MakeBuild(m + 1, visuals);
    size_t next = 0;
    b.cache = &caches[m];
    b.next = &next;
    b.parts = &set.parts;
    bool first = visuals && !caches[m].complete;
    {
      std::optional<MeshKit::Replay> replay;
      if (!first) replay.emplace();
      builders[m](rig, rig.group, set.wheelF, set.wheelB, b);
    }
    if (first) {
      // The coarser versions: the same builder again for each, into a scratch tree that is
      // thrown away (only its meshes are kept).
      for (DetailLevel level : {DetailLevel::Coarse, DetailLevel::Sketch}) {
        std::optional<MeshKit::Coarse> coarse;
        std::optional<MeshKit::Sketch> sketch;
        if (level == DetailLevel::Coarse) coarse.emplace();
        else sketch.emplace();
        Node* scratch = lean->GetWorld().CreateNode("BikeScratch");
        scratch->SetActive(false);
        Node* sf = scratch->CreateChild("WheelF");
        Node* sb = scratch->CreateChild("WheelB");
        ModelRig throwaway;
        throwaway.model = m + 1;
        Build pass = b;
        size_t passNext = 0;
        pass.next = &passNext;
        pass.pass = level;
        pass.parts = nullptr;
        builders[m](throwaway, scratch->CreateChild(groups[m]), sf, sb, pass);
        lean->GetWorld().DestroyImmediate(scratch);
      }
      caches[m].complete = true;
    }
    rig.refs->WheelF = set.wheelF;
    rig.refs->WheelB = set.wheelB;
  }
  return set;
}

}  // namespace km::content
