/*
 * Integrates one head distance from a ramped speed on each tick and hands that same number to all
 * wagons, so their spacing cannot drift.
 */
#include "world/TrainController.h"

#include <algorithm>

#include "platform/core/Math.h"
#include "platform/core/Time.h"
#include "world/WagonController.h"

using namespace km;

void TrainController::SetSpeed(float targetSpeed) { speed = std::clamp(targetSpeed, 0.0f, std::max(maxSpeed, 0.0f)); }

void TrainController::OnStart() {
  _distance = startDistance;
  _currentSpeed = isMoving ? speed : 0.0f;
  for (auto& w : wagons)
    if (w && !w->path) w->path = path;
  ApplyToWagons();
}

void TrainController::Tick() {
  const float dt = Time::Delta();
  const float target = isMoving ? std::min(speed, maxSpeed) : 0.0f;
  _currentSpeed = MoveTowards(_currentSpeed, target, acceleration * dt);
  // Not wrapped or limited here: TrainPath folds or clamps the distance when a wagon queries it.
  _distance += dt * _currentSpeed;
  ApplyToWagons();
}

void TrainController::ApplyToWagons() {
  for (auto& w : wagons)
    if (w) w->Apply(_distance);
}
