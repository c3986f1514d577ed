#pragma once
// The computer rider's driver. Once per frame it decides the three commands of its bike's
// EnemyBikeController: steering, throttle and brake. It rides the race path's waypoints in order
// and, between them, steers along a route searched on the navigation mesh a few times a second
// (so it bends round scenery and the traffic that cuts itself out of the mesh); three feeler rays
// push it away from what is close ahead. It eases off in sharp bends, backs out when stuck, and
// puts itself back beside the nearest waypoint when it flies off the track or keeps failing to
// find a way.
//
//   state            entered when                               commands
//   holding          race not started, or participant finished  brake, no steering, no throttle
//   start delay      "GO!" came, startTimer > 0                 as holding
//   driving          started                                    steering s, throttle th + offset
//   arrived          last waypoint reached (loopRoute off)      steering s, no throttle, brake
//   backing out      slower than stuckSpeed for stuckTime       full reverse, steering mirrored, till
//                                                               reverseTime is up or something is close behind
//   repositioned     8 above or below the road's level there,   sphere set by the nearest waypoint
//                    or 3 failed searches
//   waiting          a level crossing ahead is closed            eases to a stop short of its barrier
//                                                               or the bike ahead, brakes there; no
//                                                               searches, never stuck
//
// With followLine the rider aims along the race path smoothed as the road is, a speed-dependent
// distance ahead, and searches its path to that point; where the way there is not straight (a
// car cut out of the mesh) it follows the search's corners instead.
//
// Distances to waypoints and corners are horizontal (heights ignored), from the AI's own node;
// heading, feelers and the fallback target come from the head (the bike body's node). The three
// feelers are cast together on the first frame and then one afresh per frame, in turn; between
// casts a hit draws nearer by the way the bike has ridden (a feeler is at most two frames old).
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/nav/NavPath.h"
#include "platform/physics/Physics.h"

class EnemyBikeController;
class RaceRider;

namespace km {
class Node;
}

class BikeAI : public km::Behaviour {
 public:
  std::vector<km::Ref<km::Node>> route;  ///< waypoints to follow in order: the scene's race path
  bool loopRoute = true;                 ///< after the last waypoint go on with waypoint 0
  float waypointArriveRadius = 5.0f;     ///< world units (horizontal) at which a waypoint is reached
  float pathRecalcInterval = 0.4f;       ///< seconds between two path searches
  float cornerArriveRadius = 2.0f;       ///< world units (horizontal) at which a path corner is passed
  float steerSensitivity = 35.0f;        ///< degrees of heading error that give full steering
  float maxThrottle = 1.0f;              ///< throttle on the straight, 0..1
  float slowDownAngle = 45.0f;           ///< degrees of heading error above which the throttle eases
  float minThrottle = 0.45f;             ///< throttle at a heading error of 120 degrees or more
  km::LayerMask obstacleMask;            ///< layers the feelers hit; empty switches avoidance off
  float feelerLength = 6.0f;             ///< world units, each feeler ray
  float feelerAngle = 22.0f;             ///< degrees of the side feelers from straight ahead
  float avoidStrength = 1.0f;            ///< steering from a feeler hit at zero distance
  float feelerHeight = 0.6f;             ///< world units of the feelers' origin above the head
  float feelerForward = 0.0f;            ///< world units of the feelers' origin ahead of the head: set it
                                         ///< past the bike's own nose, and the height low enough, for the
                                         ///< feelers to meet other bikes (which are lower than 0.6 above
                                         ///< a head) without meeting their own
  float travelAim = 0.0f;                ///< 0..1: how much of the heading error is taken from the way the
                                         ///< bike really travels rather than its nose (0: the nose only). A
                                         ///< bike sliding wide in a bend travels outside its heading; a rider
                                         ///< who aims by its travel turns in harder and stays on the road.
                                         ///< Only a slide's worth of it: a bike shoved far sideways (along a
                                         ///< car's flank) steers for its target instead
  bool followLine = false;               ///< aim along the race path smoothed as the road is (the race line),
                                         ///< not at the path search's next corner, wherever the way there is
                                         ///< clear; off: waypoints and path corners only
  float lineAheadBase = 9.0f;            ///< world units ahead on the race line that the rider aims at, at rest
  float lineAheadPerSpeed = 0.45f;       ///< and this much further per unit/s of speed
  float lineMaxCut = 0.0f;               ///< world units: the aim is drawn nearer where the straight way to
                                         ///< it would pass further than this inside the line (0: no limit)
  float lineHalfWidth = 0.0f;            ///< world units either side of the line that are road: nearer its
                                         ///< edge than kerbRoom, the feelers no longer push the rider outward
                                         ///< (0: they push wherever)
  float kerbRoom = 1.5f;                 ///< world units
  std::vector<float> cornerSpeeds;       ///< world units/s per waypoint of `route`: the speed to take it at
                                         ///< (the track's corner markers; empty: throttle by heading only)
  float brakingDecel = 20.0f;            ///< world units/s² of slowing the corner speeds allow for
  float lineGrip = 0.0f;                 ///< world units/s² of sideways pull the rider takes the race line's
                                         ///< bends with (followLine only): the line's own curve sets the speed
                                         ///< of every bend, in place of the waypoints' cornerSpeeds (0: those)
  float crossingDecel = 9.0f;            ///< world units/s² of slowing toward a closed level crossing
  float crossingCommitDecel = 16.0f;     ///< world units/s²: a rider who would need harder braking than this
                                         ///< to stop short of booms still coming down rides on over
  float stuckSpeed = 0.6f;               ///< world units/s of forward speed, either way, below which it may be stuck
  float stuckTime = 1.5f;                ///< seconds below stuckSpeed before backing out
  float reverseTime = 1.0f;              ///< seconds of one back-out
  float startDelay = 0.0f;               ///< seconds after "GO!" before driving
  float throttleVariance = 0.05f;        ///< spread of this rider's fixed throttle offset
  km::Ref<EnemyBikeController> controller;   ///< found on the same node when created
  km::Ref<RaceRider> raceParticipant;        ///< its race participant, found on the same node when created

  // What the driver is doing, for the race's displays, tools and tests.
  const km::NavPath& Path() const { return path; }
  int RouteIndex() const { return routeIndex; }
  int PathFailCount() const { return pathFailCount; }
  bool Started() const { return started; }
  bool WaitingAtCrossing() const { return crossingWait_ >= 0; }
  float StuckTimer() const { return stuckTimer; }
  float ReverseTimer() const { return reverseTimer; }
  float CurrentThrottleVariance() const { return currentThrottleVariance; }
  km::vec3 CurrentSteerPoint() const { return currentSteerPoint; }
  // The speed the bends ahead allow the rider now (world units/s): under it the rider opens up,
  // over it it holds or brakes.
  float PlannedSpeed() const { return plannedSpeed_; }
  // Fixes this rider's throttle offset (a scene that wants set paces, a test).
  void SetThrottleOffset(float offset) { currentThrottleVariance = offset; }
  // How often this rider needed help, for the race's report: snaps beside a waypoint, and
  // back-outs begun.
  int Repositions() const { return repositions_; }
  int BackOuts() const { return backOuts_; }
  // The race put the bike back on the path (a rescue): ride on toward route[index] afresh.
  void ResumeAt(int index);

  void OnCreate() override;
  void Tick() override;

  // Heights this far above (or below) the waypoints it rides between put the rider back by the
  // nearest waypoint (world units).
  static constexpr float kRepositionHeight = 8.0f;

 private:
  km::Node& Head() const;
  void Hold(EnemyBikeController& c) const;
  void AdvanceWaypoint();
  km::vec3 CurrentTarget() const;
  void SearchPath(const km::vec3& target);
  km::vec3 NextSteerPoint() const;
  bool SomethingOnTheLine() const;
  int CornerAhead() const;
  void BuildLine();
  km::vec3 LineAim(float ahead);
  km::vec3 PointAlongLine(int from, float ahead) const;
  float HeadingError(const km::vec3& point) const;
  float ObstacleCorrection(float dt);
  float Feel(int feeler, const km::vec3& origin, const km::vec3& direction, float dt);
  float ForwardClearance(float dt);
  float ThrottleFor(float headingError) const;
  float CornerThrottle(const EnemyBikeController& c) const;
  void PlanLineSpeeds();
  float LineThrottle(const EnemyBikeController& c) const;
  float WideThrottle(const EnemyBikeController& c, float headingError) const;
  bool Arrived() const;
  void StuckTest(EnemyBikeController& c, bool arrived, float dt);
  bool SomethingBehind(const EnemyBikeController& c) const;
  void SnapToNearestWaypoint();
  bool OffTheRoadLevel() const;
  float CrossingWait(const EnemyBikeController& c, km::vec3& waitPoint) const;
  void WaitForCrossing(EnemyBikeController& c, float steer, float throttle);

  km::NavPath path;
  // The race path smoothed as the road is, and the point of it last found nearest the rider.
  std::vector<km::vec3> line_;
  int lineIndex_ = -1;  // -1: search the whole line
  std::vector<float> lineSpeed_;  // per line point: the fastest a rider may pass it and still make what follows
  std::vector<float> lineLeg_;    // per line point: how far it is to the next one, seen from above
  float lineOffset_ = 0;  // world units right of the line, at the last aim
  int routeIndex = 0;
  float recalcTimer = 0;
  float stuckTimer = 0;
  float reverseTimer = 0;
  float startTimer = 0;
  bool started = false;
  float currentThrottleVariance = 0;
  int pathFailCount = 0;
  km::vec3 currentSteerPoint{0};
  float plannedSpeed_ = 0;
  // The feelers' last hits (world units; feelerLength: clear) and how long ago each was cast:
  // one is cast afresh each frame in turn, the others age by the way ridden since.
  float feelerDistance_[3] = {0, 0, 0};
  float feelerAge_[3] = {0, 0, 0};
  int nextFeeler_ = -1;  // -1: none cast yet, so the first frame casts all three
  float crossingWait_ = -1;  // world units left to ride before a closed crossing; -1: none ahead
  km::vec3 waitPoint_{0};     // where the rider waits for it
  int repositions_ = 0;
  int backOuts_ = 0;
};
