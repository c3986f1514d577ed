#include "content/autopilot/Autopilot.h"

#include <algorithm>
#include <cmath>

#include "bikes/ArcadeBikeController.h"

#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "race/RaceLaneMarkings.h"
#include "race/RaceParticipant.h"

using namespace km;

namespace {
constexpr int kSamplesPerLeg = 6;
// World units/s over the planned speed past which the driver brakes hard rather than easing off.
constexpr float kHardBrakeMargin = 5.0f;

float Flat(const vec3& a, const vec3& b) { return glm::length(vec2(b.x - a.x, b.z - a.z)); }

// Radius of the circle through three ground points (very large on a straight).
float Radius(const vec3& a, const vec3& b, const vec3& c) {
  float ab = Flat(a, b), bc = Flat(b, c), ca = Flat(c, a);
  float cross = std::fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
  if (cross < 1e-4f) return 1e6f;
  return ab * bc * ca / (2 * cross);
}
}  // namespace

void Autopilot::OnStart() {
  Input::SetAxisSmoothing(false);
  BuildPath();
}

void Autopilot::OnDisable() {
  Input::ClearScriptedAxis("Horizontal");
  Input::ClearScriptedAxis("Vertical");
}

void Autopilot::BuildPath() {
  path_.clear();
  RaceParticipant* me = GetNode().Get<RaceParticipant>();
  if (!me) me = GetNode().GetInChildren<RaceParticipant>();
  if (!me) return;
  std::vector<vec3> waypoints;
  for (auto& w : me->route)
    if (w) waypoints.push_back(w->Position());
  path_ = RaceLaneMarkings::BuildCurve(waypoints, true, kSamplesPerLeg);
  if (!path_.empty()) path_.pop_back();  // the loop's repeated first point
  const size_t n = path_.size();
  limit_.assign(n, topSpeed);
  if (n < 3) return;
  // The radius over a few points either side: single samples of a spline wobble.
  for (size_t i = 0; i < n; ++i) {
    const size_t span = 3;
    float r = Radius(path_[(i + n - span) % n], path_[i], path_[(i + span) % n]);
    limit_[i] = std::min(topSpeed, std::sqrt(cornerGrip * r));
  }
}

size_t Autopilot::NearestAhead(const vec3& p) const {
  // Searched forwards from the last match only, so a hairpin's far side is never mistaken for it.
  const size_t n = path_.size();
  size_t best = nearest_;
  float bestD = Flat(p, path_[best]);
  for (size_t k = 1; k < std::min<size_t>(n, 40); ++k) {
    size_t i = (nearest_ + k) % n;
    float d = Flat(p, path_[i]);
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

size_t Autopilot::NearestAnywhere(const vec3& p) const {
  size_t best = 0;
  for (size_t i = 1; i < path_.size(); ++i)
    if (Flat(p, path_[i]) < Flat(p, path_[best])) best = i;
  return best;
}

vec3 Autopilot::PointAlong(size_t from, float distance) const {
  const size_t n = path_.size();
  size_t i = from;
  for (size_t steps = 0; steps < n; ++steps) {
    size_t next = (i + 1) % n;
    float leg = Flat(path_[i], path_[next]);
    if (distance <= leg) return glm::mix(path_[i], path_[next], leg > 0 ? distance / leg : 0.0f);
    distance -= leg;
    i = next;
  }
  return path_[i];
}

float Autopilot::SpeedPlan(size_t from) const {
  // Whatever lies ahead must be reachable by braking from the speed allowed here.
  const size_t n = path_.size();
  float plan = topSpeed, covered = 0;
  size_t i = from;
  for (size_t steps = 0; steps < n && covered <= planDistance; ++steps) {
    plan = std::min(plan, std::sqrt(limit_[i] * limit_[i] + 2 * brakingDecel * covered));
    size_t next = (i + 1) % n;
    covered += Flat(path_[i], path_[next]);
    i = next;
  }
  return plan;
}

void Autopilot::Tick() {
  if (path_.size() < 3) {
    BuildPath();
    if (path_.size() < 3) return;
  }
  Node& bike = GetNode();
  vec3 p = bike.Position();
  float dt = Time::Delta();
  // The controller measures the body's own velocity every physics step; frames without a
  // step would read as standing still from positions alone.
  if (auto* controller = bike.Get<ArcadeBikeController>()) speed_ = std::fabs(controller->bikeVelocity.z);
  else if (havePos_ && dt > 0) speed_ = Flat(lastPos_, p) / dt;
  lastPos_ = p;
  havePos_ = true;

  if (!placed_) {
    // The first look is over the whole path: a grid slot behind the line lies nearest the path's
    // last leg, and the line ahead of it is across the pavement and its railing.
    nearest_ = NearestAnywhere(p);
    placed_ = true;
  }
  nearest_ = NearestAhead(p);
  vec3 aim = PointAlong(nearest_, lookAheadBase + lookAheadPerSpeed * speed_);
  vec3 forward = bike.Forward();
  forward.y = 0;
  vec3 toAim = aim - p;
  toAim.y = 0;
  float off = (glm::dot(forward, forward) > 1e-6f && glm::dot(toAim, toAim) > 1e-6f)
                  ? SignedAngle(forward, toAim, kUp)
                  : 0.0f;
  // Sideways slip: the angle between the nose and where the bike is really going.
  float slip = 0;
  if (auto* controller = bike.Get<ArcadeBikeController>())
    if (std::fabs(controller->bikeVelocity.z) > 2)
      slip = std::atan2(controller->bikeVelocity.x, std::fabs(controller->bikeVelocity.z)) * kRad2Deg;
  off -= slip * travelAim;
  steering_ = Clamp(off / fullLockAngle, -1, 1);

  targetSpeed_ = SpeedPlan(nearest_);
  // Pointing well away from the aim (off the line after a scrape, or from a grid slot beside the
  // road), the bike must first turn onto it: no faster than the bend that reaches the aim point
  // lets it, radius = look-ahead / (2 sin off).
  const float aimDistance = glm::length(toAim);
  const float sine = std::sin(std::min(std::fabs(off), 90.0f) * kDeg2Rad);
  if (sine > 1e-3f) targetSpeed_ = std::min(targetSpeed_, std::sqrt(cornerGrip * aimDistance / (2 * sine)));
  // The drive settles at throttle × MaxSpeed, so a part throttle holds a speed: full brake only
  // when far too fast, otherwise the throttle of the planned speed, and full gas below it.
  float maxSpeed = 0;
  if (auto* controller = bike.Get<ArcadeBikeController>()) maxSpeed = controller->MaxSpeed;
  if (speed_ > targetSpeed_ + kHardBrakeMargin) throttle_ = -1;
  else if (speed_ > targetSpeed_) throttle_ = maxSpeed > 0 ? Clamp(targetSpeed_ / maxSpeed, 0.15f, 1.0f) : 0.0f;
  else throttle_ = 1;

  Input::SetScriptedAxis("Horizontal", steering_);
  Input::SetScriptedAxis("Vertical", throttle_);
}
