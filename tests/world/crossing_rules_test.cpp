// The rules of a level crossing one at a time: when the gate blocks and when it holds off for a
// bike on the rails, and when a computer rider starts to care about a closed crossing, commits
// to riding over it, or stands in line without counting as stuck.
#include <gtest/gtest.h>

#include "bikes/BikeAI.h"
#include "content/tracks/TrackOpponents.h"
#include "platform/nav/Navigation.h"
#include "race/RaceParticipant.h"
#include "tests/bikes/BikeFixture.h"
#include "tests/platform/nav/NavFixture.h"
#include "world/CrossingGate.h"

namespace km {
namespace {

// The rails cross the road at z = 200; the road runs along +z through x = 0.
constexpr float kRails = 200;

class CrossingRules : public test::BikeWorld {
 protected:
  void SetUp() override {
    BikeWorld::SetUp();
    Node* n = world->CreateNode("Crossing");
    n->SetPosition({0, 0, kRails});
    gate = n->Add<CrossingGate>();
    Frame();  // the gate starts open
  }

  // A bike's race record standing `along` units from the rails (negative: before them).
  void BikeAt(float along) {
    Node* n = world->CreateNode("Bike");
    n->SetPosition({1, 0, kRails + along});
    n->Add<RaceParticipant>();
  }

  float Line() const { return kRails - gate->stopLine; }

  // A computer rider with the race's tuning, standing at z and heading up the road.
  BikeAI* Rider(float z) {
    Road();
    Navigation::SetMesh(test::Square(400));
    BikeAI* ai = nullptr;
    Opponent({0, content::kDriveSphereRadius, z}, 0, [&](Node* bike) {
      ai = bike->Add<BikeAI>();
      for (float wz : {z + 60, kRails + 60, kRails + 150}) {
        Node* w = world->CreateNode("Waypoint");
        w->SetPosition({0, 0, wz});
        ai->route.push_back(w);
      }
      content::TrackDef track;
      content::TuneRider(bike, track, 1, Difficulty::Normal);
      ai->loopRoute = false;
      ai->throttleVariance = 0;
      ai->cornerSpeeds.clear();
    });
    return ai;
  }
  static float Z(BikeAI* ai) { return ai->GetNode().Position().z; }

  CrossingGate* gate = nullptr;
};

TEST_F(CrossingRules, TheGateBlocksOnlyOnceTheBoomsAreDown) {
  gate->SetState(true, false);
  EXPECT_TRUE(gate->Closed());
  EXPECT_FALSE(gate->Blocking()) << "a train coming is not yet booms down";
  gate->SetState(true, true);
  EXPECT_TRUE(gate->Blocking());
  gate->SetState(false, false);
  EXPECT_FALSE(gate->Blocking());
}

TEST_F(CrossingRules, ABikeOnTheRailsOrOnALineHoldsTheBoomsOffButCannotOpenThemAgain) {
  // Half a unit past the barrier line still counts as on the crossing: its wheel is over it.
  BikeAt(-(gate->stopLine + 0.5f));
  gate->SetState(true, true);
  EXPECT_FALSE(gate->Blocking()) << "the booms wait for the bike on the line to ride out";

  world->FindNode("Bike")->SetPosition({1, 0, kRails - 40});
  gate->SetState(true, true);
  ASSERT_TRUE(gate->Blocking());
  BikeAt(0);  // carried onto the rails while the booms are down
  gate->SetState(true, true);
  EXPECT_TRUE(gate->Blocking()) << "lowered booms stay down for everyone else";
}

TEST_F(CrossingRules, ABikeBetweenTheLinesRidesOutAndOneBeforeThemStopsShort) {
  gate->SetState(true, false);
  const vec3 up(0, 0, 1);
  EXPECT_LT(gate->WaitDistance({0, 0, kRails - 2}, up), 0) << "on the rails: ride out, never stand there";
  EXPECT_LT(gate->WaitDistance({0, 0, kRails + 2}, up), 0);
  EXPECT_NEAR(gate->WaitDistance({0, 0, kRails - 20}, up), 20 - gate->stopLine - gate->waitMargin, 1e-4);
  EXPECT_LT(gate->WaitDistance({0, 0, kRails - 20}, -up), 0) << "heading away";
}

TEST_F(CrossingRules, ARiderCaresAboutAClosedCrossingOnlyWithinReach) {
  BikeAI* ai = Rider(0);
  gate->SetState(true, false);
  float firstWaitingAt = -1;
  for (int i = 0; i < 60 * 20 && firstWaitingAt < 0; ++i) {
    Step();
    gate->SetState(true, false);
    if (ai->WaitingAtCrossing()) firstWaitingAt = Z(ai);
  }
  ASSERT_GT(firstWaitingAt, 0) << "the rider never eased off for the closed crossing";
  // 70 units of reach before the waiting point, less what a frame at full speed covers.
  EXPECT_GT(firstWaitingAt, Line() - gate->waitMargin - 70 - 2);
}

TEST_F(CrossingRules, ARiderTooFastToStopRidesOverBoomsStillLoweringButNeverOverBoomsDown) {
  for (bool boomsDown : {false, true}) {
    SCOPED_TRACE(boomsDown ? "booms down" : "booms lowering");
    TearDown();
    SetUp();
    BikeAI* ai = Rider(0);
    // Full pace with the crossing open, until the waiting point is a short stop away.
    for (int i = 0; i < 60 * 20 && Z(ai) < Line() - gate->waitMargin - 12; ++i) Step();
    ASSERT_GT(Speed(&ai->GetNode()), 15.0f);
    gate->SetState(true, boomsDown);
    Step();
    EXPECT_EQ(ai->WaitingAtCrossing(), boomsDown);
  }
}

TEST_F(CrossingRules, ARiderRidesOnAtACrossingThatOpensBeforeItCouldReachTheLine) {
  // Seconds until the booms go up (0: no knowing), and whether a rider at full pace 40 units
  // short of its waiting point still stands for them.
  struct Case { float secondsToOpen; bool waits; };
  for (const Case& k : {Case{0.3f, false}, Case{3.0f, true}, Case{0.0f, true}}) {
    SCOPED_TRACE(k.secondsToOpen);
    TearDown();
    SetUp();
    BikeAI* ai = Rider(0);
    for (int i = 0; i < 60 * 20 && Z(ai) < Line() - gate->waitMargin - 40; ++i) Step();
    ASSERT_GT(Speed(&ai->GetNode()), 15.0f);
    gate->SetState(true, true, 0, k.secondsToOpen);
    Step();
    EXPECT_EQ(ai->WaitingAtCrossing(), k.waits);
  }
}

TEST_F(CrossingRules, StandingInLineForTheRailsIsNotBeingStuck) {
  BikeAI* ai = Rider(kRails - 40);
  Step(2);  // still at rest on the start: the stuck watch has begun to count
  ASSERT_GT(ai->StuckTimer(), 0.0f);
  gate->SetState(true, false);
  Step();
  ASSERT_TRUE(ai->WaitingAtCrossing());
  EXPECT_EQ(ai->StuckTimer(), 0.0f);
}

}  // namespace
}  // namespace km
