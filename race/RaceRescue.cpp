// Sections: creation · the frame · reasons · setting down · the fade
#include "race/RaceRescue.h"

#include <algorithm>
#include <cmath>

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeAI.h"
#include "bikes/BikeCrash.h"
#include "bikes/EnemyBikeController.h"
#include "bikes/MobileInput.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/nav/Navigation.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiRect.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "world/CrossingGate.h"

using namespace km;

namespace {
// The veil sits over the race screens (200) and under the dialogs.
constexpr int kVeilOrder = 400;
// A bike whose top points below this much of world up lies on its back (about 95°).
constexpr float kUpsideDown = -0.1f;
constexpr float kTryingToRide = 0.1f;  // throttle (either way) that counts as trying to move
// World units short of its waiting point at a closed crossing within which a bike is held there.
constexpr float kAtTheBarrier = 3.0f;
// Legs of the race path behind the rider's place that it may still be riding beside.
constexpr int kLegsBehind = 4;
// The bike is set down this high over the waypoint, so its wheel drops onto the road.
constexpr float kDropHeight = 0.15f;

float Flat(const vec3& a, const vec3& b) { return glm::length(vec2(b.x - a.x, b.z - a.z)); }

float FlatDistanceToSegment(const vec3& p, const vec3& a, const vec3& b) {
  const vec2 q(p.x, p.z), s(a.x, a.z), e(b.x, b.z);
  const vec2 d = e - s;
  const float len2 = glm::dot(d, d);
  const float t = len2 > 1e-8f ? Clamp01(glm::dot(q - s, d) / len2) : 0.0f;
  return glm::length(q - (s + d * t));
}
}  // namespace

// --- creation --------------------------------------------------------------------------------------

void RaceRescue::OnCreate() {
  Node& n = GetNode();
  if (!participant) participant = n.Get<RaceParticipant>();
  bike_ = n.Get<ArcadeBikeController>();
  enemy_ = n.Get<EnemyBikeController>();
  ai_ = n.Get<BikeAI>();
  crash_ = n.Get<BikeCrash>();
  auto bad = [](float v) { return !(v > 0) || !std::isfinite(v); };
  // A tuning that would rescue every frame, or never, is a scene fault: say so and ride on with
  // the defaults.
  const RaceRescue defaults;
  auto check = [&](float& v, float fallback, const char* name) {
    if (!bad(v)) return;
    LogWarning(Str("rescue on \"", n.Name(), "\": ", name, " = ", v, " must be above 0; ", fallback, " is used"));
    v = fallback;
  };
  check(stuckSpeed, defaults.stuckSpeed, "stuckSpeed");
  check(stuckTime, defaults.stuckTime, "stuckTime");
  check(offCircuitDistance, defaults.offCircuitDistance, "offCircuitDistance");
  check(offCircuitTime, defaults.offCircuitTime, "offCircuitTime");
  check(upsideDownTime, defaults.upsideDownTime, "upsideDownTime");
  check(offGroundTime, defaults.offGroundTime, "offGroundTime");
  check(fadeTime, defaults.fadeTime, "fadeTime");
  check(meshCheckInterval, defaults.meshCheckInterval, "meshCheckInterval");
}

// --- the frame ---------------------------------------------------------------------------------------

bool RaceRescue::RaceOn() const {
  const RaceParticipant* me = participant.Get();
  const RaceManager* race = RaceManager::Instance();
  return me && race && race->RaceStarted() && !me->finished;
}

bool RaceRescue::IsPlayer() const {
  const RaceParticipant* me = participant.Get();
  return me && me->isPlayer;
}

void RaceRescue::Tick() {
  const float dt = Time::Delta();
  const bool playerAsked = IsPlayer() && MobileInput::TakeRescueRequest();
  CountHits(RaceOn());
  if (!RaceOn()) {
    Cancel();
    requested_ = false;
    return;
  }
  requested_ = requested_ || playerAsked;
  CheckMesh(dt);

  switch (phase_) {
    case Phase::Watching: {
      const Reason why = Watch(dt);
      if (why == Reason::None) return;
      lastReason_ = why;
      requested_ = false;
      phase_ = Phase::Fading;
      phaseTime_ = 0;
      return;
    }
    case Phase::Fading:
      phaseTime_ += dt;
      ShowFade(FadeAlpha());
      if (phaseTime_ < fadeTime) return;
      SetDown();
      phase_ = Phase::Returning;
      phaseTime_ = 0;
      return;
    case Phase::Returning:
      phaseTime_ += dt;
      ShowFade(FadeAlpha());
      if (phaseTime_ < fadeTime) return;
      phase_ = Phase::Watching;
      ShowFade(0);
      return;
  }
}

void RaceRescue::CountHits(bool racing) {
  const BikeCrash* k = crash_.Get();
  if (!k) return;
  if (racing) {
    wallHits_ += k->WallHits() - hitsSeen_;
    crashes_ += k->Crashes() - crashesSeen_;
  }
  hitsSeen_ = k->WallHits();
  crashesSeen_ = k->Crashes();
}

// --- reasons -------------------------------------------------------------------------------------------

float RaceRescue::Throttle() const {
  if (const EnemyBikeController* e = enemy_.Get(); e && e->Enabled()) return e->aiVertical;
  return IsPlayer() ? MobileInput::Vertical() : 0.0f;
}

RaceRescue::Reason RaceRescue::Watch(float dt) {
  ArcadeBikeController* c = bike_.Get();
  if (!c || !c->bikeBody) return requested_ ? Reason::Requested : Reason::None;
  // The opponent's controller keeps the donor's bikeVelocity current, so both read alike.
  const float speed = glm::length(c->bikeVelocity);
  const bool trying = std::fabs(Throttle()) > kTryingToRide;
  if (speed < stuckSpeed && trying && !HeldAtCrossing()) {
    stuckFor_ += dt;
    secondsStuck_ += dt;
  } else {
    stuckFor_ = 0;
  }
  offFor_ = OffPath(offCircuitDistance) ? offFor_ + dt : 0.0f;
  const float up = glm::dot(c->bikeBody->Rotation() * kUp, kUp);
  upsideDownFor_ = up < kUpsideDown ? upsideDownFor_ + dt : 0.0f;
  EnemyBikeController* e = enemy_.Get();
  const bool onGround = e && e->Enabled() ? e->groundedLastStep() : bike_->groundedLastStep();
  offGroundFor_ = onGround ? 0.0f : offGroundFor_ + dt;

  if (requested_) return Reason::Requested;
  if (crash_ && crash_->ReadyForRescue()) return Reason::Crashed;
  if (stuckFor_ >= stuckTime) return Reason::Stuck;
  if (offFor_ >= offCircuitTime) return Reason::OffCircuit;
  if (upsideDownFor_ >= upsideDownTime) return Reason::UpsideDown;
  if (offGroundFor_ >= offGroundTime) return Reason::OffTheGround;
  return Reason::None;
}

bool RaceRescue::BeyondClosedCrossing(const vec3& point) const {
  const vec3 here = GetNode().Position();
  bool beyond = false;
  GetWorld().ForEach<CrossingGate>([&](CrossingGate* gate) { beyond |= gate->Separates(here, point); });
  return beyond;
}

bool RaceRescue::HeldAtCrossing() const {
  // Pressing on against a closed level crossing's barrier is waiting for the train, not stuck.
  const vec3 here = GetNode().Position();
  const vec3 heading = bike_ && bike_->bikeBody ? bike_->bikeBody->Rotation() * kForward : GetNode().Forward();
  bool held = false;
  GetWorld().ForEach<CrossingGate>([&](CrossingGate* gate) {
    const float d = gate->WaitDistance(here, heading);
    held |= d >= 0 && d < kAtTheBarrier;
  });
  return held;
}

bool RaceRescue::OffPath(float limit) const {
  // Only the legs around the rider's place in the lap: the path may pass close by itself
  // elsewhere (a hairpin's other side), which must not count as being on it. Four legs back,
  // because the starting grid stretches that far behind the line on a short final leg: its
  // back rows are on the road, not off the circuit to be set down at the line.
  const RaceParticipant* me = participant.Get();
  const int n = static_cast<int>(me->route.size());
  if (n < 2) return false;
  const vec3 here = GetNode().Position();
  // A rider on the circuit is nearly always beside the leg it rides, so that one is asked
  // first and the rest only while none is near enough: one leg within the limit settles it.
  const int expected = me->Expected();
  float best = 1e9f;
  // Legs by their end: the expected waypoint's, then outward, two ahead and kLegsBehind back.
  for (int r = 0; r < kLegsBehind; ++r)
    for (int k : {r, -r}) {
      if ((r == 0 && k < 0) || k > 2) continue;
      const Node* a = me->route[((expected + k - 1) % n + n) % n].Get();
      const Node* b = me->route[((expected + k) % n + n) % n].Get();
      if (!a || !b) continue;
      const float d = FlatDistanceToSegment(here, a->Position(), b->Position());
      if (d <= limit) return false;
      best = std::min(best, d);
    }
  // No leg to measure from (all waypoints gone) counts as on the path.
  return best > 1e8f ? 0.0f > limit : best > limit;
}

void RaceRescue::CheckMesh(float dt) {
  meshTimer_ -= dt;
  if (meshTimer_ > 0) return;
  meshTimer_ += meshCheckInterval;
  if (meshTimer_ <= 0) meshTimer_ = meshCheckInterval;
  if (!Navigation::Mesh()) return;
  const vec3 here = GetNode().Position();
  vec3 onMesh;
  const bool found = Navigation::NearestPoint(here, offMeshTolerance + 2.0f, onMesh);
  if (!found || Flat(here, onMesh) > offMeshTolerance) secondsOffMesh_ += meshCheckInterval;
}

// --- setting down ----------------------------------------------------------------------------------------

void RaceRescue::SetDown() {
  RaceParticipant* me = participant.Get();
  ArcadeBikeController* c = bike_.Get();
  const int n = me ? static_cast<int>(me->route.size()) : 0;
  if (!c || !c->rb || !c->bikeBody || n < 2) return;
  int next = ((me->Expected() % n) + n) % n;
  int last = (next - 1 + n) % n;
  // A bike held (or thrown) at a closed level crossing already counts the waypoint beyond the
  // rails as passed when it lies within reach: it goes back down on its own side of the train.
  for (int back = 0; back < n - 1 && me->route[last] && BeyondClosedCrossing(me->route[last]->Position()); ++back) {
    next = last;
    last = (last - 1 + n) % n;
  }
  const Node* from = me->route[last].Get();
  const Node* to = me->route[next].Get();
  if (!from || !to) return;
  vec3 along = to->Position() - from->Position();
  along.y = 0;
  along = SafeNormalize(along, kForward);

  RigidBody& sphere = *c->rb;
  RigidBody& body = *c->bikeBody;
  const SphereCollider* wheel = sphere.GetNode().Get<SphereCollider>();
  const float radius = wheel ? wheel->radius : 0.5f;
  body.SetRotation(LookRotation(along, kUp));
  body.SetAngularVelocity(vec3(0));
  body.SetVelocity(vec3(0));
  sphere.SetPosition(from->Position() + kUp * (radius + kDropHeight));
  sphere.SetVelocity(vec3(0));
  sphere.SetAngularVelocity(vec3(0));
  c->bikeVelocity = vec3(0);
  if (EnemyBikeController* e = enemy_.Get()) e->bikeVelocity = vec3(0);
  if (BikeCrash* k = crash_.Get()) k->Recover();
  if (BikeAI* ai = ai_.Get()) ai->ResumeAt(next);
  stuckFor_ = offFor_ = upsideDownFor_ = offGroundFor_ = 0;
  ++rescues_;
  static const char* const kWhy[] = {"",          "stuck",          "off the circuit", "upside down",
                                     "asked for", "off the ground", "thrown off"};
  Log(Str("[race] ", me->displayName, " rescued (", kWhy[static_cast<int>(lastReason_)], ") at waypoint ", last));
}

void RaceRescue::Cancel() {
  if (phase_ == Phase::Watching) return;
  phase_ = Phase::Watching;
  phaseTime_ = 0;
  ShowFade(0);
}

// --- the fade ---------------------------------------------------------------------------------------------

float RaceRescue::FadeAlpha() const {
  if (!IsPlayer() || fadeTime <= 0) return 0;
  switch (phase_) {
    case Phase::Fading: return Clamp01(phaseTime_ / fadeTime);
    case Phase::Returning: return 1 - Clamp01(phaseTime_ / fadeTime);
    default: return 0;
  }
}

void RaceRescue::ShowFade(float alpha) {
  if (!IsPlayer()) return;
  if (!veil_ && alpha <= 0) return;
  if (!veil_) {
    UiCanvas* canvas = UiCanvas::Create(&GetNode(), "RescueVeil", kVeilOrder);
    canvas->acceptsPointer = false;
    UiRect* rect = UiRect::Create(&canvas->GetNode(), "Veil");
    rect->Stretch();
    UiImage* image = rect->GetNode().Add<UiImage>();
    image->touchTarget = false;
    veil_ = image;
  }
  veil_->colour = vec4(0, 0, 0, alpha);
  veil_->GetNode().SetActive(alpha > 0);
}
