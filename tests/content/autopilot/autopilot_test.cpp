// The autopilot rides a bike round a route through the player's input only.
#include <gtest/gtest.h>

#include "bikes/MobileInput.h"
#include "content/autopilot/Autopilot.h"
#include "content/bikes/BikePrefab.h"
#include "content/bikes/PhysicsLayers.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "race/RaceParticipant.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

class AutopilotRide : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Physics::ResetLayerCollisions();
    world->CreateNode("Input")->Add<MobileInput>();
    Node* ground = world->CreateNode("Ground");
    ground->SetLayer(content::kRoadLayer);
    ground->SetPosition({0, -0.5f, 0});
    ground->Add<BoxCollider>()->size = vec3(2000, 1, 2000);
    // A rounded rectangle, clockwise: two long straights and four right-handers.
    Node* path = world->CreateNode("RacePath");
    const vec3 points[] = {{0, 0, 0},    {0, 0, 120},  {15, 0, 150},  {45, 0, 160}, {75, 0, 150},
                           {90, 0, 120}, {90, 0, 0},   {75, 0, -30},  {45, 0, -40}, {15, 0, -30}};
    content::BikeSpawn spawn;
    spawn.position = {0, content::kDriveSphereRadius, -10};
    spawn.visuals = false;
    bike = content::BuildPlayerBike(*world, spawn);
    participant = bike->Add<RaceParticipant>();
    for (const vec3& p : points) {
      Node* w = path->CreateChild("W");
      w->SetPosition(p);
      participant->route.push_back(w);
    }
    participant->arriveRadius = 12;
    participant->Init(3);
    pilot = bike->Add<Autopilot>();
  }
  void TearDown() override {
    Input::ClearScripted();
    Input::SetAxisSmoothing(true);
    HeadlessWorld::TearDown();
  }
  Node* bike = nullptr;
  RaceParticipant* participant = nullptr;
  Autopilot* pilot = nullptr;
};

TEST_F(AutopilotRide, LapsTheRouteWithoutMissingAWaypoint) {
  // It keeps to a street's width of its smoothed path all the way round.
  float widest = 0;
  for (int f = 0; f < 60 * 60; ++f) {
    Frame();
    vec3 p = bike->Position();
    float nearest = 1e9f;
    const auto& path = pilot->Path();
    for (size_t i = 0; i < path.size(); ++i) {
      vec3 a = path[i], b = path[(i + 1) % path.size()];
      vec2 ab(b.x - a.x, b.z - a.z), ap(p.x - a.x, p.z - a.z);
      float t = Clamp01(glm::dot(ap, ab) / std::max(glm::dot(ab, ab), 1e-6f));
      nearest = std::min(nearest, glm::length(ap - ab * t));
    }
    if (f > 60) widest = std::max(widest, nearest);
  }
  EXPECT_LT(widest, 5.0f);
  // Within a 12-unit radius every waypoint was met in order, lap after lap.
  EXPECT_GE(participant->lapsCompleted, 2);
  EXPECT_EQ(participant->Expected(), (1 + participant->seqCount) % 10);
  EXPECT_GT(pilot->Speed(), 5.0f);
  // What it commands is what the player's input reads in the next frame.
  float steer = pilot->Steering(), throttle = pilot->Throttle();
  Frame();
  EXPECT_FLOAT_EQ(MobileInput::Horizontal(), steer);
  EXPECT_FLOAT_EQ(MobileInput::Vertical(), throttle);
}

TEST_F(AutopilotRide, HeldLikeAPlayerWhileMovementIsLocked) {
  MobileInput::MovementLocked = true;
  Simulate(3);
  EXPECT_GT(pilot->Throttle(), 0.0f);  // it asks for throttle...
  EXPECT_LT(glm::distance(bike->Position(), vec3(0, content::kDriveSphereRadius, -10)), 0.5f);  // ...and nothing moves
  MobileInput::MovementLocked = false;
  Simulate(3);
  EXPECT_GT(bike->Position().z, 10.0f);
}

TEST_F(AutopilotRide, SwitchedOffItLetsGoOfTheControls) {
  Simulate(1);
  bike->Get<Autopilot>()->SetEnabled(false);
  Frame();
  EXPECT_EQ(Input::Axis("Vertical"), 0.0f);
  EXPECT_EQ(Input::Axis("Horizontal"), 0.0f);
}

}  // namespace
}  // namespace km
