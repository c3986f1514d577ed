// The proving ground as the command line runs it: the course driver rides a lap and more.
#include "content/Game.h"
#include "content/proving/ProvingDrivers.h"
#include "platform/core/App.h"
#include "platform/core/Report.h"
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

// Runs the Proving scene and a hand-built wall in fixed steps of a sixtieth of a second, then
// judges the ride from the bike's state, the autopilot's counters and the report. Two tests
// register the game and load the scene, one driven by the autopilot flag and one by scripted keys.
// The third builds its own road and obstacle, so it needs no scene at all.
class Proving : public BikeWorld {};

TEST_F(Proving, AutopilotRidesTheCourseWithoutTippingAndReportsIt) {
  // Set before the load: the same scene comes up without a CourseAutopilot when the flag is off,
  // as the next test checks.
  App::Current().autopilot = true;
  Report::Clear();
  content::RegisterGame();
  ASSERT_TRUE(world->LoadSceneNow("Proving"));
  Node* opponent = world->FindNode("OpponentBike");
  ASSERT_TRUE(opponent);
  vec3 opponentStart = opponent->Position();
  HeadlessWorld::Simulate(70.0, 1.0 / 60.0);

  auto* pilot = world->FindFirst<content::CourseAutopilot>();
  ASSERT_TRUE(pilot);
  EXPECT_GE(pilot->Laps(), 1);
  EXPECT_FALSE(pilot->Tipped()) << "worst tilt " << pilot->WorstTilt();
  EXPECT_GT(pilot->AirborneSeconds(), 0.8f) << "the course goes over the ramp";
  const auto& report = Report::Data()["proving"];
  EXPECT_EQ(report["laps"].get<int>(), pilot->Laps());
  // The limit is a share of the reported maximum: a maxSpeed of 50 would ask for a topSpeed of at
  // least 40.
  EXPECT_GE(report["topSpeed"].get<float>(), 0.8f * report["maxSpeed"].get<float>()) << "near top speed on the straights";
  EXPECT_FALSE(report["tipped"].get<bool>());
  EXPECT_GT(glm::length(opponent->Position() - opponentStart), 50.0f) << "the scripted opponent rides too";
}

TEST_F(Proving, ThePlayersBikeRidesOnTheKeys) {
  content::RegisterGame();
  ASSERT_TRUE(world->LoadSceneNow("Proving"));
  Input::ClearScripted();
  Input::SetAxisSmoothing(true);  // as the window host has it
  Node* bike = world->FindNode("PlayerBike");
  ASSERT_TRUE(bike);
  EXPECT_FALSE(world->FindFirst<content::CourseAutopilot>()) << "no autopilot without --autopilot";
  auto& c = Controller(bike);
  Input::SetKey(Key::W, true);
  HeadlessWorld::Simulate(3.0, 1.0 / 60.0);
  EXPECT_GT(c.bikeVelocity.z, 15.0f);
  Input::SetKey(Key::D, true);
  HeadlessWorld::Simulate(1.0, 1.0 / 60.0);
  EXPECT_GT(Heading(bike), 10.0f) << "D steers right";
  Input::SetKey(Key::D, false);
  Input::SetKey(Key::W, false);
  Input::SetKey(Key::Space, true);
  HeadlessWorld::Simulate(0.5, 1.0 / 60.0);
  EXPECT_TRUE(AxleLocked(bike)) << "space pulls the hand brake";
  Input::SetKey(Key::Space, false);
  Input::SetKey(Key::S, true);
  // Taken after the hand brake has had its half second, so that the drop is counted from the
  // moment S goes down.
  float before = c.bikeVelocity.z;
  HeadlessWorld::Simulate(1.0, 1.0 / 60.0);
  EXPECT_LT(c.bikeVelocity.z, before - 5.0f) << "S brakes";
  Input::SetKey(Key::S, false);
}

TEST_F(Proving, TheWallStopsABikeRiddenStraightAtIt) {
  Road();
  Node* wall = world->CreateNode("Wall");
  wall->SetLayer(content::kObstacleLayer);
  wall->SetPosition(vec3(0, 1, 60));
  wall->Add<BoxCollider>()->size = vec3(20, 2, 0.3f);  // thinner than one step of travel at speed
  Node* bike = Player();
  Throttle(1);
  Simulate(5.0);
  // The wall is centred on z 60 and 0.3 thick, which puts its near face at 59.85.
  EXPECT_LT(Sphere(bike).Position().z, 60.0f - 0.15f) << "no tunnelling at full speed";
  EXPECT_LT(Tilt(bike), 10.0f);
}

}  // namespace
}  // namespace km::test
