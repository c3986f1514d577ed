/*
 * Tick moves a rider on by at most one waypoint per call, and laps, finish and ranking all follow
 * from that step. Init comes first, as it sets the lap total that ends the race.
 */
#include "race/RaceParticipant.h"

#include <algorithm>

#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "race/RaceManager.h"

void RaceParticipant::Init(int laps) {
  seqCount = 0;
  lapsCompleted = 0;
  finished = false;
  expected = 1;
  totalLaps = laps;
  finishOrder = -1;
  finishTime = -1.0f;
}

bool RaceParticipant::NextWaypoint(km::Node*& waypoint) const {
  if (route.size() < 2 || expected < 0 || expected >= static_cast<int>(route.size())) return false;
  waypoint = route[expected].Get();
  return waypoint != nullptr;
}

void RaceParticipant::Tick() {
  if (finished) return;
  km::Node* waypoint = nullptr;
  if (!NextWaypoint(waypoint)) return;
  RaceManager* manager = RaceManager::Instance();
  if (manager && !manager->RaceStarted()) return;

  km::vec3 here = GetNode().Position(), there = waypoint->Position();
  here.y = there.y = 0.0f;
  if (glm::distance(here, there) > arriveRadius) return;

  ++seqCount;
  int reached = expected;
  // On a route of 5, reaching 4 wraps to 0, and reaching 0 leads to 1.
  expected = (reached + 1) % static_cast<int>(route.size());
  if (reached != 0) return;

  ++lapsCompleted;
  if (lapsCompleted < totalLaps) return;
  finished = true;
  finishTime = km::Time::SinceSceneLoad();
  if (manager) manager->OnParticipantFinished(this);
}

float RaceParticipant::RankScore() const {
  // First place scores 999999 and second 999998, so earlier finishers rank higher.
  if (finished) return 1000000.0f - static_cast<float>(finishOrder);
  float d = 0.0f;
  km::Node* waypoint = nullptr;
  if (NextWaypoint(waypoint)) d = glm::distance(GetNode().Position(), waypoint->Position());
  // Five waypoints with 200 units to go score 4800, ahead of four with 10 to go at 3990.
  return 1000.0f * static_cast<float>(seqCount) - d;
}

int RaceParticipant::CurrentLapDisplay() const {
  int lap = lapsCompleted + 1;
  if (lap < 1) return 1;
  // After the last of 3 laps the sum is 4, so it is held at 3.
  if (lap > totalLaps) return totalLaps;
  return lap;
}
