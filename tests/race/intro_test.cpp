// The countdown fly-over: its eased travel along the path, what it looks at, and the hand-over
// to the race camera.
#include <gtest/gtest.h>

#include "platform/camera/CameraDirector.h"
#include "platform/camera/VirtualCamera.h"
#include "platform/render/Camera.h"
#include "race/RaceIntroCinematic.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

void ExpectNear(const vec3& a, const vec3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class IntroFlyOver : public test::HeadlessWorld {
 protected:
  // A fly-over built as scene data is: fields set before the object comes alive.
  RaceIntroCinematic* Build(const std::vector<vec3>& path, bool withTarget = true) {
    Node* camNode = world->CreateNode("CinematicCamera");
    cinematic = camNode->Add<Camera>();
    cinematic->depth = 5;
    Node* pathNode = world->CreateNode("IntroPath");
    Node* holder = world->CreateNode("Intro");
    holder->SetActive(false);
    auto* intro = holder->Add<RaceIntroCinematic>();
    intro->cinematicCamera = cinematic;
    for (size_t i = 0; i < path.size(); ++i) {
      Node* w = pathNode->CreateChild(Str("P", i));
      w->SetPosition(path[i]);
      intro->waypoints.push_back(w);
    }
    if (withTarget) {
      target = world->CreateNode("Bike");
      target->SetPosition({0, 0, 50});
      intro->lookTarget = target;
    }
    holder->SetActive(true);
    return intro;
  }
  // The race view: a real camera driven by a director from a virtual camera behind the bike.
  void BuildRaceCamera() {
    Node* real = world->CreateNode("RaceCamera");
    raceCamera = real->Add<Camera>();
    raceCamera->isMain = true;
    real->Add<CameraDirector>()->blendTime = 0;
    Node* v = world->CreateNode("RaceVcam");
    vcam = v->Add<VirtualCamera>();
    vcam->positionDamping = 0;
    vcam->rotationDamping = 0;
  }
  Camera* cinematic = nullptr;
  Camera* raceCamera = nullptr;
  VirtualCamera* vcam = nullptr;
  Node* target = nullptr;
};

TEST_F(IntroFlyOver, SwitchedOffUntilBegunAndNeedsTwoPoints) {
  auto* intro = Build({{0, 10, 0}});
  EXPECT_FALSE(cinematic->Enabled());
  intro->BeginIntro();  // one point is no path
  EXPECT_FALSE(cinematic->Enabled());
  EXPECT_FALSE(intro->IsRunning());
  intro->waypoints.push_back(world->CreateNode("P1"));
  intro->BeginIntro();
  EXPECT_TRUE(cinematic->Enabled());
  ExpectNear(cinematic->GetNode().Position(), {0, 10, 0});
}

TEST_F(IntroFlyOver, PassesTheMiddleWaypointHalfwayThroughItsTime) {
  auto* intro = Build({{0, 20, -40}, {10, 15, -20}, {30, 12, 0}, {20, 8, 20}, {0, 5, 30}});
  intro->BeginIntro();
  Simulate(1.5);
  ExpectNear(cinematic->GetNode().Position(), {30, 12, 0});
  // Looking at the bike, raised by lookHeight.
  vec3 look = glm::normalize(vec3(0, 1.5f, 50) - vec3(30, 12, 0));
  ExpectNear(cinematic->GetNode().Forward(), look);
  Simulate(2.0);  // past the travel time it holds the path's end
  ExpectNear(cinematic->GetNode().Position(), {0, 5, 30});
  EXPECT_TRUE(intro->IsRunning());
}

TEST_F(IntroFlyOver, StraightPathEasesInAndOut) {
  auto* intro = Build({{0, 0, 0}, {0, 0, 100}});
  intro->travelDuration = 1;
  intro->BeginIntro();
  const float expected[] = {0.0f, 15.625f, 50.0f, 84.375f, 100.0f};  // 3t² - 2t³ at quarters
  for (int q = 1; q <= 4; ++q) {
    Simulate(0.25);
    SCOPED_TRACE(q);
    ExpectNear(cinematic->GetNode().Position(), {0, 0, expected[q]}, 0.05f);
  }
}

TEST_F(IntroFlyOver, ZeroTravelTimeStartsAtTheEnd) {
  auto* intro = Build({{0, 0, 0}, {5, 0, 5}, {10, 3, 0}});
  intro->travelDuration = 0;
  intro->BeginIntro();
  Frame();
  ExpectNear(cinematic->GetNode().Position(), {10, 3, 0});
}

TEST_F(IntroFlyOver, WithoutAimingTakesTheWaypointsTurnBlended) {
  auto* intro = Build({{0, 0, 0}, {0, 0, 10}}, false);
  intro->lookAtPlayer = false;
  intro->travelDuration = 1;
  intro->waypoints[1]->SetRotation(AngleAxis(90, kUp));
  intro->BeginIntro();
  Simulate(0.5);  // eased progress 0.5: halfway between the two turns
  EXPECT_NEAR(EulerAngles(cinematic->GetNode().Rotation()).y, 45.0f, 0.1f);
}

TEST_F(IntroFlyOver, GlidesIntoTheRaceCamera) {
  BuildRaceCamera();
  auto* intro = Build({{0, 20, 0}, {0, 10, 20}});
  intro->gameplayVcam = vcam;
  intro->BeginIntro();
  Simulate(3.5);
  intro->EndIntro();
  // The race camera starts from the fly-over's last pose, aimed at the bike.
  ExpectNear(vcam->Position(), {0, 10, 20});
  ExpectNear(vcam->GetNode().Forward(), glm::normalize(vec3(0, 1.5f, 50) - vec3(0, 10, 20)));
  EXPECT_TRUE(intro->IsHandingOff());
  // The race camera now moves away; the glide follows it.
  vcam->GetNode().SetPosition({0, 4, 40});
  Simulate(0.2);  // halfway through the glide: eased weight 0.5
  ExpectNear(cinematic->GetNode().Position(), {0, 7, 30}, 0.2f);
  EXPECT_TRUE(cinematic->Enabled());
  Simulate(0.25);
  EXPECT_FALSE(intro->IsHandingOff());
  EXPECT_FALSE(cinematic->Enabled());
}

TEST_F(IntroFlyOver, CutsWithoutGlideTimeOrTarget) {
  BuildRaceCamera();
  auto* intro = Build({{0, 20, 0}, {0, 10, 20}});
  intro->handoffDuration = 0;
  intro->BeginIntro();
  Frame();
  intro->EndIntro();
  EXPECT_FALSE(cinematic->Enabled());
  EXPECT_FALSE(intro->IsHandingOff());
  // No race camera at all: cut too.
  world->DestroyImmediate(&raceCamera->GetNode());
  intro->handoffDuration = 0.4f;
  intro->BeginIntro();
  intro->EndIntro();
  EXPECT_FALSE(cinematic->Enabled());
}

}  // namespace
}  // namespace km
