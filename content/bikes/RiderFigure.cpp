// The rider figures. Sections: skeleton · weights · the body, piece by piece · the idle motion.
#include "content/bikes/RiderFigure.h"

#include <array>
#include <glm/gtc/matrix_transform.hpp>

#include "content/bikes/BikeDetail.h"
#include "content/bikes/BikeModels.h"
#include "content/bikes/MeshKit.h"
#include "content/bikes/Palette.h"
#include "platform/anim/Animator.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace km::content {

namespace {

// --- skeleton --------------------------------------------------------------------------------

enum Bone {
  kHips, kSpine, kChest, kNeck, kHead,
  kShoulderL, kUpperArmL, kLowerArmL, kHandL,
  kShoulderR, kUpperArmR, kLowerArmR, kHandR,
  kThighL, kShinL, kFootL, kThighR, kShinR, kFootR,
  kBoneCount
};

const char* kBoneNames[kBoneCount] = {"Hips", "Spine", "Chest", "Neck", "Head",
                                      "Shoulder.L", "UpperArm.L", "LowerArm.L", "Hand.L",
                                      "Shoulder.R", "UpperArm.R", "LowerArm.R", "Hand.R",
                                      "Thigh.L", "Shin.L", "Foot.L", "Thigh.R", "Shin.R", "Foot.R"};
// Parents; the neck must be the chest's first child (the animator aims the chest by it).
const int kParent[kBoneCount] = {-1, kHips, kSpine, kChest, kNeck,
                                 kChest, kShoulderL, kUpperArmL, kLowerArmL,
                                 kChest, kShoulderR, kUpperArmR, kLowerArmR,
                                 kHips, kThighL, kShinL, kHips, kThighR, kShinR};

using R = RiderBuild;

// Joint positions of the seated bind pose, in the figure's space.
std::array<vec3, kBoneCount> BindJoints() {
  std::array<vec3, kBoneCount> j{};
  const vec3 hips(0, 0.95f, -0.2f);
  const vec3 up = glm::normalize(vec3(0, 0.866f, 0.5f));  // the torso leans 30° forward
  j[kHips] = hips;
  j[kSpine] = hips + up * 0.1f;
  j[kChest] = hips + up * 0.28f;
  j[kNeck] = hips + up * 0.52f;
  j[kHead] = j[kNeck] + vec3(0, 0.08f, 0.03f);
  for (int side = 0; side < 2; ++side) {
    float s = side == 0 ? -1.0f : 1.0f;
    int o = side == 0 ? 0 : 4;
    j[kShoulderL + o] = j[kChest] + up * 0.17f + vec3(s * 0.06f, 0, 0);
    j[kUpperArmL + o] = hips + up * 0.47f + vec3(s * R::kShoulderHalfWidth, 0, 0);
    j[kLowerArmL + o] = j[kUpperArmL + o] + glm::normalize(vec3(s * 0.12f, -0.55f, 0.8f)) * R::kUpperArm;
    j[kHandL + o] = j[kLowerArmL + o] + glm::normalize(vec3(s * 0.02f, -0.2f, 1.0f)) * R::kForearm;
    int l = side == 0 ? 0 : 3;
    j[kThighL + l] = hips + vec3(s * R::kHipHalfWidth, -0.06f, 0.02f);
    j[kShinL + l] = j[kThighL + l] + glm::normalize(vec3(s * 0.15f, -0.3f, 1.0f)) * R::kThigh;
    j[kFootL + l] = j[kShinL + l] + glm::normalize(vec3(0, -1.0f, -0.3f)) * R::kShin;
  }
  return j;
}

// --- weights ---------------------------------------------------------------------------------

// Each piece belongs to one bone, blending half-and-half into its parent at its start and into
// its child at its end: joints bend smoothly instead of cracking open.
void Segment(MeshKit& k, const vec3& a, const vec3& b, int self, int parent, int child) {
  k.weigh = [=](const vec3& p, vec4& bones, vec4& w) {
    vec3 d = b - a;
    float t = glm::dot(p - a, d) / std::max(glm::dot(d, d), 1e-6f);
    // Two bones a vertex at most: its own and the neighbour at the nearer end.
    bool start = t < 0.5f;
    int other = start ? parent : child;
    float share = other < 0 ? 0.0f : 0.5f * (start ? Clamp01(1.0f - t / 0.22f) : Clamp01((t - 0.78f) / 0.22f));
    bones = vec4(float(self), float(std::max(other, 0)), 0, 0);
    w = vec4(1.0f - share, share, 0, 0);
  };
}
void Rigid(MeshKit& k, int bone) {
  k.weigh = [=](const vec3&, vec4& bones, vec4& w) {
    bones = vec4(float(bone), 0, 0, 0);
    w = vec4(1, 0, 0, 0);
  };
}

// --- the body ----------------------------------------------------------------------------------

vec2 Sw(int s) { return SwatchUv(s); }

// Riders further from the camera are drawn from coarser meshes of the same shape on the same
// skeleton: a dozen skinned figures must stay cheap on a phone's GPU and on the software renderer.
// The far one keeps only what makes the outline (no stripes, sliders, soles, straps), in few
// segments: a few hundred triangles that still hold the bars and lean, as they follow the bones.
enum class Level { Fine, Coarse, Far };
Level gLevel = Level::Fine;
int Seg(int fine) {
  switch (gLevel) {
    case Level::Coarse: return std::max(4, (fine * 11) / 20);
    case Level::Far: return std::max(4, fine / 3 + 1);
    default: return fine;
  }
}
// Far, a limb's ends are left open: each sits inside a joint, the hips or the boot.
bool Detailed() { return gLevel != Level::Far; }
// A sphere's rings: the far figure's are three (a band between two caps).
int Rings(int fine) { return gLevel == Level::Far ? 3 : Seg(fine); }
// A rounded block, or a plain box where the rounding would be a pixel.
void Block(MeshKit& k, const vec3& centre, const vec3& size, int swatch, const quat& rotation = quat(1, 0, 0, 0)) {
  if (Detailed()) k.RoundBox(centre, size, SwatchUv(swatch), 3.0f, rotation);
  else k.Box(centre, size, SwatchUv(swatch), rotation);
}

// A loft of sections along the direction a → b (sections across it), in the kit's space.
void LoftAlong(MeshKit& k, const vec3& a, const vec3& b, const std::vector<Section>& across, int swatch) {
  vec3 dir = b - a;
  float len = glm::length(dir);
  mat4 saved = k.transform;
  k.transform = glm::translate(mat4(1), a) * glm::mat4_cast(glm::rotation(kForward, dir / len));
  std::vector<Section> s = across;
  for (Section& sec : s) sec.centre.z *= len;  // z given as a share of the length
  k.Loft(s, Seg(12), Sw(swatch));
  k.transform = saved;
}

void Torso(MeshKit& k, const std::array<vec3, kBoneCount>& j, RiderStyle style) {
  bool street = style == RiderStyle::Street;
  float bulk = street ? 1.08f : 1.0f;
  Rigid(k, kHips);
  k.Sphere(j[kHips] + vec3(0, -0.01f, -0.03f), vec3(0.18f, 0.13f, 0.15f) * bulk, Sw(street ? kPants : kSuit), Seg(10), Rings(6));
  Segment(k, j[kHips], j[kChest], kSpine, kHips, kChest);
  LoftAlong(k, j[kHips], j[kChest],
            {{{0, 0, 0.0f}, 0.17f * bulk, 0.13f * bulk, 2.3f}, {{0, 0, 0.55f}, 0.165f * bulk, 0.125f * bulk, 2.3f},
             {{0, 0, 1.1f}, 0.175f * bulk, 0.13f * bulk, 2.3f}},
            kSuit);
  Segment(k, j[kChest], j[kNeck], kChest, kSpine, kNeck);
  LoftAlong(k, j[kChest] - (j[kNeck] - j[kChest]) * 0.15f, j[kNeck],
            {{{0, 0, 0.0f}, 0.185f * bulk, 0.135f * bulk, 2.4f}, {{0, 0, 0.5f}, 0.22f * bulk, 0.145f * bulk, 2.6f},
             {{0, 0, 0.92f}, 0.19f * bulk, 0.12f * bulk, 2.6f}, {{0, 0, 1.02f}, 0.08f, 0.06f, 2.2f}},
            kSuit);
  Rigid(k, kChest);
  vec3 up = SafeNormalize(j[kNeck] - j[kChest], kUp);
  vec3 back = glm::normalize(glm::cross(up, kRight));  // points backwards and up from the chest
  if (!street) {
    // Chest panel in the second colour, an aero hump behind the helmet.
    LoftAlong(k, j[kChest] + up * 0.02f, j[kNeck] - up * 0.04f,
              {{{0, 0.02f, 0.0f}, 0.12f, 0.13f, 2.4f}, {{0, 0.02f, 1.0f}, 0.12f, 0.12f, 2.4f}}, kSuitSecond);
    k.Sphere(j[kNeck] + back * 0.09f - up * 0.04f, vec3(0.08f, 0.11f, 0.06f), Sw(kSuitSecond), Seg(10), Rings(6));
  } else {
    // A backpack and the jacket's hem.
    Block(k, j[kChest] + up * 0.1f + back * 0.17f, vec3(0.26f, 0.3f, 0.11f), kSuitSecond, glm::rotation(kUp, up));
    if (Detailed()) k.Tube({j[kChest] + up * 0.08f + back * 0.12f + vec3(0.1f, 0, 0), j[kUpperArmR] + back * 0.02f}, 0.015f, 6,
           Sw(kSuitAccent));
    if (Detailed()) k.Tube({j[kChest] + up * 0.08f + back * 0.12f - vec3(0.1f, 0, 0), j[kUpperArmL] + back * 0.02f}, 0.015f, 6,
           Sw(kSuitAccent));
    Rigid(k, kHips);
    k.Sphere(j[kHips] + vec3(0, 0.07f, -0.01f), vec3(0.18f, 0.05f, 0.15f), Sw(kSuit), Seg(10), Rings(6));
  }
  Segment(k, j[kNeck], j[kHead], kNeck, kChest, kHead);
  k.Tube({j[kNeck] - up * 0.02f, j[kHead] + vec3(0, 0.02f, 0)}, 0.055f, Seg(8), Sw(street ? kSkin : kSuit), Detailed());
}

void Helmet(MeshKit& k, const std::array<vec3, kBoneCount>& j, RiderStyle style) {
  Rigid(k, kHead);
  vec3 c = j[kHead] + vec3(0, 0.1f, 0.01f);
  if (style == RiderStyle::Racer) {
    k.Sphere(c, vec3(0.13f, 0.135f, 0.15f), Sw(kHelmet), Seg(14), Rings(9));
    k.Sphere(c + vec3(0, 0.005f, 0.07f), vec3(0.118f, 0.062f, 0.092f), Sw(kVisor), Seg(12), Rings(6));
    k.Sphere(c + vec3(0, -0.07f, 0.055f), vec3(0.105f, 0.06f, 0.095f), Sw(kHelmet), Seg(10), Rings(6));  // chin bar
    if (Detailed()) k.Tube({c + vec3(0, 0.05f, 0.14f), c + vec3(0, 0.14f, 0.03f), c + vec3(0, 0.11f, -0.11f), c + vec3(0, 0.01f, -0.16f)},
           0.024f, Seg(8), Sw(kHelmetStripe));
    if (Detailed()) k.Sphere(c + vec3(0, 0.07f, -0.15f), vec3(0.05f, 0.025f, 0.03f), Sw(kHelmetStripe), Seg(10), Rings(6));  // spoiler
  } else {
    k.Sphere(c + vec3(0, 0.02f, -0.01f), vec3(0.13f, 0.12f, 0.145f), Sw(kHelmet), Seg(14), Rings(8));
    k.Sphere(c + vec3(0, -0.04f, 0.05f), vec3(0.085f, 0.1f, 0.09f), Sw(kSkin), Seg(10), Rings(6));  // the face
    k.Sphere(c + vec3(0, 0.0f, 0.12f), vec3(0.1f, 0.03f, 0.03f), Sw(kVisor), Seg(10), Rings(6));     // goggles
    if (Detailed()) k.Tube({c + vec3(-0.125f, 0.0f, 0.0f), c + vec3(0, 0.0f, -0.15f), c + vec3(0.125f, 0.0f, 0.0f)}, 0.012f, 6,
           Sw(kHelmetStripe), false);
  }
}

void Arm(MeshKit& k, const std::array<vec3, kBoneCount>& j, int o, RiderStyle style) {
  bool street = style == RiderStyle::Street;
  float bulk = street ? 1.12f : 1.0f;
  int shoulder = kShoulderL + o, upper = kUpperArmL + o, lower = kLowerArmL + o, hand = kHandL + o;
  Segment(k, j[upper], j[lower], upper, shoulder, lower);
  k.Sphere(j[upper], vec3(0.075f) * bulk, Sw(street ? kSuit : kSuitSecond), Seg(10), Rings(6));
  k.TaperedTube({j[upper], j[lower]}, {0.066f * bulk, 0.055f * bulk}, Seg(8), Sw(kSuit), Detailed());
  Segment(k, j[lower], j[hand], lower, upper, hand);
  k.Sphere(j[lower], vec3(0.057f) * bulk, Sw(street ? kSuit : kSuitAccent), Seg(10), Rings(6));
  k.TaperedTube({j[lower], j[hand] - (j[hand] - j[lower]) * 0.12f}, {0.054f * bulk, 0.045f}, Seg(8), Sw(kSuit), Detailed());
  Rigid(k, hand);
  vec3 along = SafeNormalize(j[hand] - j[lower], kForward);
  if (Detailed()) k.Tube({j[hand] - along * 0.07f, j[hand] - along * 0.03f}, 0.043f, Seg(8), Sw(kGlove));  // the cuff
  Block(k, j[hand] + along * 0.01f, vec3(0.06f, 0.075f, 0.1f), kGlove, glm::rotation(kForward, along));
}

void Leg(MeshKit& k, const std::array<vec3, kBoneCount>& j, int o, RiderStyle style) {
  bool street = style == RiderStyle::Street;
  int thigh = kThighL + o, shin = kShinL + o, foot = kFootL + o;
  float side = o == 0 ? -1.0f : 1.0f;
  Segment(k, j[thigh], j[shin], thigh, kHips, shin);
  k.TaperedTube({j[thigh] - (j[shin] - j[thigh]) * 0.05f, j[shin]}, {0.1f, 0.07f}, Seg(8), Sw(street ? kPants : kSuit), Detailed());
  Segment(k, j[shin], j[foot], shin, thigh, foot);
  k.Sphere(j[shin], vec3(0.07f), Sw(street ? kPants : kSuit), Seg(10), Rings(6));
  if (!street && Detailed())  // the knee slider, on the outside of the knee
    k.RoundBox(j[shin] + vec3(side * 0.055f, 0.0f, 0.01f), vec3(0.03f, 0.08f, 0.09f), Sw(kKnee), 3.0f);
  k.TaperedTube({j[shin], j[foot]}, {0.064f, 0.05f}, Seg(8), Sw(street ? kPants : kSuit), Detailed());
  if (!street) k.TaperedTube({glm::mix(j[shin], j[foot], 0.45f), j[foot]}, {0.062f, 0.056f}, Seg(8), Sw(kBoot), Detailed());
  Rigid(k, foot);
  vec3 toe = j[foot] + vec3(0, -0.05f, 0.2f);
  vec3 heel = j[foot] + vec3(0, -0.06f, -0.06f);
  vec3 dir = SafeNormalize(toe - heel, kForward);
  mat4 saved = k.transform;
  k.transform = glm::translate(mat4(1), heel) * glm::mat4_cast(glm::rotation(kForward, dir));
  float len = glm::distance(toe, heel);
  k.Loft({{{0, 0.03f, 0}, 0.045f, 0.05f, 2.6f}, {{0, 0.03f, len * 0.5f}, 0.05f, 0.05f, 2.6f},
          {{0, 0.01f, len}, 0.04f, 0.03f, 2.4f}},
         Seg(14), Sw(kBoot));
  if (Detailed()) k.Loft({{{0, -0.02f, -0.005f}, 0.048f, 0.012f, 3.0f}, {{0, -0.02f, len + 0.005f}, 0.044f, 0.012f, 3.0f}}, Seg(8), Sw(kSole));
  k.transform = saved;
}

// --- the idle motion -----------------------------------------------------------------------------

// Four seconds of life: the chest breathes, the head glances left and right.
AnimationClip IdleClip() {
  AnimationClip c;
  c.length = 4.0f;
  c.tracks.push_back({kChest, {{0.0f, Euler(0, 0, 0)}, {1.0f, Euler(-2, 0, 0)}, {2.0f, Euler(0, 0, 0)}, {3.0f, Euler(-2, 0, 0)}}});
  c.tracks.push_back({kHead, {{0.0f, Euler(0, -5, 0)}, {1.6f, Euler(2, 6, 0)}, {2.6f, Euler(0, 4, 0)}, {3.4f, Euler(1, -3, 0)}}});
  return c;
}

// Picks the figure by how tall the rider stands on the nearest camera's view, once a frame: the
// same rider is as big on screen at 9 units through a narrow lens as at 6 through a wide one.
// Each boundary has a margin, so a rider at a boundary's distance does not flicker between two
// figures. The shadow is cast from a box per bone, and only by riders drawn full or coarse: a
// far rider's shadow would be a few texels of the shadow map, and skinning it again for that
// pass costs as much as drawing it.
class RiderDetail : public Behaviour {
 public:
  std::shared_ptr<Mesh> meshes[3];  // fine, coarse, far
  Ref<SkinnedMeshRenderer> renderer;
  RiderDetailPolicy policy = RiderDetailPolicy::Full;

  // Shares of the view's height the figure spans at the two boundaries.
  static constexpr float kFineAbove = 0.2f;
  static constexpr float kFarBelow = 0.16f;
  static constexpr float kMargin = 1.08f;
  static constexpr float kFigureHeight = 1.4f;  // pegs to the top of the helmet, world units

  void LateTick() override {
    SkinnedMeshRenderer* r = renderer.Get();
    if (!r || !GetWorld().FrameDrawn()) return;
    int level = 0;
    float d60 = policy == RiderDetailPolicy::BySize ? ViewDistance60(GetNode().Position()) : 0.0f;
    if (d60 > 0 && d60 < 1e29f) {
      // The share of the nearest view's height the figure spans.
      float share = kFigureHeight / (2.0f * std::max(d60, 0.01f) * std::tan(30.0f * kDeg2Rad));
      // Each boundary leans towards the figure drawn now; a rider seen for the first time
      // takes its level without the margin.
      float m = level_ < 0 ? 1.0f : kMargin;
      float fine = level_ == 0 ? kFineAbove / m : kFineAbove * m;
      float far = level_ == 2 ? kFarBelow * m : kFarBelow / m;
      level = share >= fine ? 0 : share >= far ? 1 : 2;
    }
    level_ = level;
    r->mesh = meshes[level] ? meshes[level] : meshes[0];
    r->castShadows = level < 2;
    // Sampling the shadow map is most of what a far rider's few pixels cost the software renderer.
    r->receiveShadows = level < 2;
  }
  int Level() const { return std::max(level_, 0); }

 private:
  int level_ = -1;
};

std::shared_ptr<Mesh> FigureMesh(const std::array<vec3, kBoneCount>& joints, RiderStyle style, Level level) {
  gLevel = level;
  MeshKit k;
  Torso(k, joints, style);
  Helmet(k, joints, style);
  for (int o : {0, 4}) Arm(k, joints, o, style);
  for (int o : {0, 3}) Leg(k, joints, o, style);
  gLevel = Level::Fine;
  const char* suffix = level == Level::Far ? " far" : level == Level::Coarse ? " coarse" : "";
  return k.Build(std::string(style == RiderStyle::Street ? "rider_new" : "rider") + suffix);
}

// What the shadow map gets: a box along each bone, every vertex on that one bone. At a shadow
// texel's size it throws the figure's shadow for a tenth of the vertices to skin.
std::shared_ptr<Mesh> ShadowProxy(const std::array<vec3, kBoneCount>& j) {
  MeshKit k;
  auto limb = [&](int bone, const vec3& a, const vec3& b, float width, float depth) {
    Rigid(k, bone);
    vec3 d = b - a;
    float len = glm::length(d);
    if (len < 1e-4f) return;
    vec3 up = std::abs(d.y) > 0.9f * len ? kForward : kUp;
    k.Box((a + b) * 0.5f, vec3(width, depth, len), Sw(kSuit), LookRotation(d / len, up));
  };
  limb(kSpine, j[kHips] - (j[kChest] - j[kHips]) * 0.3f, j[kChest], 0.34f, 0.24f);
  limb(kChest, j[kChest], j[kNeck], 0.38f, 0.24f);
  limb(kHead, j[kHead] - vec3(0, 0.08f, 0), j[kHead] + vec3(0, 0.24f, 0), 0.28f, 0.3f);
  for (int o : {0, 4}) {
    limb(kUpperArmL + o, j[kUpperArmL + o], j[kLowerArmL + o], 0.11f, 0.11f);
    limb(kLowerArmL + o, j[kLowerArmL + o], j[kHandL + o], 0.09f, 0.09f);
  }
  for (int o : {0, 3}) {
    limb(kThighL + o, j[kThighL + o], j[kShinL + o], 0.16f, 0.16f);
    limb(kShinL + o, j[kShinL + o], j[kFootL + o], 0.12f, 0.12f);
    limb(kFootL + o, j[kFootL + o], j[kFootL + o] + vec3(0, -0.05f, 0.22f), 0.1f, 0.08f);
  }
  return k.Build("rider shadow");
}

}  // namespace

RiderFigure BuildRiderFigure(Node* parent, const std::string& name, RiderStyle style, bool visuals, float below) {
  RiderFigure f;
  Node* node = parent->CreateChild(name);
  node->SetLocalPosition(vec3(0, -below, 0));
  f.node = node;
  auto joints = BindJoints();
  Node* armature = node->CreateChild("Armature");
  std::array<Node*, kBoneCount> bones{};
  for (int b = 0; b < kBoneCount; ++b) {
    Node* p = kParent[b] < 0 ? armature : bones[static_cast<size_t>(kParent[b])];
    bones[static_cast<size_t>(b)] = p->CreateChild(kBoneNames[b]);
    vec3 from = kParent[b] < 0 ? vec3(0) : joints[static_cast<size_t>(kParent[b])];
    bones[static_cast<size_t>(b)]->SetLocalPosition(joints[static_cast<size_t>(b)] - from);
  }

  auto* animator = node->Add<Animator>();
  f.animator = animator;
  for (Node* b : bones) animator->bones.emplace_back(b);
  animator->rig.hips = bones[kHips];
  animator->rig.spine = bones[kSpine];
  animator->rig.chest = bones[kChest];
  auto limb = [&](IkGoal g, int upper, int lower, int end, const vec3& bend) {
    animator->rig.limbs[static_cast<size_t>(g)] = {bones[static_cast<size_t>(upper)], bones[static_cast<size_t>(lower)],
                                                    bones[static_cast<size_t>(end)], bend};
  };
  // Elbows tuck down and out, knees point forward and a little out, as a rider's do.
  limb(IkGoal::LeftHand, kUpperArmL, kLowerArmL, kHandL, vec3(-0.25f, -0.9f, -0.1f));
  limb(IkGoal::RightHand, kUpperArmR, kLowerArmR, kHandR, vec3(0.25f, -0.9f, -0.1f));
  limb(IkGoal::LeftFoot, kThighL, kShinL, kFootL, vec3(-0.1f, 0.2f, 0.5f));
  limb(IkGoal::RightFoot, kThighR, kShinR, kFootR, vec3(0.1f, 0.2f, 0.5f));
  animator->clip = IdleClip();

  if (visuals) {
    // Each figure's mesh and material are made once and shared by every rider.
    static std::shared_ptr<Mesh> figures[2][3], shadow;
    static std::shared_ptr<Material> materials[2];
    int s = style == RiderStyle::Street ? 1 : 0;
    if (!figures[s][0]) {
      figures[s][0] = FigureMesh(joints, style, Level::Fine);
      figures[s][1] = FigureMesh(joints, style, Level::Coarse);
      figures[s][2] = FigureMesh(joints, style, Level::Far);
      materials[s] = Material::WithShader("Skinned/Lit");
      materials[s]->mainTexture = RiderSkins(s)[0];
    }
    if (!shadow) shadow = ShadowProxy(joints);
    auto* r = node->Add<SkinnedMeshRenderer>();
    r->mesh = figures[s][0];
    r->SetSharedMaterial(materials[s]);
    auto* detail = node->Add<RiderDetail>();
    for (int l = 0; l < 3; ++l) detail->meshes[l] = figures[s][l];
    detail->renderer = r;
    r->shadowMesh = shadow;
    for (Node* b : bones) r->bones.emplace_back(b);
    r->CaptureBindPoses();
    animator->renderers.emplace_back(r);
    f.renderer = r;
  }
  animator->CaptureBindPose();
  return f;
}

}  // namespace km::content

namespace km::content {

void SetRiderDetailPolicy(Node* figure, RiderDetailPolicy policy) {
  if (!figure) return;
  if (auto* d = figure->Get<RiderDetail>()) d->policy = policy;
}

int RiderDetailLevel(const Node* figure) {
  const auto* d = figure ? figure->Get<RiderDetail>() : nullptr;
  return d ? d->Level() : 0;
}

}  // namespace km::content
