// The proving ground: scenery, course, bikes, drivers, camera and light.
#include "content/proving/ProvingScene.h"

#include <cmath>

#include "bikes/ArcadeBikeController.h"
#include "bikes/EnemyBikeController.h"
#include "bikes/MobileInput.h"
#include "content/bikes/BikePrefab.h"
#include "content/bikes/PhysicsLayers.h"
#include "content/proving/ProvingDrivers.h"
#include "platform/core/App.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/Environment.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Primitives.h"
#include "platform/render/Renderer.h"

namespace km::content {

namespace {

// The course, clockwise seen from above: north along x = 0, a 90° right bend onto the east
// straight (with the ramp), a hairpin at its far end, back west past the wall, and a long
// left-hand sweep home.
const std::vector<vec3> kCourse = {
    {0, 0, 0},     {0, 0, 110},   {12, 0, 138},  {40, 0, 150},  {150, 0, 150}, {250, 0, 150},
    {272, 0, 162}, {276, 0, 180}, {264, 0, 196}, {240, 0, 200}, {60, 0, 200},  {-40, 0, 200},
    {-70, 0, 175}, {-75, 0, 60},  {-60, 0, 10},  {-30, 0, -12},
};
constexpr float kRampStartX = 70;  // the ramp rises eastward across the east straight
constexpr float kRampLength = 12;
constexpr float kRampDegrees = 14;

Node* Solid(World& world, const std::string& name, int layer, const vec3& centre, const vec3& size, const quat& rotation,
            const std::shared_ptr<Material>& paint) {
  Node* n = world.CreateNode(name);
  n->SetLayer(layer);
  n->SetPose(centre, rotation);
  n->Add<BoxCollider>()->size = size;
  auto* r = n->Add<MeshRenderer>();
  r->mesh = Primitives::Box(size);
  r->SetSharedMaterial(paint);
  return n;
}

void BuildGround(World& world) {
  auto asphalt = Material::WithShader("Lit", vec4(0.28f, 0.29f, 0.31f, 1));
  auto line = Material::WithShader("Unlit/Color", vec4(0.95f, 0.85f, 0.2f, 1));
  auto ramp = Material::WithShader("Lit", vec4(0.85f, 0.45f, 0.15f, 1));
  auto wall = Material::WithShader("Lit", vec4(0.75f, 0.75f, 0.78f, 1));

  // One slab of road, 1.2 km across, its top at y = 0.
  Solid(world, "Road", kRoadLayer, vec3(100, -0.5f, 100), vec3(1200, 1, 1200), kIdentity, asphalt);

  // Paint the course line so a rider on the keys can follow it.
  Node* marks = world.CreateNode("CourseLine");
  std::vector<vec3> loop = kCourse;
  for (vec3& p : loop) p.y = 0.02f;
  Primitives::RibbonOptions ribbon;
  ribbon.width = 0.6f;
  ribbon.closed = true;
  auto* r = marks->Add<MeshRenderer>();
  r->mesh = Primitives::Ribbon(loop, ribbon);
  r->SetSharedMaterial(line);

  // The ramp: a tilted slab whose top face starts at road level.
  float a = kRampDegrees * kDeg2Rad;
  float thick = 0.6f;
  quat tilt = Euler(0, 90, 0) * Euler(-kRampDegrees, 0, 0);
  vec3 topMid(kRampStartX + 0.5f * kRampLength * std::cos(a), 0.5f * kRampLength * std::sin(a), 150);
  Solid(world, "Ramp", kRoadLayer, topMid - tilt * kUp * (thick * 0.5f), vec3(14, thick, kRampLength), tilt, ramp);

  // The wall: a barrier along the outside of the west straight, and one closing the run-off
  // behind the hairpin.
  Solid(world, "Wall", kObstacleLayer, vec3(100, 1.0f, 214), vec3(220, 2, 1), kIdentity, wall);
  Solid(world, "HairpinWall", kObstacleLayer, vec3(300, 1.0f, 178), vec3(1, 2, 60), kIdentity, wall);
}

// A camera that rides behind the player's bike.
class ChaseCamera : public Behaviour {
 public:
  Ref<Node> target;
  float distance = 7.5f, height = 2.8f, lookAhead = 4.0f;
  void LateTick() override {
    if (!target) return;
    vec3 forward = target->Forward();
    forward.y = 0;
    forward = SafeNormalize(forward, kForward);
    vec3 wanted = target->Position() - forward * distance + kUp * height;
    float t = Clamp01(Time::Delta() * 6.0f);
    Node& self = GetNode();
    self.SetPosition(glm::mix(self.Position(), wanted, t));
    self.LookAt(target->Position() + forward * lookAhead + kUp * 0.8f);
  }
};

void BuildCameraAndLight(World& world, Node* player) {
  Node* cam = world.CreateNode("Main Camera");
  cam->SetPosition(player->Position() + vec3(0, 3, -8));
  auto* camera = cam->Add<Camera>();
  camera->isMain = true;
  camera->farClip = 1500;
  cam->Add<ChaseCamera>()->target = player;
  Node* sun = world.CreateNode("Sun");
  sun->SetEuler(vec3(50, -30, 0));
  sun->Add<Light>();
}

}  // namespace

const std::vector<vec3>& ProvingCourse() { return kCourse; }

void BuildProvingScene(World& world) {
  ConfigurePhysicsLayers();
  MobileInput::MovementLocked = false;
  world.CreateNode("Input")->Add<MobileInput>();
  BuildGround(world);

  Node* player = BuildPlayerBike(world, vec3(0, kDriveSphereRadius, 0), 0);
  Node* opponent = BuildOpponentBike(world, vec3(6, kDriveSphereRadius, -4), 0);
  auto* rider = opponent->Add<ScriptedRider>();
  rider->bike = opponent->Get<EnemyBikeController>();
  // Wait on the brake, then a rough lap of its own: straights, a sweeping right, a hard
  // right, a stop and a short reverse — every command the AI driver will give.
  rider->commands = {
      {1.5f, 0, 0, true},     {5.0f, 0, 1, false},  {2.0f, 0.6f, 1, false}, {3.0f, 0, 1, false},
      {1.2f, 1.0f, 0.6f, false}, {2.0f, 0, 1, false}, {1.5f, 0, -1, false},  {1.0f, 0, 0, true},
      {1.0f, -0.5f, -1, false}, {2.0f, -0.3f, 1, false},
  };

  if (App::Current().autopilot) {
    auto* pilot = player->Add<CourseAutopilot>();
    pilot->course = kCourse;
    pilot->bike = player->Get<ArcadeBikeController>();
  }
  BuildCameraAndLight(world, player);
}

}  // namespace km::content
