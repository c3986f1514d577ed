#pragma once
// Keeps the rain emitter over a followed object (the camera) after all per-frame ticks, level
// and unturned whatever the target's rotation, so the rain always falls around the viewer.
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

namespace km {
class Node;
}

class RainAreaFollow : public km::Behaviour {
 public:
  km::Ref<km::Node> target;  ///< what the rain falls around
  bool followHeight = false; ///< take the target's height; off: worldHeight
  float worldHeight = 0.0f;  ///< world units: the emitter's height when not following

  void LateTick() override;
};
