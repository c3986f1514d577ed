#pragma once
// What makes the race camera feel fast: the view widens a few degrees with the player's speed,
// and jolts of the bike (a kerb, a landing) shake the camera a little. Sits on the race's virtual
// camera; the garage's display has none.
//
//   field of view   baseFieldOfView + extraFieldOfView × smooth((speed / MaxSpeed − widenFrom)
//                   / (1 − widenFrom)), followed with fovResponse seconds of lag
//   shake energy    + |change of the drive sphere's vertical speed| beyond joltThreshold, over
//                   fullJolt; capped at 1; falls by half every shakeHalfLife seconds
//   shake offset    shakeAmplitude × energy × two smooth waves (vertical, and half as much sideways)
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

class ArcadeBikeController;
namespace km {
class VirtualCamera;
}

class RaceCameraFeel : public km::Behaviour {
 public:
  km::Ref<ArcadeBikeController> bike;  ///< the player's bike; none: found on the camera's follow target
  float baseFieldOfView = 60.0f;   ///< degrees, standing still
  float extraFieldOfView = 7.0f;   ///< degrees added at top speed
  float widenFrom = 0.3f;          ///< speed / MaxSpeed where the widening starts, 0..1
  float fovResponse = 0.35f;       ///< seconds to close most of the gap to the target field of view
  float joltThreshold = 1.2f;      ///< units/s of vertical speed change in a frame that pass unnoticed
  float fullJolt = 6.0f;           ///< units/s of change beyond the threshold that shake fully
  float shakeAmplitude = 0.07f;    ///< world units at full shake
  float shakeHalfLife = 0.12f;     ///< seconds

  // The field of view asked for at a forward speed (units/s) on a bike of top speed maxSpeed.
  static float FieldOfViewForSpeed(float base, float extra, float widenFrom, float speed, float maxSpeed);
  float ShakeEnergy() const { return _energy; }

  void OnStart() override;
  void LateTick() override;

 private:
  void FindBike();

  km::Ref<km::VirtualCamera> _vcam;
  float _lastVertical = 0;
  bool _hasLast = false;
  float _energy = 0;
  float _phase = 0;
};
