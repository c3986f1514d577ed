#include "content/frontend/FrontendScenes.h"

#include <cmath>

#include "ads/AdsController.h"
#include "ads/RewardAdsController.h"
#include "bikes/BikeVariantRandomizer.h"
#include "content/bikes/BikePrefab.h"
#include "frontend/GarageManager.h"
#include "frontend/RateStarButton.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Environment.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sky.h"
#include "platform/render/Texture.h"
#include "screens/Theme.h"

namespace km::content {

namespace {

constexpr float kTurntableTop = 0.22f;

Node* Shape(Node* parent, World& world, const std::string& name, std::shared_ptr<Mesh> mesh, const vec4& colour,
            const vec3& position, const vec3& euler = vec3(0), const std::string& shader = "Lit") {
  Node* n = parent ? parent->CreateChild(name) : world.CreateNode(name);
  n->SetLocalPosition(position);
  n->SetLocalEuler(euler);
  auto* r = n->Add<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->SetSharedMaterial(Material::WithShader(shader, colour));
  return n;
}

// A workshop around the turntable: concrete floor, dark walls with light strips, tyre stacks,
// a tool chest and a workbench, so the bike stands somewhere rather than in a void.
void BuildRoom(World& world) {
  Node* room = world.CreateNode("GarageRoom");
  const vec4 concrete{0.34f, 0.34f, 0.37f, 1}, wall{0.24f, 0.25f, 0.29f, 1}, strip{0.95f, 0.96f, 1.0f, 1};
  const vec4 accent = theme::Accent, rubber{0.05f, 0.05f, 0.06f, 1}, steel{0.42f, 0.44f, 0.48f, 1};
  Shape(room, world, "Floor", Primitives::Plane(80, 80), concrete, vec3(0, 0, 0));
  Shape(room, world, "BackWall", Primitives::Box(vec3(60, 16, 0.6f)), wall, vec3(0, 8, 16));
  Shape(room, world, "LeftWall", Primitives::Box(vec3(0.6f, 16, 60)), wall, vec3(-18, 8, 0));
  Shape(room, world, "RightWall", Primitives::Box(vec3(0.6f, 16, 60)), wall, vec3(18, 8, 0));
  Shape(room, world, "Ceiling", Primitives::Box(vec3(60, 0.6f, 60)), wall, vec3(0, 16, 0));
  for (int i = 0; i < 3; ++i) {
    float y = 4.0f + i * 3.2f;
    Shape(room, world, "LightStrip", Primitives::Box(vec3(26, 0.18f, 0.1f)), strip, vec3(0, y, 15.65f), vec3(0),
          "Unlit/Color");
  }
  Shape(room, world, "AccentStripe", Primitives::Box(vec3(60, 0.5f, 0.08f)), accent, vec3(0, 1.6f, 15.66f), vec3(0),
        "Unlit/Color");
  for (int i = 0; i < 4; ++i)
    Shape(room, world, "CeilingLight", Primitives::Box(vec3(0.3f, 0.1f, 9)), strip, vec3(-6 + i * 4.0f, 15.65f, 2),
          vec3(0), "Unlit/Color");
  // Tyre stacks and the workshop's furniture, out of the bike's way.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 4; ++k)
      Shape(room, world, "Tyre", Primitives::Cylinder(0.9f, 0.55f, 28), rubber,
            vec3(s == 0 ? 9.5f : 12.0f, 0.3f + k * 0.58f, 11.5f - s * 1.2f));
  Shape(room, world, "ToolChest", Primitives::Box(vec3(2.6f, 3.2f, 1.4f)), accent, vec3(-10, 1.6f, 14.5f));
  for (int k = 0; k < 4; ++k)
    Shape(room, world, "Drawer", Primitives::Box(vec3(2.3f, 0.06f, 0.05f)), steel,
          vec3(-10, 0.7f + k * 0.7f, 13.78f));
  Shape(room, world, "Workbench", Primitives::Box(vec3(6, 0.25f, 1.8f)), steel, vec3(-3, 2.2f, 14.6f));
  Shape(room, world, "BenchLegs", Primitives::Box(vec3(5.6f, 2.1f, 0.2f)), wall, vec3(-3, 1.05f, 15.3f));
}

// A soft pool of light on the floor, brightest in the middle: white fading to clear.
std::shared_ptr<Texture> LightPool() {
  auto texture = std::make_shared<Texture>(128, 128, false, "GarageLightPool");
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float k = Clamp01(1.0f - std::hypot(x - 63.5f, y - 63.5f) / 63.5f);
      texture->SetPixel(x, y, vec4(1, 1, 1, k * k));
    }
  texture->wrap = TextureWrap::Clamp;
  texture->Apply();
  return texture;
}

// The turntable the bike stands on: a dark disc on a red ring, in a pool of light.
Node* BuildTurntable(World& world) {
  Node* pool = Shape(nullptr, world, "LightPool", Primitives::Plane(9, 9), vec4(1.0f, 0.93f, 0.85f, 0.35f),
                     vec3(0, 0.01f, 0), vec3(0), "Particles/AlphaBlended");
  pool->Get<MeshRenderer>()->SharedMaterials()[0]->mainTexture = LightPool();
  Node* table = world.CreateNode("Turntable");
  Shape(nullptr, world, "Ring", Primitives::Cylinder(2.45f, 0.08f, 64), theme::Accent,
        vec3(0, 0.04f, 0), vec3(0), "Unlit/Color");
  Shape(table, world, "Disc", Primitives::Cylinder(2.25f, kTurntableTop, 64), vec4(0.20f, 0.21f, 0.24f, 1),
        vec3(0, kTurntableTop / 2, 0));
  for (int i = 0; i < 6; ++i)
    Shape(table, world, "Spoke", Primitives::Box(vec3(4.3f, 0.02f, 0.08f)), vec4(0.30f, 0.31f, 0.35f, 1),
          vec3(0, kTurntableTop + 0.005f, 0), vec3(0, i * 30.0f, 0));
  return table;
}

// The display bike stands on the disc and turns with it.
BikeVariantRandomizer* PlaceDisplayBike(World& world, Node* table) {
  Node* bike = BuildDisplayBike(world, vec3(0, kTurntableTop, 0), -35, "DisplayBike");
  bike->SetParent(table, true);
  return bike->Get<BikeVariantRandomizer>();
}

}  // namespace

void BuildGarageScene(World& world) {
  Environment& env = world.System<RenderSystem>().GetEnvironment();
  env.fog = false;
  Node* sun = world.CreateNode("Sun");
  sun->SetRotation(Euler(55, -30, 0));
  auto* light = sun->Add<Light>();
  light->intensity = 1.35f;

  BuildRoom(world);
  Node* table = BuildTurntable(world);
  BikeVariantRandomizer* bike = PlaceDisplayBike(world, table);

  // The panel covers the left third: the camera looks past the bike so it stands in the rest.
  Node* cameraNode = world.CreateNode("GarageCamera");
  auto* camera = cameraNode->Add<Camera>();
  camera->isMain = true;
  camera->fieldOfView = 40;
  camera->backgroundColor = vec4(0.05f, 0.05f, 0.07f, 1);
  cameraNode->SetPosition(vec3(-1.15f, 2.35f, -5.6f));
  cameraNode->LookAt(vec3(-1.35f, 0.8f, 0.0f));

  // The two advert controllers outlive the garage; later visits' copies remove themselves.
  world.CreateNode("Ads")->Add<AdsController>();
  world.CreateNode("RewardAds")->Add<RewardAdsController>();

  auto* garage = world.CreateNode("GarageManager")->Add<GarageManager>();
  garage->bike = bike;
  garage->turntable = table;
  garage->raceSceneName = kTrackSelectScene;
  garage->ambientSkybox = Sky::Preset(SkyPreset::ClearDay);

  world.CreateNode("RateStar")->Add<RateStarButton>();
}

}  // namespace km::content
