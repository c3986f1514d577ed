#include "content/world/WorldDressing.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Node.h"
#include "platform/core/Report.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Environment.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Sky.h"
#include "world/ObstacleCar.h"
#include "world/RainZoneManager.h"
#include "world/WagonController.h"

namespace km::content {

// --- crossing barriers ------------------------------------------------------------------------

namespace {
// Degrees above the road at which a lowering boom already bars the way.
constexpr float kDownAngle = 8.0f;
}  // namespace

bool CrossingBarrier::TrainNear(float head, float length) const {
  // How far the head is past the crossing along the line (negative: still coming).
  float past = head - crossingDistance;
  if (pathLength > 0) {
    past = std::fmod(past, pathLength);
    if (past < 0) past += pathLength;
    if (past > pathLength - warnDistance) past -= pathLength;  // coming round again
  }
  return past >= -warnDistance && past <= length + clearDistance;
}

void CrossingBarrier::Tick() {
  bool near = false;
  for (size_t i = 0; i < trains.size(); ++i)
    if (TrainController* t = trains[i].Get()) near |= TrainNear(t->Distance(), i < trainLengths.size() ? trainLengths[i] : 0);
  _closed = near;
  if (_closed) HoldCars();
  else if (!_held.empty()) ReleaseCars();
  const float target = _closed ? 0.0f : openAngle;
  if (_angle != target || !_placed) {
    // A train already at the crossing when the scene starts finds the booms down, not lowering.
    _angle = _placed ? MoveTowards(_angle, target, swingSpeed * Time::Delta()) : target;
    _placed = true;
    for (auto& b : booms)
      if (b) b->SetLocalRotation(AngleAxis(_angle, kForward));
  }
  if (CrossingGate* g = gate.Get())
    g->SetState(_closed, _closed && _angle <= kDownAngle, swingSpeed > 0 ? (_angle - kDownAngle) / swingSpeed : 0.0f);
  _blink = _closed ? _blink + Time::Delta() : 0;
  const bool lit = _closed && std::fmod(_blink, 1.0f) < 0.5f;
  for (auto& l : lamps)
    if (l && l->ActiveSelf() != lit) l->SetActive(lit);
}

// A car is held by standing it (its cruising speed set to 0, given back later): the car behind
// then queues behind it as traffic does.
void CrossingBarrier::HoldCars() {
  const vec3 rails = GetNode().Position();
  for (const auto& ref : ObstacleCar::All) {
    ObstacleCar* car = ref.Get();
    if (!car || std::any_of(_held.begin(), _held.end(), [&](const Held& h) { return h.car.Get() == car; })) continue;
    const vec3 to = rails - car->GetNode().Position();
    const float d = glm::length(vec2(to.x, to.z));
    if (d < holdTo || d > holdFrom) continue;
    if (glm::dot(glm::normalize(vec3(to.x, 0, to.z)), car->GetNode().Forward()) < 0.7f) continue;  // not heading for it
    _held.push_back({car, car->moveSpeed});
    car->moveSpeed = 0;
  }
}

void CrossingBarrier::ReleaseCars() {
  for (Held& h : _held)
    if (ObstacleCar* car = h.car.Get()) car->moveSpeed = h.speed;
  _held.clear();
}

// --- rain -----------------------------------------------------------------------------------

void WetLook::OnEnable() {
  Environment& env = GetWorld().System<RenderSystem>().GetEnvironment();
  env.wetness = wetness;
  _fogEndWas = env.fogEnd, _fogStartWas = env.fogStart;
  env.fogEnd = env.fogEnd * fogEndScale;
  env.fogStart = env.fogStart * fogEndScale;
  _applied = true;
}

void WetLook::OnDisable() {
  if (!_applied) return;
  _applied = false;
  if (RenderSystem* rs = GetWorld().FindSystem<RenderSystem>()) {
    Environment& env = rs->GetEnvironment();
    env.wetness = 0;
    env.fogEnd = _fogEndWas, env.fogStart = _fogStartWas;
  }
}

// --- sky lighting ---------------------------------------------------------------------------

namespace {
// What the sky alone does not say: how much ambient a dark sky needs to ride by, and whether
// the street lamps are on. The sun's colour, strength and direction come from the sky itself.
struct SkyLight {
  const char* material;
  const char* name;
  float ambient;      // × the ambient computed from the sky: dark skies give too little to ride by
  bool lampsOn;
  float nightLights;  // 0..1: windows lit
};
constexpr SkyLight kSkyLights[] = {
    {"Sky/ClearDay", "ClearDay", 1.0f, false, 0.0f},
    {"Sky/Sunset", "Sunset", 1.0f, false, 0.0f},
    {"Sky/Overcast", "Overcast", 1.1f, false, 0.0f},
    {"Sky/Dusk", "Dusk", 1.8f, true, 0.6f},
    {"Sky/Night", "Night", 6.0f, true, 1.0f},
};
}  // namespace

void SkyLighting::Tick() {
  const Environment& env = GetWorld().System<RenderSystem>().GetEnvironment();
  if (env.sky && (env.sky.get() != _applied || env.wetness != _wetness)) Apply(*env.sky);
}

void SkyLighting::Apply(const Material& sky) {
  _applied = &sky;
  Environment& env = GetWorld().System<RenderSystem>().GetEnvironment();
  _wetness = env.wetness;
  const SkyGradient g = SkyGradient::ReadFrom(sky);
  env.fogColor = vec4(g.horizon, 1);
  if (Light* sun = Light::Sun()) {
    // The light comes from where the sky draws its sun (or moon).
    const vec3 travel = g.LightDirection();
    sun->GetNode().SetRotation(LookRotation(travel, std::abs(travel.y) > 0.99f ? kForward : kUp));
    sun->color = g.lightColor;
    sun->intensity = g.lightIntensity * (env.wetness > 0 ? rainDimming : 1.0f);
  }
  for (const SkyLight& s : kSkyLights) {
    if (sky.name != s.material) continue;
    _skyName = s.name;
    env.ambientIntensity = s.ambient;
    env.nightLights = s.nightLights;
    if (Node* lamps = lampLights.Get()) lamps->SetActive(s.lampsOn);
    return;
  }
  _skyName = sky.name;
}

// --- report ---------------------------------------------------------------------------------

void WorldReport::Tick() {
  _timer -= Time::Delta();
  if (_timer > 0) return;
  _timer = 1.0f;
  Write();
}

void WorldReport::Write() {
  int carriages = 0, trains_ = 0, zonesOn = 0;
  for (auto& t : trains) {
    if (!t) continue;
    ++trains_;
    carriages += std::max(static_cast<int>(t->wagons.size()) - 1, 0);
  }
  const bool raining = rain && rain->ActiveInHierarchy();
  if (raining)
    for (RainZoneManager* m : rain->GetAllInChildren<RainZoneManager>())
      for (auto& z : m->zones) zonesOn += z && z->ActiveSelf();
  Report::Set("world", {{"cars", static_cast<int>(ObstacleCar::All.size())},
                        {"trains", trains_},
                        {"carriages", carriages},
                        {"sky", sky ? sky->SkyName() : std::string()},
                        {"raining", raining},
                        {"rainZonesOn", zonesOn}});
}

}  // namespace km::content
