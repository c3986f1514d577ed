// Bikes at a level crossing that closes for a train: a computer rider eases to a stop short of
// the barrier and waits, the player's bike is held by the lowered booms, and both ride on once
// the train has gone and the booms are up.
#include <gtest/gtest.h>

#include <cmath>

#include "bikes/BikeAI.h"
#include "content/tracks/TrackOpponents.h"
#include "content/world/TrackWorld.h"
#include "content/world/WorldDressing.h"
#include "platform/nav/Navigation.h"
#include "tests/bikes/BikeFixture.h"
#include "tests/platform/nav/NavFixture.h"
#include "world/TrainController.h"

namespace km {
namespace {

class CrossingRide : public test::BikeWorld {
 protected:
  // A square circuit with a railway straight across it at z = 100; the train's head starts 80
  // units short of the crossing on the circuit's left side (x = 0), so the barriers close at once.
  static content::TrackDef Track() {
    content::TrackDef t;
    for (float a = 0; a < 200; a += 20) t.waypoints.push_back({0, 0, a});
    for (float a = 0; a < 200; a += 20) t.waypoints.push_back({a, 0, 200});
    for (float a = 200; a > 0; a -= 20) t.waypoints.push_back({200, 0, a});
    for (float a = 200; a > 0; a -= 20) t.waypoints.push_back({a, 0, 0});
    content::RailwayDef rail;
    rail.points = {{-100, 0, 100}, {300, 0, 100}};
    rail.loop = false;
    content::TrainDef train;
    train.carriages = 2;
    train.speed = 10;
    train.startDistance = 20;
    rail.trains.push_back(train);
    t.railways.push_back(rail);
    t.skies = {"ClearDay"};
    t.rainChance = 0;
    return t;
  }
};

TEST_F(CrossingRide, RidersStopShortOfAClosedCrossingAndGoOnWhenItOpens) {
  Road();
  Navigation::SetMesh(test::Square(300));
  const content::TrackDef track = Track();
  content::TrackWorldParts parts = content::BuildTrackWorld(*world, track);
  ASSERT_EQ(parts.crossings.size(), 2u);
  auto* barrier = parts.crossings[0]->Get<content::CrossingBarrier>();
  ASSERT_NE(barrier, nullptr);
  ASSERT_NEAR(barrier->GetNode().Position().x, 0.0f, 0.5f);
  CrossingGate* gate = barrier->gate.Get();
  ASSERT_NE(gate, nullptr);
  const float line = 100 - gate->stopLine;  // the barrier line on the riders' side
  auto* train = parts.trains[0]->Get<TrainController>();

  // A computer rider with the race's tuning, at full pace up the left side toward the rails.
  BikeAI* rider = nullptr;
  Opponent({0, content::kDriveSphereRadius, 10}, 0, [&](Node* bike) {
    rider = bike->Add<BikeAI>();
    for (float z : {60.0f, 130.0f, 190.0f}) {
      Node* w = world->CreateNode("Waypoint");
      w->SetPosition({0, 0, z});
      rider->route.push_back(w);
    }
    content::TuneRider(bike, track, 1, Difficulty::Normal);
    rider->loopRoute = false;
    rider->throttleVariance = 0;
    rider->cornerSpeeds.clear();
  });
  // The player's bike, full throttle all the way, toward the same crossing from its other side.
  Node* player = Player({-4, content::kDriveSphereRadius, 190}, 180);
  Throttle(1);
  Node& riderNode = rider->GetNode();

  float riderFurthest = 0, playerFurthest = 0, riderSlowest = 1e9f;
  bool sawBlocking = false;
  int frames = 0;
  bool closedOnce = false;
  for (; frames < 60 * 40 && (!closedOnce || barrier->Closed()); ++frames) {
    Step();
    closedOnce |= barrier->Closed();
    riderFurthest = std::max(riderFurthest, Sphere(&riderNode).Position().z);
    playerFurthest = std::max(playerFurthest, 200 - Sphere(player).Position().z);
    if (riderNode.Position().z > line - 15) riderSlowest = std::min(riderSlowest, Speed(&riderNode));
    sawBlocking |= gate->Blocking();
  }
  ASSERT_TRUE(closedOnce);
  ASSERT_FALSE(barrier->Closed()) << "the train never cleared the crossing";
  EXPECT_GT(train->Distance(), 100.0f);
  EXPECT_TRUE(sawBlocking);
  // Both waited on their side of the barrier line the whole time the train was near.
  EXPECT_LT(riderFurthest, line - 0.5f);
  EXPECT_GT(riderFurthest, line - 8.0f) << "the rider stopped far short of the crossing";
  EXPECT_LT(riderSlowest, 0.5f) << "the rider never stood";
  EXPECT_LT(playerFurthest, line);
  EXPECT_GT(playerFurthest, line - 3.0f);
  EXPECT_EQ(rider->Repositions(), 0);
  EXPECT_EQ(rider->BackOuts(), 0);

  // Open again: over the rails and on up the road.
  Simulate(6);
  EXPECT_FALSE(gate->Blocking());
  EXPECT_GT(Sphere(&riderNode).Position().z, 125.0f);
  EXPECT_LT(Sphere(player).Position().z, 75.0f);
  EXPECT_LT(train->Distance(), 280.0f) << "the other crossing has closed in the meantime";
}

}  // namespace
}  // namespace km
