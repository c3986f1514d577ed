#pragma once
// What walls and railings do to a bike. A glancing hit scrubs speed and turns the bike off the
// wall; a hard one throws the rider: the figure falls from the bike, which slides to a stop on
// its side, until the race's rescue sets both back on the race path (or, without a rescue, the
// rider gets back on where it lies). Pressing on along a wall only grinds the speed away.
// One per bike, on its root beside the controllers; whichever controller rides the bike hands it
// each physics step: Watch before riding, Sent after.
//
//   state    entered when                                      left when
//   riding   the bike starts; Recover()                        a hit above crashAngle at crashSpeed or more
//   down     that hit                                          Recover() (the rescue's set-down), or
//                                                              getUpTime has passed
//
// How a hit is seen: the world step takes from the sphere's velocity what a wall stops; what the
// bike sent into the step and what came out of it give the wall's direction and how square the
// hit was, and a short sweep toward that direction confirms it was a wall and not another bike.
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/physics/Physics.h"

namespace km {
class Node;
class RigidBody;
}  // namespace km

class BikeCrash : public km::Behaviour {
 public:
  km::LayerMask walls;         ///< what a bike can hit: walls, railings, barriers, cars
  float crashAngle = 35;       ///< degrees between the bike's path and the wall from which a fast hit throws the rider
  float crashSpeed = 13.9f;    ///< units/s (50 km/h): slower, even a square hit only stops the bike
  float scrub = 0.15f;         ///< share of the speed any hit takes
  float scrubPerSine = 0.6f;   ///< more per sine of the angle: 20 % at 5°, 35 % at 20°, 75 % square on
  float pushOff = 1.5f;        ///< units/s at least away from the wall after a hit
  float grind = 1.5f;          ///< per second: the speed lost while the bike keeps rubbing a wall
  float crashTime = 1.6f;      ///< seconds the rider lies by the bike before the rescue may set it down
  float getUpTime = 2.0f;      ///< seconds after which a rider with no rescue gets back on where it lies

  bool Down() const { return down_; }
  // Down long enough that the race may set the bike back on its path.
  bool ReadyForRescue() const { return down_ && downFor_ >= crashTime; }
  // The rider is back on the bike, which stands upright: the rescue calls it when it sets the
  // bike down.
  void Recover();
  int WallHits() const { return wallHits_; }
  int Crashes() const { return crashes_; }
  // Seconds from the last crash to the rider back on the bike (0 before any).
  float LastCrashSeconds() const { return lastCrashSeconds_; }

  // The physics step, before the bike rides: judges what the world step did to the velocity the
  // bike sent into it. True while the rider is down: the bike then takes no commands.
  bool Watch(km::RigidBody& sphere, km::RigidBody& body, float dt);
  // The physics step, after the bike rode: the velocity it sends into the world step.
  void Sent(const km::RigidBody& sphere);

  void OnStart() override;
  void Tick() override;

 private:
  struct Hit {
    km::vec3 normal{0};  // flat, away from the wall
    float sine = 0;      // of the angle between the path and the wall
    float speed = 0;     // flat speed before the hit
  };
  bool FindWall(const km::RigidBody& sphere, const km::vec3& lost, Hit& hit) const;
  void Glance(km::RigidBody& sphere, km::RigidBody& body, const km::vec3& before, const Hit& hit, float harder);
  void Throw(km::RigidBody& sphere, km::RigidBody& body, const km::vec3& before, const Hit& hit);
  void Grind(km::RigidBody& sphere, const Hit& hit, float dt);
  void ShowFall(float dt);
  void ShowRiding();

  struct Figure {
    km::Ref<km::Node> node;
    km::vec3 position{0};
    km::quat rotation{1, 0, 0, 0};
  };
  std::vector<Figure> riders_;
  km::Ref<km::Node> bodyMesh_;
  km::vec3 sent_{0}, sentFrom_{0};
  bool haveSent_ = false;
  bool down_ = false;
  float downFor_ = 0;
  float sinceContact_ = 1e9f, sinceHit_ = 1e9f;
  float fallSide_ = 1;  // +1: the bike falls on its right side
  int wallHits_ = 0, crashes_ = 0;
  float lastCrashSeconds_ = 0;
};
