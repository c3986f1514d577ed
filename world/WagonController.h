#pragma once
// One carriage (or the locomotive) of a train: handed the head's distance along the line, it
// stands pathOffset behind it, turned along the track, and eases its turn through the bends.
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "world/TrainPath.h"

class WagonController : public km::Behaviour {
 public:
  km::Ref<TrainPath> path;                     ///< taken from the train at its start when unset
  float pathOffset = 0.0f;                     ///< world units of track behind the head
  float verticalOffset = 0.0f;                 ///< world units above the curve
  float rotateSmooth = 12.0f;                  ///< per second: how fast the turn follows the track
  km::vec3 modelEulerOffset{0.0f, 0.0f, 180.0f};  ///< degrees: the model's fixed turn against the track
  float distanceTravelled = 0.0f;              ///< the head distance last handed over

  void Apply(float headDistance);

 private:
  bool _init = false;
  bool _modelTurnMade = false;
  km::vec3 _modelTurnOf{0};
  km::quat _modelTurn{1, 0, 0, 0};
};
