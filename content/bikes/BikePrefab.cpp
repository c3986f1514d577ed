// The bike prefabs and their tuning. Every number that shapes the ride is here, with the reason
// it has the value it has.
//
// Sections: layers · tuning · visible parts · assembly · the two prefabs
#include "content/bikes/BikePrefab.h"

#include <memory>

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeCrash.h"
#include "bikes/BikeReferences.h"
#include "bikes/BikeVariantRandomizer.h"
#include "bikes/BikerAnimation.h"
#include "bikes/EnemyBikeController.h"
#include "bikes/EnemyBikerAnimation.h"
#include "bikes/EnemyRiderRandomizer.h"
#include "bikes/RiderSkinRandomizer.h"
#include "bikes/SkidMarks.h"
#include "content/audio/EngineTemplates.h"
#include "content/bikes/BikeDetail.h"
#include "content/bikes/BikeModelBinding.h"
#include "content/bikes/BikeModels.h"
#include "content/bikes/Palette.h"
#include "content/bikes/PhysicsLayers.h"
#include "content/bikes/RiderFigure.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/Primitives.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/render/TrailRenderer.h"

namespace km::content {

// --- layers ---------------------------------------------------------------------------------------

void ConfigurePhysicsLayers() {
  for (int layer = 0; layer < Physics::kLayerCount; ++layer) {
    Physics::IgnoreLayerCollision(kBikeBodyLayer, layer, true);
    Physics::IgnoreLayerCollision(kSurfaceLayer, layer, true);
  }
}

// --- tuning ----------------------------------------------------------------------------------------

namespace {
// Every per-step number below (the drive blend, the 9 % / 2 % alignment, the spin limit) is
// reckoned at the engine's physics step of 0.02 s (50 steps a second), which the bikes keep:
// fast enough for a sphere at top speed to meet the road every 0.7 units, cheap enough for a
// dozen bikes on a phone.
//
// The figures each number gives are the ones the handling benchmark (bench/handling) prints
// beside their goals; it is the place to check a change.
//
// Top drive speed, units/s (144 km/h): the target of full throttle. The bike never quite gets
// there: its drag holds it at about 37 (132 km/h), where the sphere rolls at 74 rad/s, still
// under the 78 rad/s (90° a step) the solver turns a body.
constexpr float kMaxSpeed = 40.0f;
// Velocity mode blends accelaration / 10 = 40 % of the gap to the target a second, so the bike
// pulls hardest from a standstill and ever less toward the top: 0 → 100 km/h in about 3.3 s and
// the top speed reached over a long straight. A part throttle eases it back at the same rate.
constexpr float kAccelaration = 4.0f;
// The brake lever slows a rolling bike by this much a second, units/s² (0.9 g): 100 → 0 km/h in
// 3 s, a bend's worth of speed shed over a few dozen metres.
constexpr float kBrakeDeceleration = 9.0f;
// Held on once stopped, the lever backs the bike away at walking pace (18 km/h): enough to come
// off a wall, never a way round the track.
constexpr float kReverseSpeed = 5.0f;
// Torque = input × turn × 10 × turnCurve on a body whose yaw drag (kBodyAngularDrag) keeps 79 %
// of its turn rate each step: full steering settles at about 100°/s at walking pace, 77°/s at
// 30 km/h and 20°/s at 120 km/h (what a tyre's grip holds, about 1.2 g), reaches 90 % of that in
// a quarter of a second, and the bike stops turning within 4° once the steering is let go.
constexpr float kTurn = 12.3f;
// Lean at full steering, degrees: the lean of a bike pulling 1.1 g round a bend, which full
// steering asks from about 30 km/h up. Negative: a positive roll lifts the right side, and the
// bike must lean into a right-hand bend.
constexpr float kBodyTilt = -48.0f;
// Engine pitch from idle to top speed: a scooter-ish idle an octave below the top note.
constexpr float kMinPitch = 0.6f;
constexpr float kMaxPitch = 1.9f;
// Width of a skid line, world units: about a tyre's contact patch.
constexpr float kSkidWidth = 0.14f;
// Opponents: a touch slower than the player at the top (125 km/h), with the same drive, brake and
// steering; the difficulty may give them more of the bike's top speed
// (content/tracks/TrackOpponents.cpp).
constexpr float kOpponentMaxSpeed = 38.0f;
constexpr float kOpponentAccelaration = kAccelaration;

// Sideways speed / 100 → grip of the tyre, in g of sideways pull it holds (BikeMotion::Grip).
// 1.3 while the tyre tracks, a little over what full steering asks at speed, falling away once
// the bike slides (past 10 units/s sideways it squeals) so a pushed bike drifts instead of
// snapping back.
Curve FrictionCurve() { return Curve::Smooth({{0.0f, 1.3f}, {0.05f, 1.25f}, {0.15f, 1.0f}, {0.3f, 0.8f}}); }
// Speed / MaxSpeed → steering torque factor. Strongest at a crawl, to turn in a street; from
// about 25 km/h on it falls as 1 / speed, so full steering asks the same sideways pull (about
// 1.2 g) at any speed: a tight turn in town, a sweep at full speed.
Curve TurnCurve() {
  return Curve::Smooth({{0.0f, 1.1f}, {0.15f, 1.0f}, {0.208f, 0.75f}, {0.3f, 0.516f}, {0.4f, 0.387f}, {0.5f, 0.31f},
                        {0.6f, 0.258f}, {0.7f, 0.221f}, {0.833f, 0.186f}, {1.0f, 0.155f}});
}
// Forward speed / MaxSpeed → lean factor: the share of BodyTilt that full steering's pull asks,
// atan(pull / g), rising from upright at a standstill to all of it from about 30 km/h.
Curve LeanCurve() { return Curve::Smooth({{0.0f, 0.0f}, {0.05f, 0.44f}, {0.1f, 0.77f}, {0.15f, 0.98f}, {0.2f, 1.0f}, {1.0f, 1.0f}}); }

// The drive sphere carries the weight of bike and rider (kg); its drag is only air and rolling
// loss: it holds full throttle at 0.4 / (0.4 + 0.03) = 93 % of MaxSpeed, and a bike let roll keeps
// most of its speed for a long while.
constexpr float kSphereMass = 180.0f;
constexpr float kSphereDrag = 0.03f;
constexpr float kSphereAngularDrag = 0.05f;
// The sphere spins at speed / radius: 74 rad/s at top speed.
constexpr float kSphereMaxSpin = 80.0f;
// The body only turns: it rides on the sphere (positionLeader) and touches nothing, so its mass
// sets the yaw inertia only and its angular drag how quickly a turn starts and stops (a drag of
// 13 per second keeps 1 / (1 + 13 × 0.02) = 79 % of the turn rate each step: 90 % of a new turn
// rate in a fifth of a second, neither a snap nor a lag); gravity would add nothing.
constexpr float kBodyMass = 20.0f;
constexpr float kBodyAngularDrag = 13.0f;
const vec3 kBodySize{0.5f, 0.9f, 1.9f};

void ApplyTuning(ArcadeBikeController& c) {
  c.movementMode = ArcadeBikeController::MovementMode::Velocity;  // direct and predictable on a phone
  c.GroundCheck = ArcadeBikeController::groundCheck::rayCast;      // flat streets: one ray is enough
  c.drivableSurface = RoadMask();
  c.MaxSpeed = kMaxSpeed;
  c.accelaration = kAccelaration;
  c.turn = kTurn;
  c.frictionCurve = FrictionCurve();
  c.turnCurve = TurnCurve();
  c.leanCurve = LeanCurve();
  // Rubber on asphalt; the controller rewrites dynamicFriction from the curve every step (not
  // while the bike slides exactly not at all, so it starts at the curve's first value).
  c.frictionMaterial = std::make_shared<PhysicsMaterial>(PhysicsMaterial{c.frictionCurve.Evaluate(0), c.frictionCurve.Evaluate(0), 0.0f});
  c.BodyTilt = kBodyTilt;
  c.minPitch = kMinPitch;
  c.MaxPitch = kMaxPitch;
  c.skidWidth = kSkidWidth;
  c.brakeDeceleration = kBrakeDeceleration;
  c.reverseSpeed = kReverseSpeed;
}

// --- visible parts -------------------------------------------------------------------------------

// A soft round puff for the skid smoke (the particles would otherwise be plain squares).
std::shared_ptr<Texture> PuffTexture() {
  constexpr int kSize = 32;
  auto tex = std::make_shared<Texture>(kSize, kSize, false, "skid_puff");
  std::vector<vec4> pixels(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      vec2 d = (vec2(x, y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
      float edge = Clamp01(1.0f - glm::length(d));
      pixels[y * kSize + x] = vec4(1, 1, 1, edge * edge * (3 - 2 * edge));
    }
  tex->SetPixels(pixels);
  tex->Apply();
  return tex;
}

Node* SkidEmitter(Node* root, const std::string& name, float z, ArcadeBikeController* controller,
                  const std::shared_ptr<Texture>& puff) {
  Node* n = root->CreateChild(name);
  n->SetLocalPosition(vec3(0, -kDriveSphereRadius + 0.02f, z));
  n->SetLocalEuler(vec3(-25, 180, 0));  // smoke blows back and up
  auto* trail = n->Add<TrailRenderer>();
  trail->time = 3.0f;
  trail->minVertexDistance = 0.25f;
  trail->startColor = vec4(0.06f, 0.06f, 0.06f, 0.75f);
  trail->endColor = vec4(0.06f, 0.06f, 0.06f, 0.0f);
  trail->material = Material::WithShader("Particles/AlphaBlendedMobile", vec4(1));
  auto* smoke = n->Add<ParticleEmitter>();
  smoke->playOnStart = false;
  smoke->simulationSpace = SimulationSpace::World;
  smoke->startLifetime = FloatRange(0.5f, 0.9f);
  smoke->startSpeed = FloatRange(1.0f, 2.2f);
  smoke->startSize = FloatRange(0.4f, 0.9f);
  smoke->startColor = vec4(0.85f, 0.85f, 0.85f, 0.7f);
  smoke->rateOverTime = 30;
  smoke->maxParticles = 40;
  smoke->coneAngle = 30;
  smoke->coneRadius = 0.1f;
  smoke->material = Material::WithShader("Particles/AlphaBlended", vec4(1));
  if (smoke->material) smoke->material->mainTexture = puff;
  auto* skid = n->Add<SkidMarks>();
  skid->bikeController = controller;
  return n;
}

AudioSource* Sound(Node* root, const std::string& name, bool muted, float volume, float spatial) {
  auto* s = root->CreateChild(name)->Add<AudioSource>();
  s->clip = GameSound("Sounds/" + name);
  s->loop = true;
  s->playOnStart = true;
  s->mute = muted;
  s->volume = volume;
  s->spatialBlend = spatial;
  return s;
}

constexpr float kDiscDrawDistance = 25.0f;  // world units from the camera

// The bike's parts drawn merged and by distance (BikeDetail.h); the dresser must exist already.
void AddDetail(Node* root, Node* lean, const BikeModelSet& models) {
  AddBikeDetail(root, lean, models);
  // A brake disc sits behind the spokes: past a few lengths of the bike it is a grey smudge of
  // a few pixels, and as many triangles as the wheel.
  for (const DetailPart& p : models.parts)
    if (p.renderer->GetNode().Name().find("Cakram") != std::string::npos) p.renderer->drawDistance = kDiscDrawDistance;
}

// A rider figure on the bike, posed by the rider animation of its kind and painted by the skin
// chooser (the player's rider gets skin 0 from the race; opponents a random one).
Node* AddRider(Node* root, const std::string& name, RiderStyle style, bool visuals, bool opponent) {
  RiderFigure f = BuildRiderFigure(root, name, style, visuals, kDriveSphereRadius);
  // The field's riders are drawn by their size on screen; the player's always in full.
  if (opponent) SetRiderDetailPolicy(f.node, RiderDetailPolicy::BySize);
  if (opponent) f.node->Add<EnemyBikerAnimation>();
  else f.node->Add<BikerAnimation>();
  auto* skins = f.node->Add<RiderSkinRandomizer>();
  skins->skinTextures = RiderSkins(style == RiderStyle::Street ? 1 : 0);
  return f.node;
}

// --- assembly ------------------------------------------------------------------------------------

struct Assembly {
  Node* root = nullptr;
  ArcadeBikeController* controller = nullptr;
};

Assembly Assemble(World& world, const BikeSpawn& spawn, const std::string& defaultName,
                  bool opponent) {
  ConfigurePhysicsLayers();
  Assembly a;
  // Built switched off, so every behaviour wakes with its references already set.
  Node* root = world.CreateNode(spawn.name.empty() ? defaultName : spawn.name);
  root->SetActive(false);
  root->SetPose(spawn.position, Euler(0, spawn.yawDegrees, 0));
  root->SetLayer(kBikeBodyLayer);
  a.root = root;

  auto* body = root->Add<RigidBody>();
  body->mass = kBodyMass;
  body->useGravity = false;
  body->angularDrag = kBodyAngularDrag;
  body->interpolate = true;  // 50 steps under 60 frames a second would judder on screen
  root->Add<BoxCollider>()->size = kBodySize;
  auto* walls = root->Add<BikeCrash>();
  walls->walls = LayerMask::Of(kObstacleLayer);
  auto* c = root->Add<ArcadeBikeController>();
  a.controller = c;
  c->crash = walls;
  ApplyTuning(*c);
  auto* refs = root->Add<BikeReferences>();

  Node* sphereNode = root->CreateChild("DriveSphere");
  sphereNode->SetLayer(kBikeLayer);
  auto* sphere = sphereNode->Add<RigidBody>();
  sphere->mass = kSphereMass;
  sphere->drag = kSphereDrag;
  sphere->angularDrag = kSphereAngularDrag;
  sphere->maxAngularVelocity = kSphereMaxSpin;
  sphere->interpolate = true;
  auto* wheel = sphereNode->Add<SphereCollider>();
  wheel->radius = kDriveSphereRadius;
  wheel->material = c->frictionMaterial;
  body->positionLeader = sphere;
  c->rb = sphere;
  c->bikeBody = body;

  bool v = spawn.visuals;
  Node* lean = root->CreateChild("Body");
  BikeModelSet models = BuildBikeModels(lean, v);
  const ModelRig& first = models.models[0];
  Node* handle = first.steer;
  Node* front = models.wheelF;
  Node* rear = models.wheelB;

  auto* dresser = root->Add<BikeVariantRandomizer>();
  dresser->bike1Textures = LiveryTextures(1);
  dresser->bike2Textures = LiveryTextures(2);
  dresser->bike3Textures = LiveryTextures(3);
  dresser->bike4Textures = LiveryTextures(4);
  dresser->bike5Textures = LiveryTextures(5);
  // Opponents dress themselves at random; the player's bike is dressed by whoever owns the scene
  // (the race from the garage's choice), and shows model 1 until then.
  dresser->autoApplyOnStart = opponent;
  AddDetail(root, lean, models);
  auto* binding = root->Add<BikeModelBinding>();
  for (size_t i = 0; i < models.models.size(); ++i) {
    const ModelRig& m = models.models[i];
    binding->models[i] = {m.keyPart, m.steer, m.refs, m.spineOffset};
  }
  if (!opponent) dresser->ApplyConfig(1, 1, 1, 1, 1, 1, 1);

  // The rider figures hang off the bike's root, where the rider choosers look for them.
  AddRider(root, "rider", RiderStyle::Racer, v, opponent);
  if (opponent) {
    AddRider(root, "rider_new", RiderStyle::Street, v, true);
    root->Add<EnemyRiderRandomizer>();
  }
  binding->Rebind();

  auto puff = v ? PuffTexture() : nullptr;
  Node* skidF = SkidEmitter(root, "SkidmarkF", 0.68f, c, puff);
  Node* skidB = SkidEmitter(root, "SkidmarkB", -0.68f, c, puff);
  // The player's engine is heard through the synthesiser (AddPlayerEngineSound); its plain loop
  // stays silent so two engines never sound at different pitches. Opponents keep the loop.
  c->engineSound = Sound(root, "EngineSound", false, opponent ? 0.5f : 0.0f, opponent ? 1.0f : 0.0f);
  c->SkidSound = Sound(root, "SkidSound", true, 0.7f, opponent ? 1.0f : 0.0f);

  c->BodyMesh = lean;
  c->Handle = handle;
  c->Wheels = {front, rear};
  refs->SkidmarkF = skidF;
  refs->SkidmarkB = skidB;
  // The skids start at the tyres' contact points, which every model shares.
  for (const ModelRig& m : models.models) {
    m.refs->SkidmarkF = skidF;
    m.refs->SkidmarkB = skidB;
  }
  refs->WheelF = front;
  refs->WheelB = rear;
  refs->Body = lean;
  refs->HandlePivot = first.refs->HandlePivot;
  refs->Animation_Points = first.refs->Animation_Points;
  return a;
}
}  // namespace

// --- the two prefabs ------------------------------------------------------------------------------

Node* BuildPlayerBike(World& world, const BikeSpawn& spawn) {
  Assembly a = Assemble(world, spawn, "PlayerBike", false);
  AddPlayerEngineSound(a.root);
  if (spawn.beforeWake) spawn.beforeWake(a.root);
  a.root->SetActive(true);
  return a.root;
}

Node* BuildOpponentBike(World& world, const BikeSpawn& spawn) {
  Assembly a = Assemble(world, spawn, "OpponentBike", true);
  // The donor keeps the tuning and must never ride the bodies itself.
  a.controller->SetEnabled(false);
  auto* enemy = a.root->Add<EnemyBikeController>();
  enemy->copyTuningFrom = a.controller;
  enemy->crash = a.controller->crash;
  enemy->MaxSpeed = kOpponentMaxSpeed;
  enemy->accelaration = kOpponentAccelaration;
  if (spawn.beforeWake) spawn.beforeWake(a.root);
  a.root->SetActive(true);
  return a.root;
}

Node* BuildDisplayBike(World& world, const vec3& position, float yawDegrees, const std::string& name, bool withRider) {
  Node* root = world.CreateNode(name);
  root->SetActive(false);
  root->SetPose(position + vec3(0, kDriveSphereRadius, 0), Euler(0, yawDegrees, 0));
  Node* lean = root->CreateChild("Body");
  BikeModelSet models = BuildBikeModels(lean, true);
  auto* dresser = root->Add<BikeVariantRandomizer>();
  dresser->bike1Textures = LiveryTextures(1);
  dresser->bike2Textures = LiveryTextures(2);
  dresser->bike3Textures = LiveryTextures(3);
  dresser->bike4Textures = LiveryTextures(4);
  dresser->bike5Textures = LiveryTextures(5);
  dresser->autoApplyOnStart = false;
  AddDetail(root, lean, models);
  auto* refs = root->Add<BikeReferences>();
  refs->WheelF = models.wheelF;
  refs->WheelB = models.wheelB;
  refs->Body = lean;
  auto* binding = root->Add<BikeModelBinding>();
  for (size_t i = 0; i < models.models.size(); ++i) {
    const ModelRig& m = models.models[i];
    binding->models[i] = {m.keyPart, m.steer, m.refs, m.spineOffset};
  }
  dresser->ApplyConfig(1, 1, 1, 1, 1, 1, 1);
  if (withRider) AddRider(root, "rider", RiderStyle::Racer, true, false);
  binding->Rebind();
  root->SetActive(true);
  return root;
}

Node* BuildPlayerBike(World& world, const vec3& position, float yawDegrees) {
  BikeSpawn spawn;
  spawn.position = position;
  spawn.yawDegrees = yawDegrees;
  return BuildPlayerBike(world, spawn);
}

Node* BuildOpponentBike(World& world, const vec3& position, float yawDegrees) {
  BikeSpawn spawn;
  spawn.position = position;
  spawn.yawDegrees = yawDegrees;
  return BuildOpponentBike(world, spawn);
}

}  // namespace km::content
