// The race's clock for the player: lap and race times on game time (a pause adds nothing), the
// times beside the finish list, the personal bests of a track and how they are kept.
#include <gtest/gtest.h>

#include "platform/core/Prefs.h"
#include "platform/ui/Ui.h"
#include "profile/PersonalBests.h"
#include "race/RacePause.h"
#include "race/RaceTimes.h"
#include "tests/race/RaceFixture.h"

namespace km::test {
namespace {

TEST(RaceReadouts, SpeedAndTimesReadAsAPlayerExpects) {
  const struct { float unitsPerSecond, kmh; } speeds[] = {{0, 0}, {10, 36}, {34, 122.4f}, {-5, -18}};
  for (auto c : speeds) EXPECT_FLOAT_EQ(RaceTimes::KmhFromWorldSpeed(c.unitsPerSecond), c.kmh);
  const struct { float seconds; const char* shown; } times[] = {
      {-1, "-:--.--"}, {0, "-:--.--"}, {0.004f, "0:00.00"}, {59.996f, "1:00.00"},
      {83.456f, "1:23.46"}, {3725.5f, "62:05.50"}, {NAN, "-:--.--"}, {INFINITY, "-:--.--"}};
  for (auto c : times) EXPECT_EQ(PersonalBests::FormatTime(c.seconds), c.shown) << c.seconds;
}

class PersonalBestsTest : public HeadlessWorld {};

TEST_F(PersonalBestsTest, OnlyABetterTimeIsKeptAndItOutlivesARestart) {
  const struct { float race, lap; bool newRace, newLap; float keptRace, keptLap; } offers[] = {
      {100, 20, true, true, 100, 20},   // the first times are bests
      {101, 19, false, true, 100, 19},  // a slower race, a faster lap
      {100, 19, false, false, 100, 19}, // equal is no better
      {-1, 18, false, true, 100, 18},   // a race not ridden to the end offers its lap only
      {0, NAN, false, false, 100, 18},  // nothing usable
      {95.5f, 25, true, false, 95.5f, 18},
  };
  for (auto& o : offers) {
    SCOPED_TRACE(testing::Message() << o.race << " / " << o.lap);
    PersonalBests::Outcome out = PersonalBests::Submit(3, o.race, o.lap);
    EXPECT_EQ(out.newRace, o.newRace);
    EXPECT_EQ(out.newLap, o.newLap);
    Prefs::Reload();  // what a new run reads from the file
    EXPECT_FLOAT_EQ(PersonalBests::For(3).raceTime, o.keptRace);
    EXPECT_FLOAT_EQ(PersonalBests::For(3).bestLap, o.keptLap);
  }
  EXPECT_EQ(PersonalBests::For(4).raceTime, -1) << "each track keeps its own";
  EXPECT_FALSE(PersonalBests::Submit(0, 10, 5).newRace) << "a scene that is no numbered track keeps nothing";
  EXPECT_FALSE(Prefs::Has("pb_race_0"));
}

TEST_F(PersonalBestsTest, AStoredValueThatIsNoTimeReadsAsNoneAndGivesWayToARealOne) {
  Prefs::SetString("pb_race_2", "fast");
  Prefs::SetFloat("pb_lap_2", -4);
  Prefs::SetFloat("pb_race_5", 1e9f);
  Prefs::Flush();
  Prefs::Reload();
  EXPECT_EQ(PersonalBests::For(2).raceTime, -1);
  EXPECT_EQ(PersonalBests::For(2).bestLap, -1);
  EXPECT_EQ(PersonalBests::For(5).raceTime, -1);
  PersonalBests::Outcome out = PersonalBests::Submit(2, 200, 40);
  EXPECT_TRUE(out.newRace && out.newLap);
  Prefs::Reload();
  EXPECT_FLOAT_EQ(PersonalBests::For(2).raceTime, 200);
}

// A time faster than the track can be ridden (a damaged or edited store) is no best: stored, it
// reads as none with a line saying why and gives way to a real time; offered, it is refused.
TEST_F(PersonalBestsTest, ATimeFasterThanTheTrackAllowsIsNoBest) {
  PersonalBests::SetFastestPossibleLap(7, 5);
  Prefs::SetFloat("pb_lap_7", 1e-45f);
  Prefs::SetFloat("pb_race_7", 4.9f);
  LogCapture log;
  EXPECT_EQ(PersonalBests::For(7).bestLap, -1);
  EXPECT_EQ(PersonalBests::For(7).raceTime, -1);
  EXPECT_TRUE(log.ContainsWarning("faster than the track can be ridden"));
  PersonalBests::Outcome out = PersonalBests::Submit(7, 3, 2);
  EXPECT_FALSE(out.newRace || out.newLap);
  out = PersonalBests::Submit(7, 200, 40);
  EXPECT_TRUE(out.newRace && out.newLap) << "a real time replaces what the store held";
  EXPECT_FLOAT_EQ(PersonalBests::For(7).bestLap, 40);
  EXPECT_FLOAT_EQ(PersonalBests::For(7).raceTime, 200);
}

class RaceTimesTest : public RaceArena {
 protected:
  RaceTimes* Times() const { return Manager()->GetNode().Get<RaceTimes>(); }
  std::string TextOf(Node* parent, const char* name) const {
    for (UiText* t : parent->GetAllInChildren<UiText>(true))
      if (t->GetNode().Name() == name) return t->text;
    return "<none>";
  }
  // A lap of the arena taking `frames` frames in all, ending on the line.
  void TimedLap(RaceParticipant* p, int frames) {
    const int n = Plan().waypoints;
    for (int i = 1; i <= n; ++i) {
      Frames(frames / n - 1);
      Reach(p, i % n);
    }
  }
  // The player alone on track 5's arena, two laps of 2 s each, up to the finish panel.
  void RideAloneToTheFinish() {
    Plan().riders = 1;
    Load("GamePlay5");
    RunUntilStarted();
    TimedLap(Rider(0), 120);
    TimedLap(Rider(0), 120);
    Frame();
    ASSERT_TRUE(Manager()->FinishShown());
  }
};

TEST_F(RaceTimesTest, LapAndRaceTimesCountGameTimeOnlyAndShowBesideTheFinishList) {
  Plan().riders = 2;
  Load("GamePlay5");
  RunUntilStarted();
  TimedLap(Rider(1), 240);  // the computer rider's first lap: 4 s, while the player waits on the grid
  TimedLap(Rider(0), 300);  // the player's first lap: 4 + 5 s from "GO!"
  // A minute paused in the middle of the second lap, and the count back in, are not part of it.
  Frames(60);
  RacePause::Instance()->Pause();
  Simulate(60);
  RacePause::Instance()->Resume();
  Frames(static_cast<int>(std::lround(3 * RacePause::kResumeStepSeconds * 60)));  // the count: no game time
  TimedLap(Rider(0), 180);
  Frame();

  RaceTimes* times = Times();
  const std::vector<float>& laps = times->LapTimes(Rider(0));
  ASSERT_EQ(laps.size(), 2u);
  EXPECT_NEAR(laps[0], 9.0f, 1e-3f);
  EXPECT_NEAR(laps[1], 4.0f, 1e-3f);
  EXPECT_NEAR(times->BestLap(Rider(0)), 4.0f, 1e-3f);
  EXPECT_NEAR(times->RaceTime(Rider(0)), laps[0] + laps[1], 0.02f);
  EXPECT_EQ(times->RaceTime(Rider(1)), -1) << "still riding";

  // The player's row and the computer rider's row in the finish list.
  Node* content = &Manager()->FinishListContent()->GetNode();
  std::vector<Node*> rows = content->Children();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(TextOf(rows[0], "RaceTime"), PersonalBests::FormatTime(times->RaceTime(Rider(0))));
  EXPECT_EQ(TextOf(rows[1], "RaceTime"), "-");
  TimedLap(Rider(1), 240);
  EXPECT_EQ(TextOf(rows[1], "RaceTime"), PersonalBests::FormatTime(times->RaceTime(Rider(1))))
      << "a rider finishing behind the panel gets its time at once";

  // First race on the track: both are bests, kept for the track select card.
  EXPECT_TRUE(times->BestsOutcome().newRace && times->BestsOutcome().newLap);
  EXPECT_NE(world->FindNode("NewBest"), nullptr);
  Prefs::Reload();
  EXPECT_NEAR(PersonalBests::For(5).raceTime, times->RaceTime(Rider(0)), 1e-4);
  EXPECT_NEAR(PersonalBests::For(5).bestLap, laps[1], 1e-4);
}

TEST_F(RaceTimesTest, ASlowerRaceShowsNoNewBest) {
  PersonalBests::Submit(5, 1.0f, 0.5f);
  RideAloneToTheFinish();
  EXPECT_FALSE(Times()->BestsOutcome().newRace || Times()->BestsOutcome().newLap);
  EXPECT_EQ(world->FindNode("NewBest"), nullptr);
  EXPECT_FLOAT_EQ(PersonalBests::For(5).raceTime, 1.0f);
  Node* line = world->FindNode("FinishTimes");
  ASSERT_NE(line, nullptr);
  EXPECT_NE(line->Get<UiText>()->text.find(PersonalBests::FormatTime(Times()->RaceTime(Rider(0)))), std::string::npos);
}

TEST_F(RaceTimesTest, ARaceOfAnotherLengthKeepsItsBestLapButNoRaceTime) {
  struct KeepLaps {
    int saved = App::Current().laps;
    ~KeepLaps() { App::Current().laps = saved; }
  } keep;
  App::Current().laps = 2;  // as --laps 2 asks
  RideAloneToTheFinish();
  Prefs::Reload();
  EXPECT_LT(PersonalBests::For(5).raceTime, 0) << "no race of the track's own length was ridden";
  EXPECT_NEAR(PersonalBests::For(5).bestLap, Times()->BestLap(Rider(0)), 1e-4);
}

}  // namespace
}  // namespace km::test
