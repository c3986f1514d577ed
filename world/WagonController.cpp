/*
 * Places one carriage at its own distance on the path, with position set directly and only
 * rotation eased.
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
  const quat goal = line->GetRotationAtDistance(d) * Euler(modelEulerOffset);
  // The first call snaps to the track. Later, 0.02 s at 12 per second turns 24% of the remaining
  // way.
  const quat turned = _init ? Slerp(node.Rotation(), goal, Clamp01(Time::Delta() * rotateSmooth)) : goal;
  node.SetPose(line->GetPositionAtDistance(d) + kUp * verticalOffset, turned);
  _init = true;
}
