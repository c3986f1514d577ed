// Traffic cars: their loop, their queueing behind one another, their wheels and paint, and the
// footprint they cut out of the navigation mesh for the computer riders to path round.
#include <gtest/gtest.h>

#include "content/world/TrackWorld.h"
#include "content/world/WorldArt.h"
#include "platform/core/Random.h"
#include "platform/nav/NavBoxObstacle.h"
#include "platform/nav/Navigation.h"
#include "platform/render/Renderer.h"
#include "tests/platform/nav/NavFixture.h"
#include "tests/support/HeadlessWorld.h"
#include "world/ObstacleCar.h"

namespace km {
namespace {

class Traffic : public test::HeadlessWorld {
 protected:
  std::vector<Node*> Route(const std::vector<vec3>& points) {
    Node* parent = world->CreateNode("Route");
    std::vector<Node*> route;
    for (const vec3& p : points) {
      route.push_back(parent->CreateChild("Waypoint"));
      route.back()->SetPosition(p);
    }
    return route;
  }
  // A bare car (no model): a node with the behaviour, standing where it is put.
  ObstacleCar* Bare(const vec3& at, float yaw, const std::vector<Node*>& route = {}) {
    Node* node = world->CreateNode("Car");
    node->SetPose(at, AngleAxis(yaw, kUp));
    node->Add<NavBoxObstacle>();
    auto* car = node->Add<ObstacleCar>();
    for (Node* w : route) car->route.push_back(w);
    return car;
  }
  ObstacleCar* Built(content::CarModel model, const std::vector<Node*>& route, int start) {
    return content::BuildCar(*world, nullptr, model, route, start)->Get<ObstacleCar>();
  }
};

TEST_F(Traffic, ACarDrivesItsLoopAndWrapsToTheFirstWaypoint) {
  // startWaypointIndex 3 on a two-point loop: the car starts on waypoint 1.
  auto route = Route({{0, 0, 0}, {0, 0, 60}});
  ObstacleCar* car = Bare({5, 0, 5}, 0, route);
  Frame();
  EXPECT_LT(glm::distance(car->GetNode().Position(), vec3(0, 0, 60)), 0.25f);  // and has driven one frame
  // Standing on it, it counts it as reached at once and heads for waypoint 0.
  EXPECT_EQ(car->CurrentIndex(), 0);
  bool wrapped = false;
  float nearestToZero = 1e9f;
  for (int f = 0; f < 60 * 12 && !wrapped; ++f) {
    Frame();
    nearestToZero = std::min(nearestToZero, glm::length(car->GetNode().Position()));
    wrapped = car->CurrentIndex() == 1;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_LT(nearestToZero, car->arriveRadius);
  EXPECT_NEAR(car->GetNode().Position().y, 0.0f, 1e-4f);  // it stays on the ground
}

TEST_F(Traffic, TheCarBehindSlowsWithinAvoidDistanceAndStandsAtMinGap) {
  struct Case { const char* name; vec3 other; float expected; };
  const Case cases[] = {
      {"5.25 straight ahead", {0, 0, 5.25f}, 0.5f},
      {"at minGap", {0, 0, 3.5f}, 0.0f},
      {"closer than minGap", {0, 0, 2.0f}, 0.0f},
      {"at avoidDistance", {0, 0, 7.0f}, 1.0f},
      {"alongside, close", {3.0f, 0, 1.0f}, 1.0f},
      {"behind", {0, 0, -4.0f}, 1.0f},
      {"55 degrees off the nose, 5.02 away", {4.1f, 0, 2.9f}, (5.0216f - 3.5f) / 3.5f},
      {"65 degrees off the nose, 4.4 away", {4.0f, 0, 1.86f}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world = std::make_unique<World>();
    ObstacleCar* me = Bare({0, 0, 0}, 0);
    ObstacleCar* other = Bare(c.other, 0);
    Frame();
    EXPECT_NEAR(me->TrafficFactor(), c.expected, 1e-3f);
    // Switched off, the other car no longer holds anyone up.
    other->SetEnabled(false);
    EXPECT_EQ(me->TrafficFactor(), 1.0f);
  }
  EXPECT_EQ(ObstacleCar::All.size(), 1u);
}

TEST_F(Traffic, ACarCatchingAStandingOneStopsAtMinGapWithoutTouching) {
  auto route = Route({{0, 0, 0}, {0, 0, 400}});
  ObstacleCar* front = Bare({0, 0, 40}, 0, route);
  front->startWaypointIndex = 0;
  front->moveSpeed = 0;
  front->route.clear();  // it stands where it was put
  ObstacleCar* rear = Bare({0, 0, 0}, 0, route);
  rear->startWaypointIndex = 0;
  rear->moveSpeed = 20;
  float closest = 1e9f;
  for (int f = 0; f < 60 * 8; ++f) {
    Frame();
    closest = std::min(closest, glm::distance(front->GetNode().Position(), rear->GetNode().Position()));
  }
  EXPECT_GE(closest, rear->minGap - 1e-3f);
  EXPECT_LT(glm::distance(front->GetNode().Position(), rear->GetNode().Position()), rear->minGap + 0.25f);
  EXPECT_LT(rear->CurrentSpeed(), 0.5f);
}

TEST_F(Traffic, WheelsTurnAboutTheirCentresAtTheRateOfTheSpeed) {
  auto route = Route({{0, 0, 0}, {0, 0, 500}});
  ObstacleCar* car = Built(content::CarModel::Saloon, route, 0);
  car->wheelRadius = 0.35f;
  Frame();
  Node* wheel = car->wheels[0].Get();
  ASSERT_NE(wheel, nullptr);
  const vec3 rimBefore = wheel->TransformPoint({0, 0.3f, 0}) - wheel->Position();
  const vec3 centreToCar = car->GetNode().InverseTransformPoint(wheel->Position());
  Frame();
  // 12 units a second on wheels of 0.35: 5.46 turns a second, so 32.7 degrees a frame at 60.
  const vec3 rimAfter = wheel->TransformPoint({0, 0.3f, 0}) - wheel->Position();
  EXPECT_NEAR(Angle(rimBefore, rimAfter), 12.0f / (2 * kPi * 0.35f) * 360.0f / 60.0f, 0.2f);
  EXPECT_GT(rimAfter.z, rimBefore.z);  // the top of the wheel rolls forward
  EXPECT_LT(glm::distance(car->GetNode().InverseTransformPoint(wheel->Position()), centreToCar), 1e-3f);
}

TEST_F(Traffic, EachCarWearsOneOfThePaintJobsOnItsOwnMaterials) {
  Random::Seed(3);
  auto route = Route({{0, 0, 0}, {0, 0, 100}});
  std::set<const Texture*> worn;
  std::set<const Material*> materials;
  for (int i = 0; i < 12; ++i) {
    ObstacleCar* car = Built(content::CarModel::Hatchback, route, 0);
    Frame();
    auto* body = car->GetNode().FindChild("Body")->Get<MeshRenderer>();
    ASSERT_TRUE(body->HasOwnMaterials());
    const auto& m = body->SharedMaterials()[0];
    materials.insert(m.get());
    worn.insert(m->mainTexture.get());
    const auto& paints = content::worldart::CarPaints();
    EXPECT_TRUE(std::any_of(paints.begin(), paints.end(), [&](auto& p) { return p == m->mainTexture; }));
  }
  EXPECT_EQ(materials.size(), 12u);
  EXPECT_GE(worn.size(), 3u);
}

// A car placed across the road cuts its own footprint, turned with it, not the box around it.
TEST_F(Traffic, TheFootprintIsTheCarsOwnHoweverItStands) {
  for (float yaw : {0.0f, 90.0f, 35.0f}) {
    SCOPED_TRACE(yaw);
    world = std::make_unique<World>();
    auto route = Route({{0, 0, 0}, {100 * std::sin(yaw * kDeg2Rad), 0, 100 * std::cos(yaw * kDeg2Rad)}});
    ObstacleCar* car = Built(content::CarModel::Van, route, 0);
    Frame();
    const auto& shape = content::worldart::Car(content::CarModel::Van);
    const vec3 size = car->Obstacle()->size;
    EXPECT_NEAR(size.x, shape.size.x, 0.15f);  // the tyres stand out a little
    EXPECT_NEAR(size.z, shape.size.z + 0.26f, 0.1f);  // with the bumpers and plates
  }
}

// The cut follows the car as it drives, and a path searched past it goes round it.
TEST_F(Traffic, TheCarvedCarMovesAndPathsGoRoundIt) {
  NavGeometry g;
  test::Floor(g, -7, -20, 7, 120);  // a 14-wide street
  Navigation::SetMesh(NavMesh::Build(g));
  ASSERT_NE(Navigation::Mesh(), nullptr);
  auto route = Route({{0, 0, 0}, {0, 0, 110}});
  ObstacleCar* car = Built(content::CarModel::Minibus, route, 0);
  car->moveSpeed = 6;
  auto covered = [](float x, float z) {
    vec3 out;
    return Navigation::NearestPoint({x, 0.3f, z}, 0.3f, out);
  };
  Frames(2);
  EXPECT_FALSE(covered(0, car->GetNode().Position().z));
  Simulate(3);
  const float z = car->GetNode().Position().z;
  ASSERT_GT(z, 15.0f);
  EXPECT_TRUE(covered(0, 0.5f));   // where it stood heals
  EXPECT_FALSE(covered(0, z));     // where it is now is cut
  NavPath path;
  ASSERT_EQ(Navigation::FindPath({0, 0, z - 12}, {0, 0, z + 12}, path), NavPathStatus::Complete);
  // Every leg of the path keeps clear of the car's middle: it bends out to one side.
  float widest = 0;
  for (const vec3& c : path.corners) widest = std::max(widest, std::fabs(c.x));
  EXPECT_GT(widest, 1.5f);
  for (size_t i = 0; i + 1 < path.corners.size(); ++i)
    for (float f = 0; f <= 1; f += 0.05f) {
      const vec3 p = glm::mix(path.corners[i], path.corners[i + 1], f);
      EXPECT_FALSE(std::fabs(p.x) < 0.9f && std::fabs(p.z - z) < 2.6f) << "the path runs through the car";
    }
}

}  // namespace
}  // namespace km
