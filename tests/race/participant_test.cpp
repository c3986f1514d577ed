// Waypoint progress of one rider: order, laps, the start gate, the rank score and the lap shown.
#include <gtest/gtest.h>

#include "tests/race/RaceFixture.h"

namespace km::test {
namespace {

using Participant = RaceArena;

TEST_F(Participant, FourWaypointsTwoLapsFinishOnTheEighthArrival) {
  Load();
  RunUntilStarted();
  RaceParticipant* p = Rider(0);
  // Waypoint 0 comes last in each lap because a rider first heads for waypoint 1. After the third
  // arrival (k = 2) the rider expects 0 with no lap done; the fourth, at waypoint 0, completes lap
  // 1.
  const int order[] = {1, 2, 3, 0, 1, 2, 3, 0};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    // Checked before every arrival, so a finish that came one waypoint early would fail here.
    EXPECT_FALSE(p->finished);
    Reach(p, order[k]);
    EXPECT_EQ(p->seqCount, k + 1);
    EXPECT_EQ(p->Expected(), (k + 2) % 4);
    EXPECT_EQ(p->lapsCompleted, (k + 1) / 4);
  }
  EXPECT_TRUE(p->finished);
  EXPECT_EQ(p->finishOrder, 1);
  EXPECT_GT(p->finishTime, 0.0f);
  Reach(p, 1);  // a finished rider counts nothing more
  EXPECT_EQ(p->seqCount, 8);
}

TEST_F(Participant, OnlyTheExpectedWaypointCounts) {
  Load();
  RunUntilStarted();
  RaceParticipant* p = Rider(0);
  // Waypoint 2 lies ahead of the expected one and 0 behind it. Neither may count or move the
  // expectation, so cutting across the track earns nothing.
  Reach(p, 2);
  Reach(p, 0);
  EXPECT_EQ(p->seqCount, 0);
  EXPECT_EQ(p->Expected(), 1);
}

TEST_F(Participant, ArrivalIgnoresHeightAndIncludesTheRadius) {
  Load();
  RunUntilStarted();
  RaceParticipant* p = Rider(0);
  vec3 wp = Waypoint(1);
  // Just outside the radius on the ground, by a hundredth of a unit.
  p->GetNode().SetPosition(wp + vec3(p->arriveRadius + 0.01f, 0, 0));
  Frame();
  EXPECT_EQ(p->seqCount, 0);
  // Exactly on the radius but 10 units up: the 3D distance is larger than the radius, so this
  // counts only if height is ignored and the boundary is included.
  p->GetNode().SetPosition(wp + vec3(0, 10, p->arriveRadius));
  Frame();
  EXPECT_EQ(p->seqCount, 1);
}

TEST_F(Participant, OneWaypointPerFrameEvenWhenTheNextIsAlsoClose) {
  // The plan must be changed before Load, which builds the arena from it.
  Plan().spacing = 20.0f;  // neighbouring waypoints within one radius of each other
  Load();
  RunUntilStarted();
  RaceParticipant* p = Rider(0);
  p->GetNode().SetPosition(Waypoint(1));
  Frame();
  EXPECT_EQ(p->seqCount, 1);
  // The rider has not moved. Waypoint 2 was already within reach in the frame before and is taken
  // only now.
  Frame();
  EXPECT_EQ(p->seqCount, 2);
}

TEST_F(Participant, NothingCountsBeforeGo) {
  Plan().countdownFrom = 3;
  Load();
  RaceParticipant* p = Rider(0);
  p->GetNode().SetPosition(Waypoint(1));
  // The rider stands on waypoint 1 for two seconds of the countdown, and none of it may count.
  Simulate(2.0);
  EXPECT_FALSE(Manager()->RaceStarted());
  EXPECT_EQ(p->seqCount, 0);
  RunUntilStarted();
  // Once the gate is open, standing on the waypoint is enough; the rider need not leave and come
  // back.
  Frame();
  EXPECT_EQ(p->seqCount, 1);
}

TEST_F(Participant, FinishOrderAndScoresOfTwoFinishers) {
  Load();
  RunUntilStarted();
  RideLaps(Rider(1), 2);
  RideLaps(Rider(0), 2);
  EXPECT_EQ(Rider(1)->finishOrder, 1);
  EXPECT_EQ(Rider(0)->finishOrder, 2);
  // A finisher scores 1000000 minus its finish order, so the first gets 999999 and the second
  // 999998, whatever their distance to a waypoint.
  EXPECT_FLOAT_EQ(Rider(1)->RankScore(), 999999.0f);
  EXPECT_FLOAT_EQ(Rider(0)->RankScore(), 999998.0f);
  Manager()->OnParticipantFinished(Rider(1));  // a second report keeps the first order
  EXPECT_EQ(Rider(1)->finishOrder, 1);
}

TEST_F(Participant, RankScoreCountsWaypointsThenCloseness) {
  Plan().waypoints = 10;
  Plan().totalLaps = 3;
  Load();
  RunUntilStarted();
  RaceParticipant *a = Rider(0), *b = Rider(1);
  for (int i = 1; i <= 7; ++i) Reach(a, i);
  for (int i = 1; i <= 6; ++i) Reach(b, i);
  // 12 units from the next waypoint, partly in height: the score measures in 3D.
  a->GetNode().SetPosition(Waypoint(8) + vec3(0, 7.2f, 9.6f));
  // No frame runs between placing the riders and reading the scores, so b, one unit from waypoint
  // 7, has not been credited with it yet.
  b->GetNode().SetPosition(Waypoint(7) + vec3(0, 0, 1));
  // Each waypoint is worth 1000 and the distance to the next is taken off: 7 * 1000 - 12 = 6988
  // against 6 * 1000 - 1 = 5999. The extra waypoint outweighs b being nearer to its target.
  EXPECT_FLOAT_EQ(a->RankScore(), 6988.0f);
  EXPECT_FLOAT_EQ(b->RankScore(), 5999.0f);
}

TEST_F(Participant, CurrentLapDisplayStaysWithinTheRace) {
  Load();
  RunUntilStarted();
  RaceParticipant* p = Rider(0);
  EXPECT_EQ(p->CurrentLapDisplay(), 1);
  RideLaps(p, 1);
  EXPECT_EQ(p->CurrentLapDisplay(), 2);
  RideLaps(p, 1);
  EXPECT_TRUE(p->finished);
  // Completed laps plus one would read 3 here; the display is held at the race's two laps.
  EXPECT_EQ(p->CurrentLapDisplay(), 2);
}

TEST_F(Participant, BrokenRoutesNeverAdvanceAndScoreZero) {
  Load();
  RunUntilStarted();
  RaceParticipant* p = Rider(0);
  // With a single waypoint left, the rider is put right on it, so only the route length can be
  // what stops progress.
  p->route.resize(1);
  p->GetNode().SetPosition(p->route[0]->Position());
  Frames(3);
  EXPECT_EQ(p->seqCount, 0);
  EXPECT_FLOAT_EQ(p->RankScore(), 0.0f);
  // An empty route has no next waypoint to measure to, and must score zero without reading one.
  p->route.clear();
  EXPECT_FLOAT_EQ(p->RankScore(), 0.0f);
}

TEST_F(Participant, WithoutAManagerProgressIsUngatedAndUnordered) {
  Plan().withManager = false;
  Load();
  RaceParticipant* p = Rider(0);
  // With no manager to set the rider up, the test gives the lap count itself. There is no start to
  // wait for either, so progress counts at once.
  p->Init(1);
  RideLaps(p, 1);
  EXPECT_TRUE(p->finished);
  // Finish orders are handed out by the manager, so -1 remains although the race was completed.
  EXPECT_EQ(p->finishOrder, -1);
}

}  // namespace
}  // namespace km::test
