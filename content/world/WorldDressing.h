#pragma once
// Small behaviours that dress a track's world around the ones the race relies on: level-crossing
// barriers that close for a passing train, the wet look while it rains, lighting that suits the
// sky drawn for the race (street lamps lit after dark), and the world's line in the run report.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "world/CrossingGate.h"
#include "world/ObstacleCar.h"
#include "world/TrainController.h"

namespace km {
class Material;
class Node;
class Light;
}  // namespace km

namespace km::content {

// Lowers its booms while a train is near the crossing, along the line, and raises them after;
// traffic cars coming up to the lowered booms wait there (the ones behind queue on their own),
// and its gate holds the riders and, once the booms are down, bars the road.
//   state    when                                            booms                  cars
//   open     no train within warnDistance ahead / tail past  up (openAngle)         drive on
//   closed   a head within warnDistance before the crossing, lowering at swingSpeed wait short of it
//            or a train over it
class CrossingBarrier : public Behaviour {
 public:
  std::vector<Ref<TrainController>> trains;  ///< the trains of this railway
  std::vector<float> trainLengths;           ///< world units from each head to its tail
  std::vector<Ref<Node>> booms;              ///< pivots, turned about their own z
  std::vector<Ref<Node>> lamps;              ///< blink while closed
  Ref<CrossingGate> gate;                    ///< what holds the riders; told the state every frame
  float crossingDistance = 0;                ///< world units along the line to the crossing
  float pathLength = 0;                      ///< the line's length when it loops, else 0
  float warnDistance = 80;                   ///< world units before the crossing the booms fall
  float clearDistance = 6;                   ///< world units the tail must be past it
  float openAngle = 82;                      ///< degrees of a raised boom
  float swingSpeed = 45;                     ///< degrees per second
  float holdFrom = 18;                       ///< world units before the rails a car starts waiting
  float holdTo = 6;                          ///< world units before the rails: closer, it drives on

  bool Closed() const { return _closed; }
  // Whether a train with its head at `head` and `length` long holds the crossing closed.
  bool TrainNear(float head, float length) const;
  // Seconds until a near train with its head at `head`, `length` long, running at `speed`, is
  // clear of the crossing (0: no knowing, it stands).
  float SecondsUntilClear(float head, float length, float speed) const;

  void Tick() override;

 private:
  // How far a head at `head` is past the crossing along the line (negative: still coming).
  float HeadPast(float head) const;
  void HoldCars();
  void ReleaseCars();

  bool _closed = false;
  bool _placed = false;
  float _angle = 82;
  float _blink = 0;
  struct Held {
    Ref<ObstacleCar> car;
    float speed;
  };
  std::vector<Held> _held;
};

// While its node is on (it rains), "Lit" surfaces facing up look wet and the distance closes in;
// off, all of that is as it was. (SkyLighting dims the sun behind the rain clouds.)
class WetLook : public Behaviour {
 public:
  float wetness = 1.0f;     ///< 0..1
  float fogEndScale = 0.6f; ///< × the fog's near and far distances while it rains

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool _applied = false;
  float _fogEndWas = 0, _fogStartWas = 0;
};

// Follows the sky the ambience chose: the sun's direction, colour and strength (as the sky draws
// its sun), the fog's colour (the sky's horizon), the lit windows and the street lamps' pools of
// light after dark, and the sun dimmed while it rains. Works only when the sky or the rain changes.
class SkyLighting : public Behaviour {
 public:
  Ref<Node> lampLights;     ///< the lamps' light pools, on after dark
  float rainDimming = 0.6f; ///< × the sun's intensity while it rains

  const std::string& SkyName() const { return _skyName; }
  void Tick() override;

 private:
  void Apply(const Material& sky);
  const Material* _applied = nullptr;
  float _wetness = 0;
  std::string _skyName;
};

// Writes the world's line of the run report ("world"): cars, carriages, trains, the sky and the
// rain, once a second.
class WorldReport : public Behaviour {
 public:
  Ref<Node> rain;
  Ref<SkyLighting> sky;
  std::vector<Ref<TrainController>> trains;  ///< each with its locomotive first
  void OnStart() override { Write(); }
  void Tick() override;
  void Write();

 private:
  float _timer = 0;
};

}  // namespace km::content
