#pragma once
// A computer driver for the player's bike, for headless runs and demos: it reads the race path
// from the bike's own participant and rides it through the player's input, exactly as the keys
// would (steering and throttle/brake axes), so everything downstream sees a player riding.
//
// Steering aims at a point on the smoothed path a little ahead (further at speed), partly from
// the direction the bike actually travels; the throttle
// holds a target speed that the path's tightest curve within braking distance allows.
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"

class RaceParticipant;

class Autopilot : public km::Behaviour {
 public:
  float lookAheadBase = 9.0f;      ///< world units ahead of the nearest path point at rest
  float lookAheadPerSpeed = 0.45f; ///< extra world units of look-ahead per unit of speed
  float fullLockAngle = 12.0f;     ///< degrees off the aim point that give full steering
  float cornerGrip = 8.0f;         ///< world units per second² of sideways grip the speed plan assumes
  float brakingDecel = 8.0f;       ///< world units per second² the speed plan assumes for braking
  float topSpeed = 200.0f;         ///< world units per second the plan never exceeds
  float planDistance = 120.0f;     ///< world units of path looked at for the speed plan
  float travelAim = 0.5f;          ///< 0..1: how far the aim is taken from the direction of travel
                                   ///< rather than the nose (a bike sliding wide travels off its heading)

  // The last commands given (−1..1), and the speeds the plan works with.
  float Steering() const { return steering_; }
  float Throttle() const { return throttle_; }
  float Speed() const { return speed_; }
  float TargetSpeed() const { return targetSpeed_; }

  // The path the driver follows: the route's waypoints smoothed as the road is.
  const std::vector<km::vec3>& Path() const { return path_; }

  void OnStart() override;
  void Tick() override;
  void OnDisable() override;

 private:
  void BuildPath();
  size_t NearestAhead(const km::vec3& p) const;
  size_t NearestAnywhere(const km::vec3& p) const;
  km::vec3 PointAlong(size_t from, float distance) const;
  float SpeedPlan(size_t from) const;

  std::vector<km::vec3> path_;
  std::vector<float> limit_;  // the cornering speed at each path point
  size_t nearest_ = 0;
  bool placed_ = false;  // the first nearest point was looked for over the whole path
  km::vec3 lastPos_{0};
  bool havePos_ = false;
  float speed_ = 0, targetSpeed_ = 0, steering_ = 0, throttle_ = 0;
};
