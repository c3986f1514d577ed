// The world a track file asks for, as the builder places it: a railway that crosses the road gets
// level crossings whose barriers close for the train and hold the traffic, and the scenery in the
// railway's way is cleared.
#include <gtest/gtest.h>

#include "content/world/TrackWorld.h"
#include "content/world/WorldDressing.h"
#include "platform/core/Random.h"
#include "platform/render/Primitives.h"
#include "platform/render/Renderer.h"
#include "tests/support/HeadlessWorld.h"
#include "world/ObstacleCar.h"
#include "world/TrainController.h"

namespace km {
namespace {

class TrackWorldBuild : public test::HeadlessWorld {
 protected:
  // A square circuit; a straight railway across it at z = 100; one car driving up the left side.
  content::TrackDef Track() {
    content::TrackDef t;
    for (float a = 0; a < 200; a += 20) t.waypoints.push_back({0, 0, a});  // close points: straight sides
    for (float a = 0; a < 200; a += 20) t.waypoints.push_back({a, 0, 200});
    for (float a = 200; a > 0; a -= 20) t.waypoints.push_back({200, 0, a});
    for (float a = 200; a > 0; a -= 20) t.waypoints.push_back({a, 0, 0});
    content::RailwayDef rail;
    rail.points = {{-100, 0, 100}, {300, 0, 100}};
    rail.loop = false;
    content::TrainDef train;
    train.carriages = 2;
    train.speed = 10;
    train.startDistance = 20;  // 80 units short of the first crossing: the barriers are down at once
    rail.trains.push_back(train);
    t.railways.push_back(rail);
    content::TrafficLoop loop;
    loop.route = {{3.5f, 0, 60}, {3.5f, 0, 190}};
    loop.cars = 1;
    t.traffic.push_back(loop);
    t.skies = {"ClearDay"};
    t.rainChance = 0;
    return t;
  }
};

TEST_F(TrackWorldBuild, TheBarriersCloseForTheTrainAndHoldTheTrafficTillItHasGone) {
  // A block of scenery standing on the rails, another clear of them.
  Node* city = world->CreateNode("City");
  Node* inTheWay = city->CreateChild("Block 0");
  inTheWay->SetPosition({60, 0, 102});
  inTheWay->Add<MeshRenderer>()->mesh = Primitives::Box({10, 10, 10});
  Node* aside = city->CreateChild("Block 1");
  aside->SetPosition({60, 0, 140});
  aside->Add<MeshRenderer>()->mesh = Primitives::Box({10, 10, 10});

  content::TrackWorldParts parts = content::BuildTrackWorld(*world, Track());
  ASSERT_EQ(parts.crossings.size(), 2u);  // the left and the right side of the square
  ASSERT_EQ(parts.cars.size(), 1u);
  EXPECT_FALSE(inTheWay->ActiveSelf());
  EXPECT_TRUE(aside->ActiveSelf());

  auto* barrier = parts.crossings[0]->Get<content::CrossingBarrier>();
  ASSERT_NE(barrier, nullptr);
  EXPECT_NEAR(barrier->GetNode().Position().x, 0.0f, 0.5f);
  auto* car = parts.cars[0]->Get<ObstacleCar>();
  auto* train = parts.trains[0]->Get<TrainController>();

  Simulate(5);
  EXPECT_TRUE(barrier->Closed());
  for (auto& boom : barrier->booms) EXPECT_LT(Angle(boom->LocalRotation(), kIdentity), 1.0f);  // lowered
  const float waitingAt = car->GetNode().Position().z;
  EXPECT_GT(waitingAt, 100 - barrier->holdFrom - 1);
  EXPECT_LT(waitingAt, 100 - barrier->holdTo);
  EXPECT_EQ(car->CurrentSpeed(), 0.0f);

  // The train goes over and away; the booms rise, the car drives on at its own speed.
  for (int f = 0; f < 60 * 30 && barrier->Closed(); ++f) Frame();
  EXPECT_FALSE(barrier->Closed());
  EXPECT_GT(train->Distance(), 100 + 40.0f);
  Simulate(3);
  EXPECT_GT(car->GetNode().Position().z, 105.0f);
  EXPECT_EQ(car->moveSpeed, 12.0f);
  for (auto& boom : barrier->booms) EXPECT_GT(Angle(boom->LocalRotation(), kIdentity), 60.0f);  // raised
}

// On a loop the race's seed sets where along the rails the trains start, all of them by the same
// distance: the timetable's phase differs between races and repeats for the same seed.
TEST_F(TrackWorldBuild, OnALoopTheSeedSetsTheTimetablesPhase) {
  content::TrackDef track = Track();
  content::RailwayDef& rail = track.railways[0];
  rail.points = {{-100, 0, 60}, {300, 0, 60}, {300, 0, 140}, {-100, 0, 140}};
  rail.loop = true;
  rail.trains.push_back(rail.trains[0]);
  rail.trains[1].startDistance = 300;
  auto startsFor = [&](uint64_t seed) {
    Random::Seed(seed);
    content::TrackWorldParts parts = content::BuildTrackWorld(*world, track);
    std::vector<float> starts;
    for (Node* t : parts.trains) starts.push_back(t->Get<TrainController>()->startDistance);
    return starts;
  };
  const std::vector<float> first = startsFor(1), again = startsFor(1), other = startsFor(2);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first, again);
  EXPECT_NE(first[0], other[0]);
  for (const auto& starts : {first, other}) {
    EXPECT_NEAR(starts[1] - starts[0], 280.0f, 1e-3f) << "the trains keep their spacing";
    EXPECT_GE(starts[0], 20.0f);
  }
  // A line that ends keeps the start its data gives.
  track.railways[0] = Track().railways[0];
  EXPECT_EQ(startsFor(3), std::vector<float>{20.0f});
}

// A railway weaving over the road more often than a railway may cross it is left out whole (each
// crossing is barriers, lights and a box cut from the riders' mesh), the other lines kept.
TEST_F(TrackWorldBuild, ARailwayCrossingTheRoadTooOftenIsLeftOut) {
  content::TrackDef track = Track();
  content::RailwayDef weave;
  weave.loop = false;
  // One leg across the left side of the square per crossing, one more than allowed.
  for (size_t i = 0; i <= content::kMaxLevelCrossings + 1; ++i)
    weave.points.push_back({i % 2 ? 20.0f : -20.0f, 0, 5.0f + 180.0f * static_cast<float>(i) / (content::kMaxLevelCrossings + 1)});
  track.railways.push_back(weave);
  LogCapture log;
  content::TrackWorldParts parts = content::BuildTrackWorld(*world, track);
  EXPECT_TRUE(log.ContainsWarning(Str("railway 1 crosses the road ", content::kMaxLevelCrossings + 1, " times")));
  EXPECT_EQ(parts.crossings.size(), 2u) << "the first railway's crossings only";
  EXPECT_EQ(world->FindNode("Railway 1"), nullptr);
}

TEST(RailCrossings, FoundWhereverTheLineCrossesTheRoad) {
  const std::vector<vec3> road = {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}};
  struct Case { const char* name; std::vector<vec3> rail; bool loop; size_t crossings; float firstAlong; };
  const Case cases[] = {
      {"straight across both sides", {{-50, 0, 50}, {150, 0, 50}}, false, 2, 50},
      {"stopping short", {{-50, 0, 50}, {50, 0, 50}}, false, 1, 50},
      {"clear of the road", {{-50, 0, 150}, {150, 0, 150}}, false, 0, 0},
      {"in a cutting under the road", {{-50, -7, 50}, {150, -7, 50}}, false, 0, 0},
      {"a loop round a corner", {{-20, 0, 20}, {20, 0, 20}, {20, 0, -20}, {-20, 0, -20}}, true, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = content::FindCrossings(c.rail, c.loop, road);
    ASSERT_EQ(found.size(), c.crossings);
    if (!found.empty()) {
      EXPECT_NEAR(found[0].railDistance, c.firstAlong, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace km
