#pragma once
// Runs a train along its TrainPath without pause: a distance counter moves at a speed that ramps
// toward its target, and every carriage places itself at its own distance behind the head.
//
//   state      isMoving   speed ramps toward
//   moving     true       min(speed, maxSpeed)
//   coasting   false      0 (then stands)
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"
#include "world/TrainPath.h"
#include "world/WagonController.h"

class TrainController : public km::Behaviour {
 public:
  km::Ref<TrainPath> path;                    ///< the line the train runs on
  std::vector<km::Ref<WagonController>> wagons;  ///< locomotive and carriages, placed in this order
  float speed = 12.0f;                        ///< target speed, world units/s
  float maxSpeed = 20.0f;                     ///< cap on the target, world units/s
  float acceleration = 4.0f;                  ///< world units/s²
  bool isMoving = true;                       ///< false: coasts to a stop
  float startDistance = 0.0f;                 ///< world units along the path at the start

  void SetSpeed(float targetSpeed);
  void Stop() { isMoving = false; }
  void Begin() { isMoving = true; }
  float Distance() const { return _distance; }
  float CurrentSpeed() const { return _currentSpeed; }

  void OnStart() override;
  void Tick() override;

 private:
  void ApplyToWagons();

  float _currentSpeed = 0;
  float _distance = 0;
};
