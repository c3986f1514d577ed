#pragma once
// The two drivers of the proving ground: the player's autopilot, which rides the course through
// the player's own input (the named axes), and the opponent's scripted rider.
#include <vector>

#include "bikes/ArcadeBikeController.h"
#include "bikes/EnemyBikeController.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"

namespace km::content {

// Rides the player's bike round a closed loop of waypoints by feeding the "Horizontal",
// "Vertical" and "Jump" axes, and writes what the ride did into the run report ("proving"):
// top speed, laps, the worst lean of the body away from the ground, whether it ever tipped.
class CourseAutopilot : public Behaviour {
 public:
  std::vector<vec3> course;
  Ref<ArcadeBikeController> bike;
  float arriveRadius = 9.0f;      ///< units: a waypoint counts as passed this close
  float steerFullAngle = 25.0f;   ///< degrees of heading error that give full steering
  float cornerSpeed = 14.0f;      ///< units/s to slow to before a sharp turn
  float tipAngle = 45.0f;         ///< degrees from the ground normal that count as tipped over

  int Laps() const { return laps_; }
  float TopSpeed() const { return topSpeed_; }
  float WorstTilt() const { return worstTilt_; }
  bool Tipped() const { return tipped_; }
  float AirborneSeconds() const { return airborne_; }
  int Waypoint() const { return index_; }

  void OnStart() override;
  void Tick() override;
  void PhysicsTick() override;  // watches the tilt at every step
  void OnDisable() override;

 private:
  float TurnAhead() const;  // degrees the course turns at the next waypoint
  void WriteReport() const;

  int index_ = 1;
  int laps_ = 0;
  float topSpeed_ = 0;
  float worstTilt_ = 0;
  bool tipped_ = false;
  float airborne_ = 0;
};

// Replays a list of timed commands on an opponent bike, over and over.
class ScriptedRider : public Behaviour {
 public:
  struct Command {
    float seconds;
    float steer, throttle;
    bool brake;
  };
  std::vector<Command> commands;
  Ref<EnemyBikeController> bike;

  void Tick() override;

 private:
  size_t index_ = 0;
  float elapsed_ = 0;
};

}  // namespace km::content
