#pragma once
// A small race arena for the race tests: a square-ish loop of waypoints under "RacePath", a race
// manager and riders placed by hand. Riders are moved by teleporting them onto waypoints, so a
// test reads like the laps it rides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Node.h"
#include "platform/core/Scenes.h"
#include "platform/core/World.h"
#include "platform/online/AnalyticsLog.h"
#include "profile/GarageSelection.h"
#include "profile/OnlineNames.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {

struct ArenaPlan {
  int waypoints = 4;
  float spacing = 200.0f;  // far apart compared with the 35-unit arrival radius
  int riders = 3;          // rider 0 is the player unless playerIndex says otherwise
  int playerIndex = 0;     // -1: nobody is the player
  int totalLaps = 2;
  int countdownFrom = 0;
  bool withManager = true;
};

inline ArenaPlan& Plan() {
  static ArenaPlan plan;
  return plan;
}

// Waypoints on a loop: 0 at the origin, then around a circle through it.
inline vec3 WaypointPosition(int i, const ArenaPlan& plan) {
  float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(plan.waypoints);
  float radius = plan.spacing * static_cast<float>(plan.waypoints) / (2.0f * kPi);
  return vec3(radius * std::sin(angle), 0.0f, radius - radius * std::cos(angle));
}

inline void BuildArena(World& world) {
  const ArenaPlan& plan = Plan();
  Node* path = world.CreateNode("RacePath");
  std::vector<Ref<Node>> route;
  for (int i = 0; i < plan.waypoints; ++i) {
    Node* wp = path->CreateChild("WP" + std::to_string(i));
    wp->SetPosition(WaypointPosition(i, plan));
    route.emplace_back(wp);
  }
  if (plan.withManager) {
    auto* manager = world.CreateNode("RaceManager")->Add<RaceManager>();
    manager->totalLaps = plan.totalLaps;
    manager->countdownFrom = plan.countdownFrom;
  }
  for (int r = 0; r < plan.riders; ++r) {
    Node* bike = world.CreateNode("Bike" + std::to_string(r));
    bike->SetPosition(vec3(-3.0f * r, 0.0f, -10.0f));  // on the grid, behind the line
    auto* p = bike->Add<RaceParticipant>();
    p->route = route;
    p->isPlayer = r == plan.playerIndex;
  }
}

class RaceArena : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Plan() = ArenaPlan{};
    for (const char* name : {"Arena", "GamePlay5", "GamePlay7", "GamePlay19", "GamePlay20"})
      Scenes::Register(name, &BuildArena);
    Scenes::Register("Loading", [](World& w) { w.CreateNode("LoadingStandIn"); });
    if (withGarage) Scenes::Register("Garage", [](World& w) { w.CreateNode("GarageStandIn"); });
  }

  // Loads the arena under a scene name and runs the first frame (the manager starts).
  void Load(const std::string& scene = "Arena") {
    ASSERT_TRUE(world->LoadSceneNow(scene));
    Frame();
  }
  void RunUntilStarted() {
    for (int i = 0; i < 600 && !(Manager() && Manager()->RaceStarted()); ++i) Frame();
    ASSERT_TRUE(Manager() && Manager()->RaceStarted());
  }

  // Off in a fixture that stands for a build without the garage scene.
  bool withGarage = true;

  RaceManager* Manager() const { return RaceManager::Instance(); }
  RaceParticipant* Rider(int i) const {
    Node* bike = world->FindNode("Bike" + std::to_string(i));
    return bike ? bike->Get<RaceParticipant>() : nullptr;
  }
  vec3 Waypoint(int i) const { return WaypointPosition(i, Plan()); }
  // Puts the rider on waypoint i and lets one frame pass.
  void Reach(RaceParticipant* p, int i) {
    p->GetNode().SetPosition(Waypoint(i));
    Frame();
  }
  // Rides whole laps, one waypoint per frame, ending on the line.
  void RideLaps(RaceParticipant* p, int laps) {
    for (int lap = 0; lap < laps; ++lap)
      for (int i = 1; i <= Plan().waypoints; ++i) Reach(p, i % Plan().waypoints);
  }
};

}  // namespace km::test
