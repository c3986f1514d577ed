#pragma once
// A civilian car that drives its own loop of waypoints as traffic for the riders to dodge. It is
// no physics vehicle: it turns toward its waypoint at a limited rate and moves along its nose,
// slowing behind another traffic car ahead and standing still before touching it. It takes no
// notice of the bikes (bikes bump into its collider, it does not bump back). Its box cuts the
// navigation mesh, so the computer riders' path searches go round it.
//
//   traffic factor   other car ahead (within forwardCone)   speed
//   1                none closer than avoidDistance          moveSpeed
//   0..1             at avoidDistance..minGap                scaled linearly
//   0                at minGap or closer                     stands still
#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class Node;
class Texture;
class NavBoxObstacle;
}  // namespace km

class ObstacleCar : public km::Behaviour {
 public:
  std::vector<km::Ref<km::Node>> route;                ///< the loop, driven in order, wrapping to 0
  int startWaypointIndex = 3;                          ///< the waypoint the car starts on (clamped)
  float moveSpeed = 12.0f;                             ///< cruising speed, world units/s
  float rotateSpeed = 80.0f;                           ///< largest turning rate, degrees/s
  float arriveRadius = 8.0f;                           ///< horizontal world units: waypoint reached
  std::vector<km::Ref<km::Node>> wheels;               ///< the visible wheels
  float wheelRadius = 0.35f;                           ///< world units, for the spin rate
  std::vector<std::shared_ptr<km::Texture>> skinTextures;  ///< paint jobs to choose from
  float avoidDistance = 7.0f;                          ///< world units: cars ahead closer slow this one
  float minGap = 3.5f;                                 ///< world units: this close to the car ahead, stand
  float forwardCone = 0.5f;                            ///< cosine: a car counts as ahead within ±60°

  // Every traffic car that is enabled, in the order they were enabled.
  static std::vector<km::Ref<ObstacleCar>> All;

  int CurrentIndex() const { return currentIndex; }
  // 0..1 of moveSpeed this car drives at now, from the cars ahead of it.
  float TrafficFactor() const;
  float CurrentSpeed() const { return _speed; }
  km::NavBoxObstacle* Obstacle() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnStart() override;
  void Tick() override;

 private:
  void FitObstacle();
  void Paint();
  void FindWheelCentres();
  void SpinWheels(float speed, float dt);

  int currentIndex = 0;
  km::Ref<km::NavBoxObstacle> obstacle;
  std::vector<km::vec3> wheelCenterLocal;
  float _speed = 0;
};
