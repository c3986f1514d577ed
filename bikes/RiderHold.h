#pragma once
// Something on the road that holds computer riders short of a line: a level crossing while a
// train comes. The scenery that owns it stands above the bikes, so the driver finds it by this
// face alone.
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"

class RiderHold : public km::Behaviour {
 public:
  // For a bike at `position` travelling along `direction`: how far it may still ride before it
  // must stand (world units, 0 when there already), or a negative value when it is not held.
  virtual float WaitDistance(const km::vec3& position, const km::vec3& direction) const = 0;
  // Where a bike at `position` waits.
  virtual km::vec3 WaitPoint(const km::vec3& position) const = 0;
  // Closed for good: whatever is between the lines stays held.
  virtual bool Blocking() const = 0;
  // World units short of the line that a bike's centre waits.
  virtual float WaitMargin() const = 0;
  // Seconds until it closes for good, while it is closing (0: closed already, or no knowing): a
  // rider who reaches the line sooner may still ride over.
  virtual float SecondsUntilBlocking() const { return 0; }
};
