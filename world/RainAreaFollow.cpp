/*
 * Places the node at the target's x and z; without a target it stays put.
 */
#include "world/RainAreaFollow.h"

#include "platform/core/Node.h"

using namespace km;

void RainAreaFollow::LateTick() {
  const Node* t = target.Get();
  if (!t) return;
  const vec3 p = t->Position();
  GetNode().SetPose({p.x, followHeight ? p.y : worldHeight, p.z}, kIdentity);
}
