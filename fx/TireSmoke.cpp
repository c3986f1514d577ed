/*
 * Gives each bike one particle emitter and re-aims it every late tick from the bike's ground
 * contact, velocity and steering. OnStart finds the controller, picks the rear wheel and the
 * colour, then builds the emitter; LateTick does nothing without one. Root and Velocity prefer the
 * arcade controller, while GroundUnderBike prefers an enabled enemy controller. The puff picture
 * is built once, in greys, and shared by the emitters' materials, so the bike's colour comes from
 * the particle start colour.
 */
#include "fx/TireSmoke.h"

#include <algorithm>
#include <cmath>

#include "bikes/ArcadeBikeController.h"
#include "bikes/EnemyBikeController.h"
#include "bikes/MobileInput.h"
#include "bikes/RaceStatus.h"
#include "fx/TireSmokePalette.h"
#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Material.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture.h"
#include "profile/GarageSelection.h"

namespace {

struct Circle {
  float x, y, r;
};
// Centres and radii as fractions of the picture. The circles span 0.19 to 0.81 across and 0.27 to
// 0.78 up, so the border texels stay transparent and clamping smears nothing outward.
constexpr Circle kPuff[] = {{0.50f, 0.50f, 0.20f}, {0.33f, 0.52f, 0.14f}, {0.67f, 0.52f, 0.14f},
                            {0.42f, 0.40f, 0.13f}, {0.58f, 0.40f, 0.13f}, {0.50f, 0.63f, 0.15f}};
constexpr int kPuffSize = 128;

template <class T>
T* FindNear(km::Node& node) {
  if (T* below = node.GetInChildren<T>(true)) return below;
  return node.GetInParent<T>();
}

// Hue in 0..1 at the given saturation and value, as RGB.
km::vec3 FromHsv(float h, float s, float v) {
  // Each channel is a clamped ramp round the hue circle: hue 0 gives (2, 0, -2), clamped to pure
  // red; saturation 0.9 then lifts the two empty channels to 0.1.
  float r = std::fabs(h * 6.0f - 3.0f) - 1.0f;
  float g = 2.0f - std::fabs(h * 6.0f - 2.0f);
  float b = 2.0f - std::fabs(h * 6.0f - 4.0f);
  km::vec3 rgb(km::Clamp01(r), km::Clamp01(g), km::Clamp01(b));
  return ((rgb - km::vec3(1)) * s + km::vec3(1)) * v;
}

std::shared_ptr<km::Material> SmokeMaterial() {
  std::shared_ptr<km::Shader> shader;
  // The first name that is found wins; later ones are not looked up.
  for (const char* name : {"Sprite/Default", "Particles/AlphaBlendedMobile", "Particles/AlphaBlended"})
    if (!shader) shader = km::Shader::Find(name);
  auto material = std::make_shared<km::Material>(shader, "TireSmoke");
  material->mainTexture = TireSmoke::CloudTexture();
  return material;
}

}  // namespace

std::shared_ptr<km::Texture> TireSmoke::CloudTexture() {
  if (_cloudTex) return _cloudTex;
  auto texture = std::make_shared<km::Texture>(kPuffSize, kPuffSize, false, "TireSmokeCloud");
  texture->wrap = km::TextureWrap::Clamp;
  for (int y = 0; y < kPuffSize; ++y)
    for (int x = 0; x < kPuffSize; ++x) {
      // 127 is kPuffSize - 1, so the texels run from exactly 0 to 1; the two must change together.
      float u = x / 127.0f, v = y / 127.0f;
      float d = 999.0f;
      // Signed distance to the union of the circles, negative inside: the picture's middle gets
      // -0.2 from the first circle.
      for (const Circle& c : kPuff) d = std::min(d, std::hypot(u - c.x, v - c.y) - c.r);
      // A dark rim just inside the edge, white further in, and a soft outer edge.
      float grey = 0.05f + 0.95f * km::Clamp01((-0.0325f - d) / 0.0325f);
      // Opaque from 0.008 inside the edge, about one texel. The grey stays at 0.05 until 0.0325
      // inside and reaches white at 0.065.
      float alpha = km::Clamp01(d / -0.008f);
      texture->SetPixel(x, y, km::vec4(grey, grey, grey, alpha));
    }
  texture->Apply();
  _cloudTex = texture;
  return _cloudTex;
}

float TireSmoke::SlideRate(float sideSpeed, float forwardSpeed, bool grounded) const {
  // Equal thresholds would divide by zero below. Forward speed counts by size, so rolling
  // backwards can smoke too.
  if (!grounded || std::fabs(forwardSpeed) <= minForwardSpeed || driftThreshold == fullSlip) return 0.0f;
  float t = (std::fabs(sideSpeed) - driftThreshold) / (fullSlip - driftThreshold);
  if (t <= 0.0f) return 0.0f;
  // Smoke starts at a quarter of maxRate rather than creeping up from nothing. With the defaults,
  // a side speed of 16 gives t = 0.5 and 17.5 + 26.25 = 43.75 particles per second.
  return 0.25f * maxRate + std::min(t, 1.0f) * 0.75f * maxRate;
}

km::Node& TireSmoke::Root() const {
  if (ArcadeBikeController* a = _arcade.Get()) return a->GetNode();
  if (EnemyBikeController* e = _enemy.Get()) return e->GetNode();
  return GetNode();
}

km::vec3 TireSmoke::Velocity() const {
  if (ArcadeBikeController* a = _arcade.Get()) return a->bikeVelocity;
  if (EnemyBikeController* e = _enemy.Get()) return e->bikeVelocity;
  return km::vec3(0);
}

void TireSmoke::OnStart() {
  _arcade = FindNear<ArcadeBikeController>(GetNode());
  _enemy = FindNear<EnemyBikeController>(GetNode());
  if (!_arcade && !_enemy) {
    SetEnabled(false);  // no bike here: no emitter, no per-frame work
    return;
  }

  // The rear wheel is the one furthest back in the controller's own frame.
  const std::vector<km::Ref<km::Node>>& wheels = _arcade ? _arcade->Wheels : _enemy->Wheels;
  km::Node& root = Root();
  float rearmost = 0;
  for (const auto& wheel : wheels) {
    km::Node* w = wheel.Get();
    if (!w) continue;
    float z = root.InverseTransformPoint(w->Position()).z;
    // The first valid wheel is taken whatever its z, since the starting 0 would otherwise shut out
    // wheels ahead of the root.
    if (!_rearWheel || z < rearmost) {
      _rearWheel = w;
      rearmost = z;
    }
  }

  km::vec4 colour;
  RaceRider* participant = GetNode().GetInParent<RaceRider>();
  if (participant && participant->IsPlayer()) {
    _isPlayer = true;
    // Two numbers per model: model 3 with livery 2 gives 2 * 2 + 2 = 6. The clamp keeps odd saved
    // values within 1 to 10.
    int bike = GarageSelection::HasSelection
                   ? std::clamp((GarageSelection::baseModel - 1) * 2 + GarageSelection::baseLivery, 1, 10)
                   : 1;
    colour = TireSmokePalette::PlayerColor(bike);
  } else {
    colour = km::vec4(FromHsv(km::Random::Value(), 0.9f, 1.0f), 1.0f);
  }
  BuildEmitter(colour);
}

void TireSmoke::BuildEmitter(const km::vec4& colour) {
  km::Node* fx = GetWorld().CreateNode("TireSmokeFX");
  auto* ps = fx->Add<km::ParticleEmitter>();
  // Held stopped while the settings are written. Play at the end starts it at rate 0, and LateTick
  // then supplies the rate.
  ps->Stop(true);
  // In local space the player's puffs move along with the emitter; the other bikes leave theirs
  // behind on the road.
  ps->simulationSpace = _isPlayer ? km::SimulationSpace::Local : km::SimulationSpace::World;
  ps->startLifetime = km::FloatRange(0.6f, 1.0f);
  ps->startSpeed = km::FloatRange(2.0f, 3.5f);
  ps->startSize = km::FloatRange(0.7f, 1.6f);
  ps->startRotation = km::FloatRange(0.0f, 6.28f);
  ps->startColor = colour;
  ps->gravityModifier = 0.02f;
  // 70 per second with lives of 0.6 to 1 s would want 42 to 70 alive, so this cap can hold back
  // the highest rates.
  ps->maxParticles = 45;
  ps->playOnStart = false;
  ps->emissionEnabled = true;
  ps->rateOverTime = 0;
  ps->shape = km::EmitterShape::Cone;
  ps->coneAngle = 22.0f;
  ps->coneRadius = 0.08f;
  ps->sizeOverLifetimeEnabled = true;
  ps->sizeOverLifetime = km::Curve::Smooth({{0.0f, 0.6f}, {0.18f, 1.0f}, {1.0f, 1.5f}});
  ps->sizeMultiplier = 1.0f;
  ps->colorOverLifetimeEnabled = true;
  ps->colorOverLifetime.colorKeys = {{0.0f, km::vec3(1)}, {1.0f, km::vec3(1)}};
  // The white colour keys leave the start colour alone; only alpha changes. A puff living 1 s is
  // full after 0.08 s and fades from 0.6 s on.
  ps->colorOverLifetime.alphaKeys = {{0.0f, 0.0f}, {0.08f, 1.0f}, {0.6f, 1.0f}, {1.0f, 0.0f}};
  ps->renderMode = km::ParticleRenderMode::Billboard;
  ps->castShadows = false;
  ps->receiveShadows = false;
  ps->sortingFudge = 5.0f;
  ps->material = SmokeMaterial();
  ps->Play();
  _ps = ps;
}

// The result says whether hit may be used: a controller's hit is copied even when it was not
// grounded, and without a controller hit is left untouched.
bool TireSmoke::GroundUnderBike(km::RaycastHit& hit) const {
  // The bike tested the ground for its step already; the smoke sits on what it found.
  if (EnemyBikeController* e = _enemy.Get(); e && e->Enabled()) {
    bool grounded = e->groundedLastStep();
    hit = e->hit;
    return grounded;
  }
  if (ArcadeBikeController* a = _arcade.Get()) {
    bool grounded = a->groundedLastStep();
    hit = a->hit;
    return grounded;
  }
  return false;
}

km::vec3 TireSmoke::OnGroundPlane(const km::vec3& point, const km::RaycastHit& ground) {
  // Straight down onto the plane of the road under the drive sphere; on a wall-steep normal the
  // plane says nothing about the height under the wheel, and the hit itself stands.
  if (ground.normal.y < 0.3f) return ground.point;
  const km::vec3 d = point - ground.point;
  // The plane equation solved for height. With normal (0, 0.8, 0.6), a point 1 unit further along
  // z lies 0.6 / 0.8 = 0.75 lower.
  const float y = ground.point.y - (d.x * ground.normal.x + d.z * ground.normal.z) / ground.normal.y;
  return km::vec3(point.x, y, point.z);
}

void TireSmoke::LateTick() {
  km::ParticleEmitter* ps = _ps.Get();
  if (!ps) return;
  // Its emitter makes nothing while no drawn frame is near (ParticleEmitter): nothing to aim.
  if (!GetWorld().DrawnSoon()) return;
  km::vec3 v = Velocity();
  km::Node& root = Root();
  RaceStatus* race = RaceStatus::Scene();
  // Only before the start: once the race has started, a held throttle alone makes no smoke.
  bool burnout = _isPlayer && race && !race->RaceStarted() && MobileInput::RawVertical() > 0.1f;

  // Without a wheel, a spot 0.6 behind the root stands in for it.
  km::vec3 source = _rearWheel ? _rearWheel->Position() : root.Position() - root.Forward() * 0.6f;
  km::RaycastHit hit;
  bool grounded = GroundUnderBike(hit);
  if (grounded) source = OnGroundPlane(source, hit);
  ps->GetNode().SetPosition(source + km::vec3(0, 0.12f, 0));

  float side = std::fabs(v.x);
  if (_isPlayer) {
    float steer = MobileInput::Horizontal();
    // Smoke goes to the side opposite the steering. Within 0.2 of centre the last side is kept, so
    // small wobbles do not flip it.
    if (std::fabs(steer) > 0.2f) _sideSign = steer >= 0 ? -1.0f : 1.0f;
  } else if (side > driftThreshold * 0.6f) {
    // Other bikes blow toward the side they slide to, and keep the last side below 4.8 units/s at
    // the default threshold.
    _sideSign = v.x >= 0 ? 1.0f : -1.0f;
  }

  km::vec3 blow = burnout ? -root.Forward() : root.Right() * _sideSign - root.Forward() * 0.35f;
  blow.y = 0;
  // A bike pointing almost straight up or down can leave no horizontal direction; normalising that
  // would give an invalid rotation, so the old one stays.
  if (glm::dot(blow, blow) > 0.0001f) {
    km::quat facing = km::LookRotation(glm::normalize(blow), km::kUp);
    // Turns part of the way each frame, 0.2 at 60 frames per second, so a change of side sweeps
    // round instead of snapping.
    ps->GetNode().SetRotation(km::Slerp(ps->GetNode().Rotation(), facing, km::Time::Delta() * 12.0f));
  }

  float rate = SlideRate(v.x, v.z, grounded);
  // A bike waiting at the start is too slow for slide smoke, so the burnout sets the full rate
  // itself, grounded or not.
  if (burnout) rate = std::max(rate, maxRate);
  ps->rateOverTime = rate;
}
