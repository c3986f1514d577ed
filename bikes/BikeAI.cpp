// Sections: creation · the frame · targets and paths · steering and throttle · stuck and snapping
#include "bikes/BikeAI.h"

#include <cmath>

#include "bikes/EnemyBikeController.h"
#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/nav/Navigation.h"
#include "platform/physics/RigidBody.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"

using namespace km;

namespace {
// How far the ends of a search, and a snapped rider, may be moved onto the mesh (world units).
constexpr float kSearchSnapRadius = 5.0f;
constexpr float kWaypointSnapRadius = 10.0f;
// Without a route the rider aims this far straight ahead (world units).
constexpr float kFallbackAhead = 20.0f;
// Heading error at which the throttle bottoms out at minThrottle (degrees).
constexpr float kFullSlowAngle = 120.0f;
constexpr int kFailuresBeforeSnap = 3;
// Below this forward speed (units/s) the direction of travel says nothing about a slide.
constexpr float kTravelAimSpeed = 2.0f;

float Horizontal(const vec3& a, const vec3& b) { return glm::length(vec2(b.x - a.x, b.z - a.z)); }
}  // namespace

// --- creation --------------------------------------------------------------------------------------

void BikeAI::OnCreate() {
  controller = GetNode().Get<EnemyBikeController>();
  raceParticipant = GetNode().Get<RaceParticipant>();
  path.Clear();
  startTimer = startDelay;
  currentThrottleVariance = Random::Range(-throttleVariance, throttleVariance);
  // Spread over one interval, so the riders' searches fall on different frames.
  recalcTimer = Random::Range(0.0f, pathRecalcInterval);
}

Node& BikeAI::Head() const {
  EnemyBikeController* c = controller.Get();
  if (c && c->bikeBody) return c->bikeBody->GetNode();
  return GetNode();
}

// --- the frame --------------------------------------------------------------------------------------

void BikeAI::Hold(EnemyBikeController& c) const {
  c.aiHorizontal = 0;
  c.aiVertical = 0;
  c.aiBrake = true;
}

void BikeAI::Tick() {
  EnemyBikeController* c = controller.Get();
  if (!c) return;
  RaceParticipant* me = raceParticipant.Get();
  RaceManager* race = RaceManager::Instance();
  if ((me && me->finished) || (race && !race->RaceStarted())) {
    Hold(*c);
    return;
  }
  if (OffTheRoadLevel()) {
    pathFailCount = 0;
    SnapToNearestWaypoint();
    return;
  }
  const float dt = Time::Delta();
  if (!started) {
    startTimer -= dt;
    if (startTimer > 0) {
      Hold(*c);
      return;
    }
    started = true;
  }

  AdvanceWaypoint();
  recalcTimer -= dt;
  if (recalcTimer <= 0) {
    recalcTimer = pathRecalcInterval;
    SearchPath(CurrentTarget());
  }
  currentSteerPoint = NextSteerPoint();
  const float a = HeadingError(currentSteerPoint);
  const float sensitivity = steerSensitivity > 0 ? steerSensitivity : 1e-6f;
  const float s = Clamp(ObstacleCorrection() + Clamp(a / sensitivity, -1, 1), -1, 1);
  const float th = std::min(ThrottleFor(a), CornerThrottle(*c));
  const bool arrived = Arrived();

  StuckTest(*c, arrived, dt);
  if (reverseTimer > 0) {
    reverseTimer -= dt;
    c->aiVertical = -1;
    c->aiHorizontal = -s;
    c->aiBrake = false;
    return;
  }
  c->aiBrake = arrived;
  c->aiHorizontal = s;
  c->aiVertical = arrived ? 0.0f : Clamp(th + currentThrottleVariance, 0, 1);
}

// --- targets and paths -------------------------------------------------------------------------------

void BikeAI::AdvanceWaypoint() {
  const int count = static_cast<int>(route.size());
  if (count == 0) return;
  routeIndex = std::clamp(routeIndex, 0, count - 1);
  Node* waypoint = route[routeIndex].Get();
  // A marker that is gone counts as passed: waiting for it would stop the rider for good.
  if (waypoint && Horizontal(GetNode().Position(), waypoint->Position()) >= waypointArriveRadius) return;
  if (routeIndex < count - 1) ++routeIndex;
  else if (loopRoute) routeIndex = 0;
}

bool BikeAI::OffTheRoadLevel() const {
  // Heights count from the road the rider is on, which on a track that climbs is not the
  // ground: the waypoints behind and ahead of it carry the road's height there.
  const int count = static_cast<int>(route.size());
  float low = 0, high = 0;
  if (count > 0) {
    const int i = std::clamp(routeIndex, 0, count - 1);
    Node* ahead = route[i].Get();
    Node* behind = route[(i + count - 1) % count].Get();
    if (ahead && behind) {
      low = std::min(ahead->Position().y, behind->Position().y);
      high = std::max(ahead->Position().y, behind->Position().y);
    }
  }
  const float y = GetNode().Position().y;
  return y > high + kRepositionHeight || y < low - kRepositionHeight;
}

vec3 BikeAI::CurrentTarget() const {
  if (!route.empty()) {
    const int i = std::clamp(routeIndex, 0, static_cast<int>(route.size()) - 1);
    if (Node* waypoint = route[i].Get()) return waypoint->Position();
  }
  const Node& head = Head();
  return GetNode().Position() + head.Forward() * kFallbackAhead;
}

void BikeAI::SearchPath(const vec3& target) {
  vec3 a = GetNode().Position(), b = target, onMesh;
  if (Navigation::NearestPoint(a, kSearchSnapRadius, onMesh)) a = onMesh;
  if (Navigation::NearestPoint(b, kSearchSnapRadius, onMesh)) b = onMesh;
  if (Navigation::FindPath(a, b, path) == NavPathStatus::Complete) {
    pathFailCount = 0;
    return;
  }
  if (++pathFailCount >= kFailuresBeforeSnap) {
    pathFailCount = 0;
    SnapToNearestWaypoint();
  }
}

vec3 BikeAI::NextSteerPoint() const {
  if (path.status == NavPathStatus::Invalid || path.corners.size() < 2) return CurrentTarget();
  const vec3 here = GetNode().Position();
  for (size_t i = 1; i < path.corners.size(); ++i)
    if (Horizontal(here, path.corners[i]) > cornerArriveRadius) return path.corners[i];
  return path.corners.back();
}

// --- steering and throttle -----------------------------------------------------------------------------

float BikeAI::HeadingError(const vec3& point) const {
  const vec3 local = Head().InverseTransformPoint(point);
  float error = std::atan2(local.x, local.z) * kRad2Deg;
  const EnemyBikeController* c = controller.Get();
  if (travelAim > 0 && c && std::fabs(c->bikeVelocity.z) > kTravelAimSpeed) {
    // The slip angle: positive when the bike slides to its right.
    const float slip = std::atan2(c->bikeVelocity.x, std::fabs(c->bikeVelocity.z)) * kRad2Deg;
    error -= slip * Clamp01(travelAim);
  }
  return error;
}

float BikeAI::ObstacleCorrection() const {
  if (obstacleMask.Empty() || !(feelerLength > 0)) return 0;
  const Node& head = Head();
  const vec3 forward = head.Forward();
  const vec3 origin = head.Position() + kUp * feelerHeight + forward * feelerForward;
  const vec3 left = AngleAxis(-feelerAngle, kUp) * forward;
  const vec3 right = AngleAxis(feelerAngle, kUp) * forward;
  auto feel = [&](const vec3& dir, float& distance) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, dir, hit, feelerLength, obstacleMask, TriggerQuery::Ignore)) {
      distance = feelerLength;
      return false;
    }
    distance = hit.distance;
    return true;
  };
  float correction = 0, dL = 0, dR = 0, dF = 0;
  if (feel(left, dL)) correction += avoidStrength * (1 - dL / feelerLength);
  if (feel(right, dR)) correction -= avoidStrength * (1 - dR / feelerLength);
  if (feel(forward, dF)) {
    // Away from the more crowded side; straight at a wall with both sides alike, to the left.
    const float push = avoidStrength * (1 - dF / feelerLength);
    correction += dL < dR ? push : -push;
  }
  return correction;
}

float BikeAI::ThrottleFor(float headingError) const {
  const float off = std::fabs(headingError);
  if (off <= slowDownAngle) return maxThrottle;
  const float span = kFullSlowAngle - slowDownAngle;
  const float t = span == 0 ? 0.0f : Clamp01((off - slowDownAngle) / span);
  return maxThrottle + (minThrottle - maxThrottle) * t;
}

float BikeAI::CornerThrottle(const EnemyBikeController& c) const {
  // The speed allowed now is the one from which the coming corners can still be reached by
  // braking; the drive settles at throttle × MaxSpeed, so that speed is the throttle. The
  // waypoint aimed past counts too (a rider aims on before it reaches a bend's apex), by its
  // distance, so its limit eases off again as the rider leaves it behind.
  const int count = static_cast<int>(route.size());
  if (cornerSpeeds.size() != route.size() || count == 0 || !(c.MaxSpeed > 0)) return 1;
  constexpr int kLookAhead = 4;  // waypoints, from the one aimed past
  const float decel = std::max(brakingDecel, 0.0f);
  const vec3 here = GetNode().Position();
  const int current = std::clamp(routeIndex, 0, count - 1);
  float allowed = 1e9f, along = 0;
  vec3 from = here;
  for (int k = -1; k < kLookAhead; ++k) {
    const int i = ((current + k) % count + count) % count;
    const Node* w = route[i].Get();
    if (!w) continue;
    float distance;
    if (k < 0) {
      distance = Horizontal(here, w->Position());
    } else {
      along += Horizontal(from, w->Position());
      from = w->Position();
      distance = along;
    }
    const float corner = cornerSpeeds[i];
    if (corner > 0) allowed = std::min(allowed, std::sqrt(corner * corner + 2 * decel * distance));
  }
  return allowed >= 1e8f ? 1.0f : Clamp01(allowed / c.MaxSpeed);
}

bool BikeAI::Arrived() const {
  if (loopRoute || route.empty() || routeIndex != static_cast<int>(route.size()) - 1) return false;
  return Horizontal(GetNode().Position(), CurrentTarget()) < waypointArriveRadius;
}

// --- stuck and snapping ------------------------------------------------------------------------------------

void BikeAI::StuckTest(EnemyBikeController& c, bool arrived, float dt) {
  const bool backingOut = reverseTimer > 0;
  // The ground test is a ray: asked last, only when everything else says "stuck".
  if (!arrived && !backingOut && std::fabs(c.bikeVelocity.z) < stuckSpeed && c.grounded()) stuckTimer += dt;
  else if (!backingOut) stuckTimer = 0;
  if (stuckTimer >= stuckTime) {
    stuckTimer = 0;
    reverseTimer = reverseTime;
    ++backOuts_;
  }
}

void BikeAI::ResumeAt(int index) {
  if (!route.empty()) routeIndex = std::clamp(index, 0, static_cast<int>(route.size()) - 1);
  stuckTimer = 0;
  reverseTimer = 0;
  pathFailCount = 0;
  path.Clear();
  recalcTimer = 0;  // a fresh route from where the bike now stands, at the next frame
}

void BikeAI::SnapToNearestWaypoint() {
  const int count = static_cast<int>(route.size());
  if (count == 0) return;
  const vec3 here = GetNode().Position();
  int nearest = -1;
  float best = 0;
  for (int i = 0; i < count; ++i) {
    Node* w = route[i].Get();
    if (!w) continue;
    const float d = glm::distance(here, w->Position());
    if (nearest < 0 || d < best) nearest = i, best = d;
  }
  if (nearest < 0) return;
  ++repositions_;
  routeIndex = (nearest + 1) % count;
  EnemyBikeController* c = controller.Get();
  RigidBody* sphere = c ? c->rb.Get() : nullptr;
  if (!sphere) return;
  vec3 p = route[nearest]->Position(), onMesh;
  if (Navigation::NearestPoint(p, kWaypointSnapRadius, onMesh)) p = onMesh;
  sphere->SetPosition(p + kUp);
  sphere->SetVelocity(vec3(0));
  sphere->SetAngularVelocity(vec3(0));
}
