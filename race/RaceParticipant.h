#pragma once
// The race's record of one rider (the player's bike or a computer rider), on the bike's main
// object. Once per frame it checks whether the rider has reached the next waypoint of its
// route, counts waypoints and laps and marks itself finished after the last lap; RankScore is
// the single number by which the race manager orders all riders.
//
// Waypoints are reached strictly in order: only route[expected] is ever tested, so a rider who
// misses one must come back to it. Element 0 is the start/finish line: the first waypoint to
// reach is 1, and each lap ends on reaching 0.
#include <string>
#include <vector>

#include "bikes/RaceStatus.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

namespace km {
class Node;
}

class RaceParticipant : public RaceRider {
 public:
  std::vector<km::Ref<km::Node>> route;  ///< closed loop of waypoint markers, set per scene
  bool isPlayer = false;                 ///< true on the player's bike only
  std::string displayName = "Racer";     ///< set by the race manager's naming
  float arriveRadius = 35.0f;            ///< horizontal distance (world units) that counts as reached
  int seqCount = 0;                      ///< waypoints reached in sequence since the start
  int lapsCompleted = 0;
  bool finished = false;                 ///< set once, on completing the last lap
  int finishOrder = -1;                  ///< 1 for the first finisher; -1 while not finished
  float finishTime = -1.0f;              ///< seconds since the scene loaded at the finish; -1 before

  void Init(int laps);
  int Expected() const { return expected; }
  float RankScore() const;
  int CurrentLapDisplay() const;

  bool IsPlayer() const override { return isPlayer; }
  bool HasFinished() const override { return finished; }

  void Tick() override;

 private:
  // The waypoint at route[expected]; false when the route cannot be used (missing, under 2 points).
  bool NextWaypoint(km::Node*& waypoint) const;

  int expected = 0;
  int totalLaps = 0;
};
