// A whole race of track 1 with its traffic, its train and rain: every rider finishes, no rider
// ends up inside a car, nothing falls through the world, and the run report counts the world.
#include <gtest/gtest.h>

#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "platform/core/App.h"
#include "platform/core/Report.h"
#include "platform/input/Input.h"
#include "profile/OnlineNames.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "tests/support/HeadlessWorld.h"
#include "world/ObstacleCar.h"
#include "world/RainZoneManager.h"
#include "world/TrackAmbianceRandomizer.h"
#include "world/TrainController.h"
#include "platform/physics/Collider.h"

namespace km {
namespace {

class WorldRace : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Report::Clear();
    App::Current().headless = true;
    App::Current().autopilot = true;
    content::RegisterGame();
  }
  void TearDown() override {
    Input::ClearScripted();
    HeadlessWorld::TearDown();
  }
};

// Whether a point lies inside a car's body (its collider box, less a skin the solver may allow).
bool InsideCar(const ObstacleCar& car, const vec3& p) {
  const Node* box = car.GetNode().FindChild("Collider");
  const auto* collider = box ? box->Get<BoxCollider>() : nullptr;
  if (!collider) return false;
  const vec3 local = box->InverseTransformPoint(p);
  const vec3 half = collider->size * 0.5f - vec3(0.15f);
  return std::fabs(local.x) < half.x && std::fabs(local.y) < half.y && std::fabs(local.z) < half.z;
}

TEST_F(WorldRace, EveryoneFinishesTrackOneThroughTrafficATrainAndRain) {
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  auto* ambience = world->FindFirst<TrackAmbianceRandomizer>();
  ASSERT_NE(ambience, nullptr);
  ambience->rainChance = 1;  // this race is rainy, whatever the draw
  const std::vector<TrainController*> trains = world->FindAll<TrainController>();
  ASSERT_EQ(trains.size(), 1u);

  std::vector<RaceParticipant*> riders;
  int intrusions = 0, fallen = 0, frames = 0, crossingPassesWhileRacing = 0;
  bool trainWasAtCrossing = false;
  const int limit = 60 * 60 * 8;
  auto everyoneDone = [&] {
    if (riders.empty()) return false;
    for (RaceParticipant* r : riders)
      if (!r->finished) return false;
    return true;
  };
  while (frames < limit && !everyoneDone()) {
    Frame();
    ++frames;
    if (riders.empty() && RaceManager::Instance()) riders = world->FindAll<RaceParticipant>();
    for (RaceParticipant* r : riders) {
      const vec3 p = r->GetNode().Position();
      fallen += p.y < -2.0f;
      for (const auto& car : ObstacleCar::All)
        if (car && InsideCar(*car, p)) ++intrusions;
    }
    for (const auto& car : ObstacleCar::All) fallen += car && car->GetNode().Position().y < -0.5f;
    // Track how often the train runs over the road's crossing on the start straight during the race.
    const bool atCrossing = trains[0]->wagons[0] && std::fabs(trains[0]->wagons[0]->GetNode().Position().x) < 8 &&
                            std::fabs(trains[0]->wagons[0]->GetNode().Position().z - 15) < 8;
    if (atCrossing && !trainWasAtCrossing && RaceManager::Instance() && RaceManager::Instance()->RaceStarted())
      ++crossingPassesWhileRacing;
    trainWasAtCrossing = atCrossing;
  }
  ASSERT_EQ(riders.size(), 12u);
  for (RaceParticipant* r : riders) EXPECT_TRUE(r->finished) << r->GetNode().Name() << " did not finish";
  EXPECT_EQ(intrusions, 0) << "frames in which a rider was inside a car";
  EXPECT_EQ(fallen, 0);
  EXPECT_GE(crossingPassesWhileRacing, 1) << "the train never crossed the road during the race";

  const nlohmann::json& report = Report::Data()["world"];
  EXPECT_EQ(report["cars"], 4);
  EXPECT_EQ(report["trains"], 1);
  EXPECT_EQ(report["carriages"], 3);
  EXPECT_EQ(report["raining"], true);
  EXPECT_EQ(report["rainZonesOn"], 5);
}

}  // namespace
}  // namespace km
