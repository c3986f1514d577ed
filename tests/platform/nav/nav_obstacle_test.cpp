// Box obstacles on scene nodes: they cut the scene's mesh where their node is, follow it as it
// moves, and let go when switched off or when the scene goes.
#include <gtest/gtest.h>

#include "platform/core/Scenes.h"
#include "platform/nav/NavBoxObstacle.h"
#include "platform/nav/Navigation.h"
#include "tests/platform/nav/NavFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

class NavObstacles : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Navigation::SetMesh(test::Square());
    ASSERT_NE(Navigation::Mesh(), nullptr);
  }
  static bool Covered(float x, float z) {
    vec3 out;
    return Navigation::NearestPoint({x, 0.3f, z}, 0.4f, out);
  }
  // Read straight from the mesh: not a query anyone rides by, so it brings no cut up to date.
  static bool MeshOpen(float x, float z) {
    vec3 out;
    return Navigation::Mesh()->NearestPoint({x, 0.3f, z}, 0.4f, out);
  }
  // A query someone rides by, asked only for where it looks.
  static void LookAt(float x, float z) { Covered(x, z); }
  NavBoxObstacle* Car(const vec3& at) {
    Node* car = world->CreateNode("Car");
    car->SetPosition(at);
    auto* box = car->Add<NavBoxObstacle>();
    box->size = {2, 1.5f, 4.5f};
    box->center = {0, 0.75f, 0};
    return box;
  }
};

TEST_F(NavObstacles, TheCutFollowsTheNodeAndGoesWithIt) {
  NavBoxObstacle* car = Car({-8, 0, 0});
  Frame();
  EXPECT_TRUE(car->IsCarved());
  EXPECT_FALSE(Covered(-8, 0));
  EXPECT_TRUE(Covered(8, 0));

  // Moved, and turned across: the old place heals, the new one is cut as the node stands now.
  car->GetNode().SetPose({8, 0, 0}, AngleAxis(90, kUp));
  Frame();
  EXPECT_TRUE(Covered(-8, 0));
  EXPECT_FALSE(Covered(8, 0));
  EXPECT_FALSE(Covered(10, 0));  // 4.5 long, now along x
  EXPECT_TRUE(Covered(8, 2.5f));

  // A nudge below the threshold leaves the cut alone.
  car->GetNode().Translate({0.1f, 0, 0});
  Frame();
  EXPECT_TRUE(car->IsCarved());

  // Switched off, then carving off, then destroyed: the mesh is whole again each time.
  car->SetEnabled(false);
  Frame();
  EXPECT_TRUE(Covered(8, 0));
  car->SetEnabled(true);
  Frame();
  EXPECT_FALSE(Covered(8, 0));
  car->carving = false;
  Frame();
  EXPECT_TRUE(Covered(8, 0));
  car->carving = true;
  Frame();
  EXPECT_FALSE(Covered(8, 0));
  world->Destroy(&car->GetNode());
  Frame();
  Frame();
  EXPECT_TRUE(Covered(8, 0));
}

TEST_F(NavObstacles, AMovedCutWaitsUntilSomeoneLooksNearIt) {
  Navigation::SetMesh(test::Square(100));
  NavBoxObstacle* car = Car({-80, 0, 0});
  LookAt(80, 0);
  Frame();
  ASSERT_TRUE(car->IsCarved()) << "the first cut is made wherever the box stands";
  EXPECT_FALSE(MeshOpen(-80, 0));

  // Far from every query the cut stays where it was...
  car->GetNode().SetPosition({-70, 0, 0});
  for (int f = 0; f < 3; ++f) {
    LookAt(80, 0);
    Frame();
  }
  EXPECT_FALSE(MeshOpen(-80, 0));
  EXPECT_TRUE(MeshOpen(-70, 0));

  // ...until a query comes near: then it follows before the next frame's queries.
  LookAt(-40, 0);
  Frame();
  EXPECT_TRUE(MeshOpen(-80, 0));
  EXPECT_FALSE(MeshOpen(-70, 0));

  // An old query no longer counts...
  for (int f = 0; f < static_cast<int>(world->System<NavSystem>().watchSeconds * 60) + 5; ++f) {
    LookAt(80, 0);
    Frame();
  }
  car->GetNode().SetPosition({-60, 0, 0});
  LookAt(80, 0);
  Frame();
  EXPECT_FALSE(MeshOpen(-70, 0));
  EXPECT_TRUE(MeshOpen(-60, 0));

  // ...and with no query at all for a while, nothing says where to look: the cut follows.
  Frames(static_cast<int>(world->System<NavSystem>().watchSeconds * 60) + 5);
  EXPECT_TRUE(MeshOpen(-70, 0));
  EXPECT_FALSE(MeshOpen(-60, 0));
}

TEST_F(NavObstacles, AQueryNearACutItsCarHasLeftFarBehindHealsIt) {
  // A car drove on from an unwatched stretch; its cut stayed. Someone coming up on that place
  // while the car is out of reach must find the road open, not a hole with no car in it.
  Navigation::SetMesh(test::Square(100));
  NavBoxObstacle* car = Car({-80, 0, 0});
  LookAt(80, 0);
  Frame();
  ASSERT_TRUE(car->IsCarved());
  car->GetNode().SetPosition({80, 0, 60});  // unwatched until now: the cut waits at -80
  LookAt(0, -90);
  Frame();
  ASSERT_FALSE(MeshOpen(-80, 0));

  LookAt(-60, 0);  // near the old cut, far from the car
  Frame();
  EXPECT_TRUE(MeshOpen(-80, 0));
  EXPECT_FALSE(MeshOpen(80, 60));
}

TEST_F(NavObstacles, ManyMovingBoxesAllEndUpCut) {
  // More changes than the mesh takes in one go: the rest follow on later frames.
  std::vector<NavBoxObstacle*> cars;
  for (int i = 0; i < 40; ++i) cars.push_back(Car({-16.0f + (i % 8) * 4.5f, 0, -15.0f + (i / 8) * 7.0f}));
  for (int f = 0; f < 10; ++f) {
    for (auto* c : cars) c->GetNode().Translate({0, 0, 0.5f});
    Frame();
  }
  Navigation::Refresh();
  for (auto* c : cars) {
    EXPECT_TRUE(c->IsCarved());
    vec3 p = c->GetNode().Position();
    EXPECT_FALSE(Covered(p.x, p.z)) << p.x << "," << p.z;
  }
}

TEST_F(NavObstacles, ASceneLoadDropsTheMesh) {
  Car({0, 0, 0});
  Frame();
  // A path found on the mesh and kept by its caller says nothing once the mesh has gone.
  NavPath path;
  ASSERT_EQ(Navigation::FindPath({-15, 0, -15}, {15, 0, 15}, path), NavPathStatus::Complete);
  ASSERT_FALSE(path.corners.empty());
  Scenes::Register("Empty", [](World&) {});
  ASSERT_TRUE(world->LoadSceneNow("Empty"));
  EXPECT_EQ(Navigation::Mesh(), nullptr);
  EXPECT_EQ(Navigation::FindPath({0, 0, 0}, {5, 0, 5}, path), NavPathStatus::Invalid);
  EXPECT_EQ(path.status, NavPathStatus::Invalid);
  EXPECT_TRUE(path.corners.empty());
  vec3 out;
  EXPECT_FALSE(Navigation::NearestPoint({0, 0, 0}, 5, out));
  Frame();
}

}  // namespace
}  // namespace km
