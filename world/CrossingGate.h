#pragma once
// Where the race road crosses a railway: the part of a level crossing that riders must respect.
// Its owner (the crossing's barrier, which watches the trains) says when a train is coming and
// when the booms are down; the gate then holds computer riders short of its barrier lines and,
// once the booms are down, turns on what stops everyone else: the barriers' colliders and a cut
// in the navigation mesh over the rails.
//
//   state     entered when                             riders                     blockers
//   open      no train near                            ride over                  off
//   closed    a train is coming, booms lowering        stop short of the line     off
//   blocking  closed and the booms down, no bike       stop short of the line     on
//             between the lines (one there rides out)
//
// The node stands on the road centre over the rails, its +z along the road.
#include <vector>

#include "bikes/RiderHold.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class Node;
}

class CrossingGate : public RiderHold {
 public:
  float halfWidth = 8.0f;                   ///< world units either side of the road centre the gate covers
  float roadHalfWidth = 7.0f;               ///< world units either side of the road centre a bike may wait
  float stopLine = 5.5f;                    ///< world units along the road from the rails to each barrier line
  float waitMargin = 3.0f;                  ///< world units short of a barrier line that a bike's centre waits
  std::vector<km::Ref<km::Node>> blockers;  ///< the barriers' colliders and the rails' navigation cut

  bool Closed() const { return closed_; }
  bool Blocking() const override { return blocking_; }
  float WaitMargin() const override { return waitMargin; }
  float SecondsUntilBlocking() const override { return closed_ && !blocking_ ? secondsToDown_ : 0.0f; }
  // Called by the owner every frame: whether a train is coming, whether the booms are down, and
  // while they come down, how many seconds more they take.
  void SetState(bool closed, bool barriersDown, float secondsToDown = 0);

  // For a bike at `position` travelling along `direction`: how far it may still ride before it
  // must stand (world units, 0 when there already), or a negative value when the gate does not
  // hold it: open, beside the road, heading away, or past its barrier line already.
  float WaitDistance(const km::vec3& position, const km::vec3& direction) const override;
  // Where a bike at `position` waits: short of the barrier line on its side, as far from the
  // road's centre as it is now (so a queue stands side by side, not in one file).
  km::vec3 WaitPoint(const km::vec3& position) const override;
  // Whether the closed gate stands between two points near it on the road: one on each side of
  // the rails (a bike put back on the road at `b` from `a` would have jumped the train).
  bool Separates(const km::vec3& a, const km::vec3& b) const;

  void OnStart() override;

 private:
  bool BikeBetweenTheLines() const;
  void SetBlocking(bool on);

  bool closed_ = false;
  bool blocking_ = false;
  float secondsToDown_ = 0;
};
