// Sections: creation · the frame · targets and paths · steering and throttle · level crossings ·
// stuck and snapping
#include "bikes/BikeAI.h"

#include <cmath>

#include "bikes/EnemyBikeController.h"
#include "bikes/RaceStatus.h"
#include "bikes/RiderHold.h"
#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/nav/Navigation.h"
#include "platform/physics/RigidBody.h"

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
// A path longer than this many times the straight way, plus the slack, goes the wrong way round.
constexpr float kDetourFactor = 2.5f;
constexpr float kDetourSlack = 30.0f;
// Below this forward speed (units/s) the direction of travel says nothing about a slide.
constexpr float kTravelAimSpeed = 2.0f;
// A slide is steered through up to this slip angle (degrees). Beyond it the bike is not sliding
// but being shoved (a car carrying it along on its flank): aiming by all of that travel turns
// the nose into whatever shoves it and holds the bike there.
constexpr float kMaxTravelSlip = 30.0f;
// A feeler's last hit older than this is cast again whatever its turn (seconds).
constexpr float kFeelerMaxAge = 0.1f;
// World units, and seconds of the speed rolling back, that a back-out keeps clear behind.
constexpr float kLookBehind = 1.5f;
constexpr float kLookBehindTime = 0.3f;
// A closed crossing further ahead than this is none of the rider's business yet (world units).
constexpr float kCrossingReach = 70.0f;
// Within this of its waiting point a rider stops behind what is ahead (the barrier, the bike in
// front) instead of steering round it: the queue forms in files, not out across the pavement.
constexpr float kCrossingFeelersOff = 30.0f;
// Faster than the speed that still stops in time by this much, the rider brakes (units/s).
constexpr float kCrossingBrakeSlack = 0.5f;
// World units a waiting rider's feelers keep free ahead (from their origin past the bike's nose).
constexpr float kQueueGap = 1.0f;
// Slower than this at a crossing, the rider no longer turns its bars toward the path.
constexpr float kCrossingStandSpeed = 2.0f;
// Seconds to spare that a rider wants between crossing a barrier line and the booms coming down.
constexpr float kBoomMargin = 0.4f;
// Seconds to spare that a rider wants between a closed crossing opening and reaching its line.
constexpr float kOpenMargin = 0.5f;
// World units/s² a rider riding flat out is taken to gain at most, judging when it can be at a line.
constexpr float kFlatOutGain = 12.0f;

// The soonest a bike at `speed` can ride `distance`, gaining kFlatOutGain up to `topSpeed`.
float SecondsToLine(float distance, float speed, float topSpeed) {
  speed = std::max(speed, 0.0f);
  topSpeed = std::max(topSpeed, speed + 0.1f);
  const float rampTime = (topSpeed - speed) / kFlatOutGain;
  const float rampDistance = (speed + topSpeed) * 0.5f * rampTime;
  if (rampDistance >= distance)
    return (std::sqrt(speed * speed + 2 * kFlatOutGain * distance) - speed) / kFlatOutGain;
  return rampTime + (distance - rampDistance) / topSpeed;
}
// The race line: samples per leg between waypoints, how many samples on from the last match the
// nearest one is looked for, and how far off it a rider has lost its place (world units).
constexpr int kLineSamplesPerLeg = 6;
constexpr int kLineSearch = 40;
constexpr float kLineLost = 30.0f;
// Points of the line either side over which a bend's radius is measured (half a leg).
constexpr int kLineBendSpan = 3;
// Seconds of travel the speed plan looks past where the rider is: the time the brake lever takes
// to bite once the rider sees it is too fast.
constexpr float kDriveLag = 0.25f;
// Faster than the throttle's speed by more than this, easing off is too slow: the rider brakes,
// fully once it is kCornerBrakeSpan over (units/s).
constexpr float kCornerBrakeSlack = 1.0f;
constexpr float kCornerBrakeSpan = 3.0f;
// Running wide of the line at full lock: from this share of the line's half width out, the rider
// brakes, down to this share below its speed once kWideSpan further out.
constexpr float kWideFrom = 0.25f;
constexpr float kWideSpan = 0.5f;
constexpr float kWideSlowing = 0.2f;
// Out of a bend a rider opens the throttle this many times as quickly as it eases off into one.
constexpr float kExitFactor = 2.0f;

float Horizontal(const vec3& a, const vec3& b) { return glm::length(vec2(b.x - a.x, b.z - a.z)); }
// Its square: where only the nearer of two matters, the root is taken once at the end (the root
// of the smallest square is the smallest distance, to the last bit).
float HorizontalSquared(const vec3& a, const vec3& b) {
  const vec2 d(b.x - a.x, b.z - a.z);
  return glm::dot(d, d);
}

// Radius of the circle through three ground points (very large on a straight).
float BendRadius(const vec3& a, const vec3& b, const vec3& c) {
  const float cross = std::fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
  if (cross < 1e-4f) return 1e6f;
  return Horizontal(a, b) * Horizontal(b, c) * Horizontal(c, a) / (2 * cross);
}
}  // namespace

// --- creation --------------------------------------------------------------------------------------

void BikeAI::OnCreate() {
  controller = GetNode().Get<EnemyBikeController>();
  raceParticipant = GetNode().Get<RaceRider>();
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
  // Frames go on while the race is paused, with game time stopped. A rider that looked again
  // in them (the feelers take turns frame by frame) would come back from a pause on another line.
  if (Time::Delta() <= 0) return;
  RaceRider* me = raceParticipant.Get();
  RaceStatus* race = RaceStatus::Scene();
  if ((me && me->HasFinished()) || (race && !race->RaceStarted())) {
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
  const bool wasWaiting = crossingWait_ >= 0;
  crossingWait_ = CrossingWait(*c, waitPoint_);
  const bool waiting = crossingWait_ >= 0;
  recalcTimer -= dt;
  // On the race line the rider looks ahead along the road's own curve, as far as its speed
  // carries it in a moment: through an S-bend it already turns for the second bend while it
  // leaves the first. The path search then goes to that point, and only a way round something
  // (a car cut out of the mesh) takes the rider off the line.
  const bool useLine = followLine && !waiting;
  const float aimAhead = lineAheadBase + lineAheadPerSpeed * std::max(c->bikeVelocity.z, 0.0f);
  const vec3 lineAim = useLine ? LineAim(aimAhead) : vec3(0);
  // A closed crossing cuts the rails out of the mesh: a search over them would send the rider
  // the other way round the circuit. Until it opens the rider rides to its place in the queue.
  if (recalcTimer <= 0 || waiting != wasWaiting) {
    recalcTimer = pathRecalcInterval;
    // The search on the line goes as far ahead as the rider will ride before the next one, so
    // that what it found clear is still ahead of the rider when it is searched again.
    SearchPath(waiting  ? waitPoint_
               : useLine ? LineAim(aimAhead + std::max(c->bikeVelocity.z, 0.0f) * pathRecalcInterval)
                         : CurrentTarget());
  }
  currentSteerPoint = NextSteerPoint();
  // On the line the rider rides it, unless the search went round something out on the road;
  // then it takes the search's next corner ahead of it.
  if (useLine) {
    const bool searched = path.status == NavPathStatus::Complete && path.corners.size() >= 2;
    const int corner = searched && SomethingOnTheLine() ? CornerAhead() : -1;
    currentSteerPoint = corner > 0 ? path.corners[static_cast<size_t>(corner)] : lineAim;
  }
  const float a = HeadingError(currentSteerPoint);
  const float sensitivity = steerSensitivity > 0 ? steerSensitivity : 1e-6f;
  float feelers = 0;
  if (waiting && crossingWait_ < kCrossingFeelersOff) {
    // In the queue for the rails: what is ahead (the barrier, the bike in front) is to stop
    // behind, not to steer round.
    const float clear = ForwardClearance(dt);
    if (clear < feelerLength) crossingWait_ = std::min(crossingWait_, std::max(clear - kQueueGap, 0.0f));
  } else {
    feelers = ObstacleCorrection(dt);
    if (useLine && lineHalfWidth > 0 && feelers * lineOffset_ > 0) {
      // Near the road's edge the feelers may still turn the rider in, never push it over the kerb.
      const float room = lineHalfWidth - std::fabs(lineOffset_);
      if (room < kerbRoom) feelers *= Clamp01(room / std::max(kerbRoom, 1e-3f));
    }
  }
  const float s = Clamp(feelers + Clamp(a / sensitivity, -1, 1), -1, 1);
  // What pointing the right way allows, and the share of the bike's top speed the bends ahead do.
  const float pointing = ThrottleFor(a);
  float plan = useLine && lineGrip > 0 ? LineThrottle(*c) : CornerThrottle(*c);
  if (useLine) plan = std::min(plan, WideThrottle(*c, a));
  plannedSpeed_ = plan * c->MaxSpeed;
  const float th = std::min(pointing, plan);
  if (waiting) {
    WaitForCrossing(*c, s, th);
    return;
  }
  const bool arrived = Arrived();

  StuckTest(*c, arrived, dt);
  if (reverseTimer > 0 && SomethingBehind(*c)) reverseTimer = 0;  // the back-out is over: ride on round it
  if (reverseTimer > 0) {
    reverseTimer -= dt;
    c->aiVertical = -1;
    c->aiHorizontal = -s;
    c->aiBrake = false;
    return;
  }
  c->aiBrake = arrived;
  c->aiHorizontal = s;
  // Under the speed the bends allow the rider opens up as far as it dares: the drive pulls ever
  // more gently toward its target, so a throttle set to that speed would never reach it. Over
  // it the throttle holds that speed, and far over it the rider brakes, which slows the bike
  // much faster than a closed throttle does.
  const float over = c->bikeVelocity.z - plan * c->MaxSpeed;
  if (arrived) c->aiVertical = 0;
  else if (over > kCornerBrakeSlack) c->aiVertical = -Clamp01((over - kCornerBrakeSlack) / kCornerBrakeSpan);
  else c->aiVertical = Clamp((over > 0 ? th : pointing) + currentThrottleVariance, 0, 1);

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
    // A car across a narrow street cuts the way ahead out of the mesh, and the search then
    // finds the way round the rest of the circuit: turning back into the traffic is worse than
    // riding on at the waypoint, round the car by the feelers.
    float length = 0;
    for (size_t i = 1; i < path.corners.size(); ++i) length += glm::distance(path.corners[i - 1], path.corners[i]);
    if (length > kDetourFactor * glm::distance(a, b) + kDetourSlack) path.Clear();
    return;
  }
  // Waiting at a crossing the rider has nowhere to go but its place in the queue.
  if (crossingWait_ >= 0) return;
  if (++pathFailCount >= kFailuresBeforeSnap) {
    pathFailCount = 0;
    SnapToNearestWaypoint();
  }
}

int BikeAI::CornerAhead() const {
  const vec3 here = GetNode().Position();
  const vec3 heading = Head().Forward();
  for (size_t k = 1; k < path.corners.size(); ++k) {
    const vec3 to = path.corners[k] - here;
    if (to.x * heading.x + to.z * heading.z > 0 && Horizontal(here, path.corners[k]) > cornerArriveRadius)
      return static_cast<int>(k);
  }
  return -1;
}

bool BikeAI::SomethingOnTheLine() const {
  // The search's corners hug the inside of every bend, at the road's edge: the line already
  // takes that bend, wider and faster. Only a corner out on the road itself is something in the
  // way (a car cut out of the mesh), to be gone round by the corners.
  const int n = static_cast<int>(line_.size());
  if (lineHalfWidth <= 0 || lineIndex_ < 0 || n < 2) return true;
  const vec3 here = GetNode().Position();
  const vec3 heading = Head().Forward();
  for (size_t k = 1; k + 1 < path.corners.size(); ++k) {
    // A corner the rider has passed since the search is behind it, not in its way.
    const vec3 to = path.corners[k] - here;
    if (to.x * heading.x + to.z * heading.z <= 0 || Horizontal(here, path.corners[k]) <= cornerArriveRadius) continue;
    float nearest = 1e18f;
    for (int j = -kLineSearch / 4, i = ((lineIndex_ + j) % n + n) % n; j < kLineSearch; ++j, i = i + 1 == n ? 0 : i + 1)
      nearest = std::min(nearest, HorizontalSquared(path.corners[k], line_[i]));
    if (std::sqrt(nearest) < lineHalfWidth) return true;
  }
  return false;
}

vec3 BikeAI::NextSteerPoint() const {
  if (path.status == NavPathStatus::Invalid || path.corners.size() < 2) return CurrentTarget();
  const vec3 here = GetNode().Position();
  for (size_t i = 1; i < path.corners.size(); ++i)
    if (Horizontal(here, path.corners[i]) > cornerArriveRadius) return path.corners[i];
  return path.corners.back();
}

void BikeAI::BuildLine() {
  std::vector<vec3> points;
  for (const Ref<Node>& w : route)
    if (w) points.push_back(w->Position());
  line_ = CatmullRomCurve(points, loopRoute, kLineSamplesPerLeg);
  if (loopRoute && !line_.empty()) line_.pop_back();  // the loop's repeated first point
  const size_t n = line_.size();
  lineLeg_.resize(n);
  for (size_t i = 0; i < n; ++i) lineLeg_[i] = Horizontal(line_[i], line_[(i + 1) % n]);
  lineIndex_ = -1;
  PlanLineSpeeds();
}

void BikeAI::PlanLineSpeeds() {
  lineSpeed_.clear();
  const int n = static_cast<int>(line_.size());
  if (lineGrip <= 0 || n < 2 * kLineBendSpan + 1) return;
  // Each point's bend is measured over a few points either side (single points of the curve
  // wobble); its speed is the one at which lineGrip holds the bike on that radius.
  lineSpeed_.resize(n);
  for (int i = 0; i < n; ++i) {
    const int before = loopRoute ? (i + n - kLineBendSpan) % n : std::max(i - kLineBendSpan, 0);
    const int after = loopRoute ? (i + kLineBendSpan) % n : std::min(i + kLineBendSpan, n - 1);
    lineSpeed_[i] = std::sqrt(lineGrip * BendRadius(line_[before], line_[i], line_[after]));
  }
  // Then every point keeps only what still lets the rider brake for the points after it: from
  // the end back (twice round a loop, so the last bend reaches back over the line).
  const float decel = std::max(brakingDecel, 0.0f);
  for (int pass = 0; pass < (loopRoute ? 2 : 1); ++pass)
    for (int i = n - 1; i >= 0; --i) {
      const int next = i + 1 < n ? i + 1 : (loopRoute ? 0 : -1);
      if (next < 0) continue;
      const float leg = lineLeg_[i];
      lineSpeed_[i] = std::min(lineSpeed_[i], std::sqrt(lineSpeed_[next] * lineSpeed_[next] + 2 * decel * leg));
    }
}

float BikeAI::LineThrottle(const EnemyBikeController& c) const {
  // The slowest of the points the rider reaches before its brake would bite (kDriveLag): past
  // those, the plan already holds what braking must leave for.
  const int n = static_cast<int>(line_.size());
  if (lineSpeed_.size() != line_.size() || lineIndex_ < 0 || !(c.MaxSpeed > 0)) return 1;
  const float lead = std::max(c.bikeVelocity.z, 0.0f) * kDriveLag;
  float allowed = lineSpeed_[lineIndex_], covered = 0;
  for (int i = lineIndex_, steps = 0; covered <= lead && steps < n; ++steps) {
    const int next = i + 1 == n ? 0 : i + 1;
    if (!loopRoute && next == 0) break;
    covered += lineLeg_[i];
    allowed = std::min(allowed, lineSpeed_[next]);
    i = next;
  }
  return Clamp01(allowed / c.MaxSpeed);
}

vec3 BikeAI::PointAlongLine(int from, float ahead) const {
  const int n = static_cast<int>(line_.size());
  int i = from;
  for (int steps = 0; steps < n; ++steps) {
    const int next = i + 1 == n ? 0 : i + 1;
    if (!loopRoute && next == 0) return line_[i];
    const float leg = lineLeg_[i];
    if (ahead <= leg) return glm::mix(line_[i], line_[next], leg > 0 ? ahead / leg : 0.0f);
    ahead -= leg;
    i = next;
  }
  return line_[i];
}

vec3 BikeAI::LineAim(float ahead) {
  if (line_.empty()) BuildLine();
  const int n = static_cast<int>(line_.size());
  if (n < 2) return CurrentTarget();
  const vec3 here = GetNode().Position();
  // Searched forwards from the last match only, so a hairpin's far side is never taken for it.
  const int start = lineIndex_ < 0 ? 0 : lineIndex_;
  int best = start;
  float bestD = Horizontal(here, line_[best]);
  float bestSquared = HorizontalSquared(here, line_[best]);
  const int span = lineIndex_ < 0 ? n : std::min(n, kLineSearch);
  for (int k = 1, i = start + 1; k < span; ++k, ++i) {
    if (i == n) i = 0;
    // No nearer by its square, no nearer at all; nearer by it, the distances themselves decide
    // (two squares apart may have one root), so the first of equals stays the match.
    const float squared = HorizontalSquared(here, line_[i]);
    if (!(squared < bestSquared)) continue;
    const float d = std::sqrt(squared);
    if (d < bestD) bestD = d, bestSquared = squared, best = i;
  }
  // Lost (a snap, a rescue, a long way off): the next frame searches the whole line.
  lineIndex_ = bestD > kLineLost ? -1 : best;
  // Which side of the line the rider is, and how far (the line's heading from its neighbours).
  const vec3 along = line_[(best + 1) % n] - line_[(best + n - 1) % n];
  const vec3 dir = SafeNormalize(vec3(along.x, 0, along.z), kForward);
  lineOffset_ = (here.x - line_[best].x) * dir.z - (here.z - line_[best].z) * dir.x;
  vec3 aim = PointAlongLine(best, ahead);
  if (lineMaxCut > 0) {
    // The straight way to a point far round a bend crosses its inside kerb: the sagitta grows
    // with the square of the distance, so the aim comes nearer by the root of the excess.
    const vec3 middle = PointAlongLine(best, ahead * 0.5f);
    const float cut = Horizontal((here + aim) * 0.5f, middle);
    if (cut > lineMaxCut) aim = PointAlongLine(best, ahead * std::sqrt(lineMaxCut / cut));
  }
  return aim;
}

// --- steering and throttle -----------------------------------------------------------------------------

float BikeAI::HeadingError(const vec3& point) const {
  const vec3 local = Head().InverseTransformPoint(point);
  float error = std::atan2(local.x, local.z) * kRad2Deg;
  const EnemyBikeController* c = controller.Get();
  if (travelAim > 0 && c && std::fabs(c->bikeVelocity.z) > kTravelAimSpeed) {
    // The slip angle: positive when the bike slides to its right.
    const float slip = std::atan2(c->bikeVelocity.x, std::fabs(c->bikeVelocity.z)) * kRad2Deg;
    error -= Clamp(slip, -kMaxTravelSlip, kMaxTravelSlip) * Clamp01(travelAim);
  }
  return error;
}

float BikeAI::Feel(int feeler, const vec3& origin, const vec3& direction, float dt) {
  const EnemyBikeController* c = controller.Get();
  const float closing = c ? std::max(c->bikeVelocity.z, 0.0f) : 0.0f;
  feelerAge_[feeler] += dt;
  const bool due = nextFeeler_ < 0 || nextFeeler_ == feeler || feelerAge_[feeler] > kFeelerMaxAge;
  if (!due) {
    // What the feeler met last time is that much closer now (as if it stood still).
    const float last = feelerDistance_[feeler];
    return last >= feelerLength ? feelerLength : std::max(last - closing * feelerAge_[feeler], 0.0f);
  }
  RaycastHit hit;
  const bool met = Physics::Raycast(origin, direction, hit, feelerLength, obstacleMask, TriggerQuery::Ignore);
  feelerDistance_[feeler] = met ? hit.distance : feelerLength;
  feelerAge_[feeler] = 0;
  return feelerDistance_[feeler];
}

float BikeAI::ObstacleCorrection(float dt) {
  if (obstacleMask.Empty() || !(feelerLength > 0)) return 0;
  const Node& head = Head();
  const vec3 forward = head.Forward();
  const vec3 origin = head.Position() + kUp * feelerHeight + forward * feelerForward;
  const float dL = Feel(0, origin, AngleAxis(-feelerAngle, kUp) * forward, dt);
  const float dR = Feel(1, origin, AngleAxis(feelerAngle, kUp) * forward, dt);
  const float dF = Feel(2, origin, forward, dt);
  nextFeeler_ = (std::max(nextFeeler_, 0) + 1) % 3;
  float correction = 0;
  if (dL < feelerLength) correction += avoidStrength * (1 - dL / feelerLength);
  if (dR < feelerLength) correction -= avoidStrength * (1 - dR / feelerLength);
  if (dF < feelerLength) {
    // Away from the more crowded side; straight at a wall with both sides alike, to the left.
    const float push = avoidStrength * (1 - dF / feelerLength);
    correction += dL < dR ? push : -push;
  }
  return correction;
}

float BikeAI::ForwardClearance(float dt) {
  if (obstacleMask.Empty() || !(feelerLength > 0)) return feelerLength;
  const Node& head = Head();
  const vec3 forward = head.Forward();
  const vec3 origin = head.Position() + kUp * feelerHeight + forward * feelerForward;
  nextFeeler_ = 2;  // the forward one every frame while it matters
  return Feel(2, origin, forward, dt);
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
  // braking; the drive settles at throttle × MaxSpeed, so that speed is the throttle. A rider
  // aims on at the next waypoint well before it reaches a bend's apex, so the waypoints it has
  // aimed past count too, by their distance: a limit holds until the rider is at its corner and
  // eases off again as the rider leaves it behind, instead of ending while the bend still turns.
  const int count = static_cast<int>(route.size());
  if (cornerSpeeds.size() != route.size() || count == 0 || !(c.MaxSpeed > 0)) return 1;
  constexpr int kLookAhead = 4;  // waypoints, from the one aimed at
  constexpr int kLookBack = 3;   // waypoints aimed past
  const float decel = std::max(brakingDecel, 0.0f);
  const vec3 here = GetNode().Position();
  const int current = std::clamp(routeIndex, 0, count - 1);
  // The drive only eases toward a lower throttle: planned from where the bike is now, the rider
  // reaches the bend a few units/s over its speed and slides wide out of it. Planned from where
  // the bike will be once the drive has caught up, it arrives at the speed it meant to.
  const float lead = std::max(c.bikeVelocity.z, 0.0f) * kDriveLag;
  float allowed = 1e9f, along = 0;
  vec3 from = here;
  for (int k = -kLookBack; k < kLookAhead; ++k) {
    const int i = ((current + k) % count + count) % count;
    const Node* w = route[i].Get();
    if (!w) continue;
    const float corner = cornerSpeeds[i];
    float distance;
    if (k < 0) {
      distance = Horizontal(here, w->Position());
      // Still ahead: the leg from it onward starts in front of the rider.
      const Node* next = route[(i + 1) % count].Get();
      const vec3 leg = next ? next->Position() - w->Position() : vec3(0);
      const vec3 past = here - w->Position();
      if (past.x * leg.x + past.z * leg.z < 0) distance = std::max(distance - lead, 0.0f);
      else distance *= kExitFactor;
    } else {
      along += Horizontal(from, w->Position());
      from = w->Position();
      distance = std::max(along - lead, 0.0f);
    }
    if (corner > 0) allowed = std::min(allowed, std::sqrt(corner * corner + 2 * decel * distance));
  }
  return allowed >= 1e8f ? 1.0f : Clamp01(allowed / c.MaxSpeed);
}

float BikeAI::WideThrottle(const EnemyBikeController& c, float headingError) const {
  // At full lock and still drifting to the outside of the line, the bend is tighter than this
  // speed allows (a late turn-in, a bump): the rider brakes to tighten its line rather than ride
  // on over the kerb. Inside the line, or with steering to spare, nothing changes.
  const bool fullLock = std::fabs(headingError) >= steerSensitivity;
  const bool outside = headingError * lineOffset_ < 0;
  if (!fullLock || !outside || lineHalfWidth <= 0 || !(c.MaxSpeed > 0)) return 1;
  const float wide = Clamp01((std::fabs(lineOffset_) - kWideFrom * lineHalfWidth) / (kWideSpan * lineHalfWidth));
  if (wide <= 0) return 1;
  return Clamp01((1 - kWideSlowing * wide) * std::max(c.bikeVelocity.z, 0.0f) / c.MaxSpeed);
}

bool BikeAI::Arrived() const {
  if (loopRoute || route.empty() || routeIndex != static_cast<int>(route.size()) - 1) return false;
  return Horizontal(GetNode().Position(), CurrentTarget()) < waypointArriveRadius;
}

// --- level crossings ------------------------------------------------------------------------------------

float BikeAI::CrossingWait(const EnemyBikeController& c, vec3& waitPoint) const {
  const vec3 here = GetNode().Position();
  const vec3 heading = Head().Forward();
  const float speed = std::max(c.bikeVelocity.z, 0.0f);
  float nearest = -1;
  GetWorld().ForEach<RiderHold>([&](RiderHold* gate) {
    const float d = gate->WaitDistance(here, heading);
    if (d < 0 || d > kCrossingReach) return;
    // Too close to stop short of booms still coming down, or over the line before they are down
    // (with time to spare): over the rails, well ahead of the train.
    if (!gate->Blocking() && speed * speed > 2 * crossingCommitDecel * (d + gate->WaitMargin())) return;
    if (speed > kCrossingStandSpeed && (d + gate->WaitMargin()) / speed < gate->SecondsUntilBlocking() - kBoomMargin)
      return;
    // Open again before the rider could be at the line, riding flat out from here: no reason to
    // stand, and every reason to arrive at speed.
    if (const float open = gate->SecondsUntilOpen();
        open > 0 && SecondsToLine(d + gate->WaitMargin(), speed, c.MaxSpeed) > open + kOpenMargin)
      return;
    if (nearest < 0 || d < nearest) nearest = d, waitPoint = gate->WaitPoint(here);
  });
  return nearest;
}

void BikeAI::WaitForCrossing(EnemyBikeController& c, float steer, float throttle) {
  // The speed from which the rider still stops at its waiting point; the drive settles at
  // throttle × MaxSpeed, so that speed, as a share of MaxSpeed, caps the throttle.
  const float allowed = std::sqrt(2 * std::max(crossingDecel, 0.1f) * crossingWait_);
  const float speed = c.bikeVelocity.z;
  const float cap = c.MaxSpeed > 0 ? allowed / c.MaxSpeed : 0.0f;
  const bool brake = crossingWait_ <= 0 || speed > allowed + kCrossingBrakeSlack;
  // Standing in line is not being stuck: no back-out when the road opens again.
  stuckTimer = 0;
  reverseTimer = 0;
  c.aiBrake = brake;
  c.aiHorizontal = std::fabs(speed) < kCrossingStandSpeed ? 0.0f : steer;
  c.aiVertical = brake ? 0.0f : Clamp(std::min(throttle + currentThrottleVariance, cap), 0, 1);
}

// --- stuck and snapping ------------------------------------------------------------------------------------

void BikeAI::StuckTest(EnemyBikeController& c, bool arrived, float dt) {
  const bool backingOut = reverseTimer > 0;
  // The ground test is a ray: asked last, only when everything else says "stuck".
  if (!arrived && !backingOut && std::fabs(c.bikeVelocity.z) < stuckSpeed && c.groundedLastStep()) stuckTimer += dt;
  else if (!backingOut) stuckTimer = 0;
  if (stuckTimer >= stuckTime) {
    stuckTimer = 0;
    reverseTimer = reverseTime;
    ++backOuts_;
  }
}

bool BikeAI::SomethingBehind(const EnemyBikeController& c) const {
  // Backing out of one car into the one behind it helps nobody; a back-out looks over its
  // shoulder, as far as the bike rolls back in a moment.
  if (obstacleMask.Empty()) return false;
  const Node& head = Head();
  const vec3 back = -head.Forward();
  const float reach = kLookBehind + std::max(-c.bikeVelocity.z, 0.0f) * kLookBehindTime;
  return Physics::Raycast(head.Position() + kUp * feelerHeight + back * feelerForward, back, reach, obstacleMask,
                          TriggerQuery::Ignore);
}

void BikeAI::ResumeAt(int index) {
  if (!route.empty()) routeIndex = std::clamp(index, 0, static_cast<int>(route.size()) - 1);
  stuckTimer = 0;
  reverseTimer = 0;
  pathFailCount = 0;
  path.Clear();
  lineIndex_ = -1;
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
  lineIndex_ = -1;
  EnemyBikeController* c = controller.Get();
  RigidBody* sphere = c ? c->rb.Get() : nullptr;
  if (!sphere) return;
  vec3 p = route[nearest]->Position(), onMesh;
  if (Navigation::NearestPoint(p, kWaypointSnapRadius, onMesh)) p = onMesh;
  sphere->SetPosition(p + kUp);
  sphere->SetVelocity(vec3(0));
  sphere->SetAngularVelocity(vec3(0));
}
