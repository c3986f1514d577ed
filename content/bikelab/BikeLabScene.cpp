#include "content/bikelab/BikeLabScene.h"

#include "bikes/BikeVariantRandomizer.h"
#include "content/bikes/BikePrefab.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Environment.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sky.h"

namespace km::content {

namespace {
// Bikes stand 2.8 apart across, livery 1 in the front row and livery 2 (with riders) behind it,
// turned three quarters to the camera so both the side and the front read.
constexpr float kAcross = 2.8f;
constexpr float kRowGap = 4.2f;
constexpr float kYaw = 62.0f;
// The camera holds the whole line-up for the first second, then looks at each bike up close for
// a second, in order (livery 1 and 2 of model 1, then of model 2, …): screenshots at a known
// frame show one bike in the garage's close-up.
class BikeLabCamera : public Behaviour {
 public:
  std::vector<Ref<Node>> bikes;
  vec3 widePosition{0}, wideTarget{0};
  double elapsed = 0;
  // World units the lens keeps from every bike (its rider too): nearer, a neighbour's wheel
  // fills a corner of the close-up, or the near plane cuts into it.
  static constexpr float kEyeClearance = 2.0f;
  void LateTick() override {
    elapsed += Time::Delta();
    int shot = static_cast<int>(elapsed) - 1;
    Node& cam = GetNode();
    if (shot < 0 || shot >= static_cast<int>(bikes.size()) || !bikes[static_cast<size_t>(shot)]) {
      cam.SetPosition(widePosition);
      cam.SetRotation(LookRotation(SafeNormalize(wideTarget - widePosition), kUp));
      return;
    }
    Node& bike = *bikes[static_cast<size_t>(shot)];
    vec3 target = bike.Position() + vec3(0, 0.1f, 0) - bike.Forward() * 0.3f;
    vec3 eye = EyeFor(bike, target);
    cam.SetPosition(eye);
    cam.SetRotation(LookRotation(SafeNormalize(target - eye), kUp));
  }

 private:
  // From the bike's front right, a little above the tank, as the garage shows it; where a
  // neighbour stands there, the eye swings round the bike (and then back a little) until it
  // stands clear of every other bike and sees this one past them.
  vec3 EyeFor(const Node& bike, const vec3& target) const {
    const vec3 garage = bike.Right() * 3.2f + bike.Forward() * 1.6f;
    for (float back : {0.0f, 0.8f, 1.6f, 2.4f})
      for (float swing : {0.0f, -20.0f, 20.0f, -40.0f, 40.0f, -60.0f, 60.0f, -80.0f, 80.0f}) {
        vec3 out = AngleAxis(swing, kUp) * garage;
        vec3 eye = target + out + SafeNormalize(out, kForward) * back + vec3(0, 1.0f, 0);
        if (Clear(bike, eye, target)) return eye;
      }
    return target + garage + vec3(0, 1.0f, 0);
  }
  static Bounds BoxOf(const Node& bike) {
    Bounds box(bike.Position(), vec3(0));
    for (const Renderer* r : bike.GetAllInChildren<Renderer>()) box.Encapsulate(r->WorldBounds());
    return box;
  }
  bool Clear(const Node& shown, const vec3& eye, const vec3& target) const {
    for (const Ref<Node>& ref : bikes) {
      const Node* other = ref.Get();
      if (!other) continue;
      const Bounds box = BoxOf(*other);
      if (box.SqrDistance(eye) < kEyeClearance * kEyeClearance) return false;
      if (other == &shown) continue;
      // Seen past the others: nothing on the way to the middle of the bike and its rider.
      const vec3 middle = BoxOf(shown).center;
      for (float t = 0.05f; t < 0.9f; t += 0.05f)
        if (box.Contains(glm::mix(eye, middle, t)) || box.Contains(glm::mix(eye, target, t))) return false;
    }
    return true;
  }
};
}  // namespace

void BuildBikeLabScene(World& world) {
  Environment& env = world.System<RenderSystem>().GetEnvironment();
  env.sky = Sky::Preset(SkyPreset::ClearDay);
  env.ambientIntensity = 1.0f;
  env.RefreshAmbient();

  Node* sun = world.CreateNode("Sun");
  sun->SetEuler(vec3(50, -30, 0));
  sun->Add<Light>()->intensity = 1.1f;

  Node* floor = world.CreateNode("Floor");
  auto* r = floor->Add<MeshRenderer>();
  r->mesh = Primitives::Plane(80, 80, 1);
  r->SetSharedMaterial(Material::WithShader("Lit", vec4(0.46f, 0.47f, 0.5f, 1)));

  std::vector<Ref<Node>> bikes;
  for (int model = 1; model <= 5; ++model)
    for (int livery = 1; livery <= 2; ++livery) {
      vec3 at((model - 3.25f) * kAcross + (livery == 2 ? kAcross * 0.5f : 0.0f), 0, (livery - 1) * kRowGap);
      // The back row carries riders, to judge how each model seats one.
      Node* bike = BuildDisplayBike(world, at, kYaw, "Bike" + std::to_string(model) + "_" + std::to_string(livery),
                                    livery == 2);
      bike->Get<BikeVariantRandomizer>()->ApplyConfig(model, livery, model, livery, model, livery, livery);
      bikes.emplace_back(bike);
    }

  Node* camNode = world.CreateNode("Main Camera");
  auto* cam = camNode->Add<Camera>();
  cam->isMain = true;
  cam->fieldOfView = 44;
  cam->farClip = 200;
  auto* shots = camNode->Add<BikeLabCamera>();
  shots->bikes = bikes;
  shots->widePosition = vec3(0.0f, 4.2f, -11.0f);
  shots->wideTarget = vec3(0.0f, 0.6f, 2.2f);
}

}  // namespace km::content
