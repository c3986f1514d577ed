/*
 * Places one carriage from the head's distance: position is set exactly on each call, while
 * rotation eases toward the track's direction.
 */
#include "world/WagonController.h"

#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "world/TrainPath.h"

using namespace km;

void WagonController::Apply(float headDistance) {
  distanceTravelled = headDistance;
  TrainPath* line = path.Get();
  if (!line) return;
  const float d = headDistance - pathOffset;
  Node& node = GetNode();
  vec3 onLine;
  quat alongLine;
  line->GetPoseAtDistance(d, onLine, alongLine);
  // The model's turn is worked out again only when its offset changes.
  if (!_modelTurnMade || _modelTurnOf != modelEulerOffset) {
    _modelTurn = Euler(modelEulerOffset);
    _modelTurnOf = modelEulerOffset;
    _modelTurnMade = true;
  }
  const quat goal = alongLine * _modelTurn;
  // The first call takes the goal outright, having no earlier turn to ease from. Later, a
  // rateSmooth of 12 at 1/60 s covers 0.2 of the remaining turn.
  const quat turned = _init ? Slerp(node.Rotation(), goal, Clamp01(Time::Delta() * rotateSmooth)) : goal;
  node.SetPose(onLine + kUp * verticalOffset, turned);
  _init = true;
}
