#pragma once
// Named points of a bike model, filled by the model's builder: where the skids start, the wheels,
// the body, the handlebar pivot and the rider's limb targets. A record; nothing reads it while
// the game runs.
#include "platform/core/Behaviour.h"
#include "platform/core/Node.h"
#include "platform/core/Object.h"

struct AnimationPoints {
  km::Ref<km::Node> HandIkTargets;  ///< group of the hand targets
  km::Ref<km::Node> LegIkTargets;   ///< group of the foot targets
  km::Ref<km::Node> rightHand;
  km::Ref<km::Node> leftHand;
  km::Ref<km::Node> rightFoot;
  km::Ref<km::Node> leftFoot;
  km::Ref<km::Node> RootPositionTarget;
  km::Ref<km::Node> SpineTarget;
};

class BikeReferences : public km::Behaviour {
 public:
  km::Ref<km::Node> SkidmarkF;
  km::Ref<km::Node> SkidmarkB;
  km::Ref<km::Node> WheelF;
  km::Ref<km::Node> WheelB;
  km::Ref<km::Node> Body;
  km::Ref<km::Node> HandlePivot;
  AnimationPoints Animation_Points;
};
