/*
 * Builds a showcase scene in a single call: environment and sun, textured ground and road, still
 * lit shapes, two smoke emitters, a moving rider and a follow camera. The ground, road and smoke
 * textures are computed pixel by pixel while the scene is built. One list of points feeds both the
 * road ribbon and the LoopRider, which keeps the rider on the centre line. After the build,
 * LoopRider::Tick moves the rider's root node, and the body, trail and tyre smoke follow as its
 * children. The tyre smoke borrows the chimney's texture, so the chimney has to be set up first.
 */
#include "content/renderlab/RenderLabScene.h"

#include <cmath>

#include "platform/camera/CameraDirector.h"
#include "platform/camera/VirtualCamera.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Environment.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/Primitives.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Sky.h"
#include "platform/render/TrailRenderer.h"

namespace km::content {

namespace {

// The road: a rounded rectangle around the middle of the ground.
std::vector<vec3> RoadLoop() {
  // The first point is not repeated at the end. The last point is (26, 0, -4) and the first (26,
  // 0, 4), so whoever uses the list must add the closing 8-unit side.
  std::vector<vec3> pts;
  const float halfX = 26, halfZ = 16, radius = 12;
  // Centres of the corner arcs, in the order the angle sweeps: corner c covers c * 90 to c * 90 +
  // 90 degrees. Another order would make the outline cross itself.
  const vec2 corners[4] = {{halfX - radius, halfZ - radius}, {-(halfX - radius), halfZ - radius},
                           {-(halfX - radius), -(halfZ - radius)}, {halfX - radius, -(halfZ - radius)}};
  // Nine points per corner, 11.25 degrees apart, 36 in all. The straights need no points of their
  // own: corner 0 ends at (14, 0, 16) and corner 1 begins at (-14, 0, 16), which leaves a 28-unit
  // side between them.
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= 8; ++i) {
      float a = (c * 90.0f + i * 90.0f / 8) * kDeg2Rad;
      pts.push_back(vec3(corners[c].x + std::cos(a) * radius, 0.0f, corners[c].y + std::sin(a) * radius));
    }
  return pts;
}

std::shared_ptr<Texture> Checker(const char* name, vec3 a, vec3 b, int cells) {
  const int n = 128;
  auto t = std::make_shared<Texture>(n, n, true, name);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Multiplying before the integer division keeps the squares even: with 8 cells on 128
      // pixels, x = 15 gives 0 and x = 16 gives 1. An even cell count is needed for a seamless
      // repeat, since an odd one puts two squares of the same colour side by side at the border.
      bool odd = ((x * cells / n) + (y * cells / n)) % 2 == 1;
      t->SetPixel(x, y, vec4(odd ? a : b, 1));
    }
  t->wrap = TextureWrap::Repeat;
  t->filter = TextureFilter::Trilinear;
  return t;
}

// Asphalt with white edge lines and a dashed centre line; u runs across, v along.
std::shared_ptr<Texture> RoadTexture() {
  const int n = 128;
  auto t = std::make_shared<Texture>(n, n, true, "RenderLabRoad");
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      // Unsigned arithmetic wraps around without undefined behaviour, and the grain depends only
      // on the pixel's position, so the texture is the same on every run.
      uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      float grain = 0.03f * static_cast<float>(hash % 7u) / 7.0f;
      vec3 c(0.20f + grain);
      bool edge = (u > 0.04f && u < 0.08f) || (u > 0.92f && u < 0.96f);
      // Painting only the half with v below 0.5 makes the dashes once the texture repeats along
      // the road.
      bool dash = std::abs(u - 0.5f) < 0.02f && v < 0.5f;
      if (edge || dash) c = vec3(0.92f);
      t->SetPixel(x, y, vec4(c, 1));
    }
  t->wrap = TextureWrap::Repeat;
  t->filter = TextureFilter::Trilinear;
  return t;
}

// A soft grey puff for the chimney smoke.
std::shared_ptr<Texture> PuffTexture() {
  const int n = 64;
  auto t = std::make_shared<Texture>(n, n, false, "RenderLabPuff");
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
      float d = std::sqrt(dx * dx + dy * dy);
      // Opaque out to d = 0.375, then falling to zero at d = 1, so the corners of the square image
      // stay clear. Squaring the value below softens the rim: at d = 0.5 it is 0.8 here and 0.64
      // in the pixel.
      float a = Clamp01((1.0f - d) * 1.6f);
      t->SetPixel(x, y, vec4(vec3(1.0f - 0.25f * d), a * a));
    }
  return t;
}

Node* Shape(World& w, const char* name, std::shared_ptr<Mesh> mesh, const vec3& pos, const vec4& colour) {
  Node* n = w.CreateNode(name);
  n->SetPosition(pos);
  auto* r = n->Add<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->SetSharedMaterial(Material::WithShader("Lit", colour));
  return n;
}

// Rides its node around a closed polyline at a steady speed, facing the way it goes.
class LoopRider : public Behaviour {
 public:
  std::vector<vec3> path;
  float speed = 11.0f;   // units per second
  float lift = 0.0f;     // height above the path
  // Grows without limit; PointAt wraps it to the length of the loop.
  float distance = 0;    // how far along the loop it is

  void Tick() override {
    if (path.size() < 2) return;
    distance += speed * Time::Delta();
    vec3 a, b;
    PointAt(distance, a);
    // The heading comes from a point one unit further on, so the rider starts to turn just before
    // it reaches a bend in the line.
    PointAt(distance + 1.0f, b);
    GetNode().SetPosition(a + vec3(0, lift, 0));
    vec3 f = b - a;
    // Two coinciding points give no direction, and normalizing a zero vector would yield NaN; the
    // old rotation is kept instead.
    if (glm::dot(f, f) > 1e-6f) GetNode().SetRotation(LookRotation(glm::normalize(f), kUp));
  }

 private:
  // Measures the closed loop, wraps d into it, then takes off segment lengths until the rest falls
  // inside one. On the road loop each corner chord is about 2.35 long, so d = 18 passes seven of
  // them and lands about 65% along the eighth.
  void PointAt(float d, vec3& out) const {
    float total = 0;
    for (size_t i = 0; i < path.size(); ++i) total += glm::distance(path[i], path[(i + 1) % path.size()]);
    d = Repeat(d, total);
    for (size_t i = 0; i < path.size(); ++i) {
      const vec3 &p = path[i], &q = path[(i + 1) % path.size()];
      float len = glm::distance(p, q);
      if (d <= len) {
        // Repeated points make a segment of length zero, which must not be divided by.
        out = glm::mix(p, q, len > 0 ? d / len : 0.0f);
        return;
      }
      d -= len;
    }
    // Reached when rounding leaves d a little past the last segment; the loop closes at its first
    // point, so that is the same place.
    out = path.front();
  }
};

}  // namespace

void BuildRenderLabScene(World& world) {
  Environment& env = world.System<RenderSystem>().GetEnvironment();
  env.sky = Sky::Preset(SkyPreset::ClearDay);
  env.ambientIntensity = 1.0f;
  env.RefreshAmbient();
  env.fog = true;
  env.fogMode = FogMode::Linear;
  // The fog is complete at 220, well before the camera's far clip of 400, so distant ground fades
  // out before it is cut off.
  env.fogStart = 45.0f;
  env.fogEnd = 220.0f;
  env.fogColor = vec4(0.70f, 0.80f, 0.92f, 1);

  Node* sun = world.CreateNode("Sun");
  sun->SetEuler(vec3(48, -35, 0));
  sun->Add<Light>()->intensity = 1.1f;

  Node* ground = Shape(world, "Ground", Primitives::Plane(400, 400, 4, vec2(40)), vec3(0), vec4(1));
  ground->Get<MeshRenderer>()->SharedMaterial()->mainTexture =
      Checker("RenderLabGround", vec3(0.42f, 0.55f, 0.34f), vec3(0.38f, 0.50f, 0.31f), 8);

  std::vector<vec3> loop = RoadLoop();
  Primitives::RibbonOptions road;
  road.width = 7.0f;
  road.closed = true;
  // Lifts the road just off the ground plane at y = 0, as two surfaces at the same height would
  // flicker.
  road.heightOffset = 0.02f;
  // Equal to the road's width, so the square texture is not stretched.
  road.uvMetresPerRepeat = 7.0f;
  Node* roadNode = Shape(world, "Road", Primitives::Ribbon(loop, road), vec3(0), vec4(1));
  roadNode->Get<MeshRenderer>()->SharedMaterial()->mainTexture = RoadTexture();
  roadNode->Get<MeshRenderer>()->castShadows = false;

  // Lit shapes inside the loop, throwing shadows on the grass and the road.
  Shape(world, "Crate", Primitives::Box(vec3(3)), vec3(-6, 1.5f, 2), vec4(0.85f, 0.45f, 0.20f, 1));
  // The y of each shape is half its height, so that it stands on the ground; change the two
  // together.
  Shape(world, "Ball", Primitives::Sphere(1.8f), vec3(-1, 1.8f, 8), vec4(0.25f, 0.45f, 0.90f, 1));
  Shape(world, "Tank", Primitives::Cylinder(1.3f, 4.0f), vec3(8, 2.0f, -1), vec4(0.90f, 0.85f, 0.80f, 1));
  Shape(world, "Pill", Primitives::Capsule(1.0f, 3.5f), vec3(5, 1.75f, 9), vec4(0.80f, 0.25f, 0.40f, 1));
  Node* tower = Shape(world, "Tower", Primitives::Box(vec3(4, 8, 4)), vec3(-12, 4, -6), vec4(0.75f, 0.75f, 0.78f, 1));
  // These stand outside the road: z = 22, while the road's outer edge is at 16 + 3.5 = 19.5. They
  // run from x = -24 to 23.5.
  for (int i = 0; i < 6; ++i)
    Shape(world, "Post", Primitives::Cylinder(0.25f, 3.0f, 12), vec3(-24 + i * 9.5f, 1.5f, 22), vec4(0.95f, 0.9f, 0.3f, 1));

  // Smoke from the top of the tower, drifting up and bending with a little gravity.
  Node* chimney = world.CreateNode("ChimneySmoke");
  // The tower's roof is at y = 8, so the smoke starts at 8.2, just clear of it.
  chimney->SetPosition(tower->Position() + vec3(0, 4.2f, 0));
  chimney->SetEuler(vec3(-80, 0, 0));
  auto* smoke = chimney->Add<ParticleEmitter>();
  smoke->startLifetime = FloatRange(3.0f, 4.5f);
  smoke->startSpeed = FloatRange(1.5f, 2.5f);
  smoke->startSize = FloatRange(1.2f, 2.2f);
  smoke->startRotation = FloatRange(0, 6.28f);
  smoke->startColor = vec4(0.85f, 0.85f, 0.88f, 1);
  smoke->gravityModifier = -0.02f;
  // Room to spare: 14 a second living at most 4.5 s makes about 63 at once. A higher rate or
  // longer life has to stay under this cap.
  smoke->maxParticles = 120;
  smoke->rateOverTime = 14;
  smoke->coneAngle = 15;
  smoke->coneRadius = 0.8f;
  smoke->simulationSpace = SimulationSpace::World;
  smoke->sizeOverLifetimeEnabled = true;
  smoke->sizeOverLifetime = Curve::Linear({{0, 0.6f}, {1, 2.4f}});
  smoke->colorOverLifetimeEnabled = true;
  smoke->colorOverLifetime.alphaKeys = {{0, 0}, {0.1f, 0.9f}, {0.7f, 0.6f}, {1, 0}};
  smoke->material = Material::WithShader("Particles/AlphaBlended");
  smoke->material->mainTexture = PuffTexture();

  // The rider: a small body on the road leaving a skid trail and puffing tyre smoke.
  Node* rider = world.CreateNode("Rider");
  auto* ride = rider->Add<LoopRider>();
  ride->path = loop;
  // Starts near the end of the first corner.
  ride->distance = 18.0f;
  Node* body = rider->CreateChild("Body");
  body->SetLocalPosition(vec3(0, 0.7f, 0));
  auto* bodyRenderer = body->Add<MeshRenderer>();
  bodyRenderer->mesh = Primitives::Box(vec3(0.6f, 0.8f, 1.9f));
  bodyRenderer->SetSharedMaterial(Material::WithShader("Lit", vec4(0.92f, 0.13f, 0.16f, 1)));
  Node* head = rider->CreateChild("Helmet");
  head->SetLocalPosition(vec3(0, 1.45f, -0.2f));
  auto* headRenderer = head->Add<MeshRenderer>();
  headRenderer->mesh = Primitives::Sphere(0.3f);
  headRenderer->SetSharedMaterial(Material::WithShader("Lit", vec4(0.95f, 0.95f, 0.97f, 1)));
  Node* wheel = rider->CreateChild("RearWheel");
  // Just above the road surface at 0.02, so that the skid trail is not hidden beneath it.
  wheel->SetLocalPosition(vec3(0, 0.03f, -0.9f));
  auto* trail = wheel->Add<TrailRenderer>();
  // At 11 units per second this leaves about 44 units of trail, under a third of the 147-unit
  // loop, so the rider does not catch up with its own tail.
  trail->time = 4.0f;
  trail->startWidth = 0.35f;
  trail->endWidth = 0.25f;
  trail->startColor = vec4(0.05f, 0.05f, 0.05f, 0.85f);
  trail->endColor = vec4(0.05f, 0.05f, 0.05f, 0.0f);
  trail->minVertexDistance = 0.3f;
  Node* tyreSmoke = wheel->CreateChild("TyreSmoke");
  tyreSmoke->SetLocalPosition(vec3(0, 0.45f, 0));
  tyreSmoke->SetLocalEuler(vec3(-10, 180, 0));
  auto* puff = tyreSmoke->Add<ParticleEmitter>();
  puff->startLifetime = FloatRange(0.6f, 1.0f);
  puff->startSpeed = FloatRange(2.0f, 3.5f);
  puff->startSize = FloatRange(0.7f, 1.6f);
  puff->startRotation = FloatRange(0, 6.28f);
  puff->startColor = vec4(1, 1, 1, 1);
  puff->gravityModifier = 0.02f;
  // Only just enough for 40 a second living up to 1 s; raise it together with the rate or the
  // lifetime.
  puff->maxParticles = 45;
  puff->rateOverTime = 40;
  puff->coneAngle = 22;
  puff->coneRadius = 0.08f;
  // Puffs stay where they were released while the rider moves on; in local space they would be
  // carried along with the wheel.
  puff->simulationSpace = SimulationSpace::World;
  puff->sizeOverLifetimeEnabled = true;
  puff->sizeOverLifetime = Curve::Smooth({{0, 0.6f}, {0.18f, 1}, {1, 1.5f}});
  puff->colorOverLifetimeEnabled = true;
  puff->colorOverLifetime.alphaKeys = {{0, 0}, {0.08f, 1}, {0.6f, 1}, {1, 0}};
  puff->sortingFudge = 5;
  puff->material = Material::WithShader("Sprite/Default");
  puff->material->mainTexture = smoke->material->mainTexture;

  // The real camera takes the pose of the follow camera behind the rider.
  Node* camNode = world.CreateNode("Main Camera");
  auto* cam = camNode->Add<Camera>();
  cam->isMain = true;
  cam->farClip = 400;
  camNode->Add<CameraDirector>();
  Node* followNode = world.CreateNode("FollowCam");
  auto* follow = followNode->Add<VirtualCamera>();
  follow->follow = rider;
  follow->lookAt = rider;
  follow->followOffset = vec3(7.0f, 6.0f, -10.0f);
  // Aims near the middle of the body, as the rider's own origin lies on the road.
  follow->lookAtOffset = vec3(0, 0.8f, 0);
  follow->positionDamping = 0.25f;
  follow->fieldOfView = 62;
}

}  // namespace km::content
