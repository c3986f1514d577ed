// The race manager's flow: the singleton, naming, positions and standings, the finish outcome
// by track and position, and the ways out of the race.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "bikes/BikeVariantRandomizer.h"
#include "bikes/RiderSkinRandomizer.h"
#include "frontend/LoadingScreen.h"
#include "platform/core/Paths.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "profile/GameProgress.h"
#include "profile/PlayerProfile.h"
#include "race/RaceIntroCinematic.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/race/RaceFixture.h"

namespace km::test {
namespace {

using RaceFlow = RaceArena;

TEST_F(RaceFlow, ASecondManagerRemovesItsOwnObject) {
  Load();
  RaceManager* first = Manager();
  Node* extra = world->CreateNode("SecondManager");
  extra->Add<RaceManager>();
  Frame();
  EXPECT_EQ(Manager(), first);
  EXPECT_EQ(world->FindNode("SecondManager"), nullptr);
  world->DestroyImmediate(&first->GetNode());
  EXPECT_EQ(RaceManager::Instance(), nullptr);
}

TEST_F(RaceFlow, CollectsAndResetsEveryParticipant) {
  Plan().riders = 5;
  Plan().playerIndex = 2;
  Plan().totalLaps = 3;
  ASSERT_TRUE(world->LoadSceneNow("Arena"));
  Rider(1)->seqCount = 9;  // stale progress from the scene data is reset at the start
  Rider(3)->GetNode().SetActive(false);
  Rider(4)->SetEnabled(false);
  Frame();
  RaceManager* m = Manager();
  ASSERT_EQ(m->participants.size(), 3u);  // switched-off riders take no part
  EXPECT_EQ(m->participants[0].Get(), Rider(0));
  EXPECT_EQ(m->participants[2].Get(), Rider(2));
  EXPECT_EQ(m->player.Get(), Rider(2));
  EXPECT_EQ(Rider(1)->seqCount, 0);
  EXPECT_EQ(Rider(1)->Expected(), 1);
  EXPECT_EQ(Rider(0)->CurrentLapDisplay(), 1);
}

TEST_F(RaceFlow, ThePlayersBikeIsDressedFromTheGarageChoice) {
  const struct { bool chosen; int model; } cases[] = {{true, 2}, {true, 1}, {false, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.model);
    GarageSelection::ResetForTests();
    if (c.chosen) GarageSelection::Set(c.model, 1, c.model, 1, c.model, 1, 1);
    ASSERT_TRUE(world->LoadSceneNow("Arena"));
    std::vector<Node*> bodies;
    for (int i = 0; i < 2; ++i) {  // the player's bike and an opponent's, each carrying models 1 and 2
      Node* bike = &Rider(i)->GetNode();
      auto* dresser = bike->Add<BikeVariantRandomizer>();
      dresser->autoApplyOnStart = false;
      for (int m = 1; m <= 2; ++m) bodies.push_back(bike->CreateChild(Str("RaceMoto", m, "Body")));
      for (Node* body : {bodies[bodies.size() - 2], bodies.back()}) body->Add<MeshRenderer>();
      auto* skin = bike->CreateChild("rider")->Add<RiderSkinRandomizer>();
      skin->skinTextures = {std::make_shared<Texture>(1, 1, false, "skin0"), std::make_shared<Texture>(1, 1, false, "skin1")};
    }
    Frame();
    auto* riderSkin = Rider(0)->GetNode().FindChild("rider")->Get<RiderSkinRandomizer>();
    EXPECT_TRUE(riderSkin->useFixedSkin);
    EXPECT_EQ(riderSkin->fixedSkinIndex, 0);
    EXPECT_FALSE(Rider(1)->GetNode().FindChild("rider")->Get<RiderSkinRandomizer>()->useFixedSkin);
    if (c.chosen) {
      EXPECT_EQ(bodies[0]->ActiveSelf(), c.model == 1);
      EXPECT_EQ(bodies[1]->ActiveSelf(), c.model == 2);
    } else {
      EXPECT_NE(bodies[0]->ActiveSelf(), bodies[1]->ActiveSelf());  // dressed at random: one model
    }
    EXPECT_TRUE(bodies[2]->ActiveSelf() && bodies[3]->ActiveSelf());  // opponents are not dressed here
  }
}

TEST_F(RaceFlow, PlayerIsListedUnderTheRacingNameOrYou) {
  Load();
  EXPECT_EQ(Rider(0)->displayName, "You");
  EXPECT_EQ(Rider(1)->displayName, "Racer1");
  EXPECT_EQ(Rider(2)->displayName, "Racer2");
  PlayerProfile::SaveName("Rossa");
  Load();
  EXPECT_EQ(Rider(0)->displayName, "Rossa");
}

// Opponent names over many races: pool names go to random opponents, never twice in a race.
TEST_F(RaceFlow, OpponentsTakePoolNamesAtRandom) {
  Plan().riders = 6;  // the player and five opponents
  const std::vector<std::string> eight = {"Ayu", "Bima", "Citra", "Dewi", "Eko", "Fajar", "Gita", "Hadi"};
  const struct { size_t poolSize; } cases[] = {{0}, {2}, {8}};
  for (auto c : cases) {
    SCOPED_TRACE(c.poolSize);
    OnlineNames::Pool().assign(eight.begin(), eight.begin() + c.poolSize);
    std::set<std::pair<int, std::string>> seen;  // (opponent, pool name) pairs that happened
    for (int trial = 0; trial < 300; ++trial) {
      Load();
      std::set<std::string> used;
      int fromPool = 0;
      for (int i = 1; i <= 5; ++i) {
        const std::string& name = Rider(i)->displayName;
        if (name == "Racer" + std::to_string(i)) continue;
        ASSERT_TRUE(std::find(eight.begin(), eight.end(), name) != eight.end()) << name;
        EXPECT_TRUE(used.insert(name).second) << name << " used twice";
        seen.insert({i, name});
        ++fromPool;
      }
      ASSERT_EQ(fromPool, static_cast<int>(std::min<size_t>(c.poolSize, 5)));
    }
    EXPECT_EQ(seen.size(), 5 * c.poolSize) << "every opponent can get every pool name";
    EXPECT_EQ(OnlineNames::Pool().size(), c.poolSize) << "the pool itself is left alone";
  }
}

// The arena with a fly-over along three points and its own camera.
void BuildArenaWithIntro(World& world) {
  BuildArena(world);
  Node* camera = world.CreateNode("IntroCamera");
  camera->Add<Camera>();
  auto* intro = world.CreateNode("Intro")->Add<RaceIntroCinematic>();
  intro->cinematicCamera = camera->Get<Camera>();
  for (int i = 0; i < 3; ++i) {
    Node* point = world.CreateNode("IntroPoint" + std::to_string(i));
    point->SetPosition(vec3(10.0f * i, 20, -30));
    intro->waypoints.emplace_back(point);
  }
  world.FindFirst<RaceManager>()->introCinematic = intro;
}

TEST_F(RaceFlow, TheFlyOverRunsFromTheCountdownUntilGo) {
  Plan().countdownFrom = 2;
  Scenes::Register("ArenaWithIntro", &BuildArenaWithIntro);
  Load("ArenaWithIntro");
  auto* intro = world->FindNode("Intro")->Get<RaceIntroCinematic>();
  EXPECT_TRUE(intro->IsRunning());
  while (!Manager()->RaceStarted()) {
    EXPECT_TRUE(intro->IsRunning());
    Frame();
  }
  EXPECT_FALSE(intro->IsRunning());  // ended at "GO!"
}

TEST_F(RaceFlow, EqualScoresShareTheBetterPositionAndKeepCollectionOrder) {
  Plan().riders = 4;
  Load();
  RunUntilStarted();
  // Riders 1 and 2 stand on the same spot; rider 3 is ahead of them, rider 0 behind.
  Rider(0)->GetNode().SetPosition(Waypoint(1) + vec3(0, 0, 150));
  Rider(1)->GetNode().SetPosition(Waypoint(1) + vec3(0, 0, 80));
  Rider(2)->GetNode().SetPosition(Waypoint(1) + vec3(0, 0, 80));
  Rider(3)->GetNode().SetPosition(Waypoint(1) + vec3(0, 0, 40));
  RaceManager* m = Manager();
  EXPECT_EQ(m->ComputePosition(Rider(3)), 1);
  EXPECT_EQ(m->ComputePosition(Rider(1)), 2);
  EXPECT_EQ(m->ComputePosition(Rider(2)), 2);
  EXPECT_EQ(m->ComputePosition(Rider(0)), 4);
  EXPECT_EQ(m->ComputePosition(nullptr), 0);
  std::vector<RaceParticipant*> expected = {Rider(3), Rider(1), Rider(2), Rider(0)};
  EXPECT_EQ(m->Standings(), expected);
}

TEST_F(RaceFlow, AFullFieldOfEqualScoresKeepsTheCollectionOrder) {
  // Large enough that a sort which does not keep equal riders in order shows it.
  Plan().riders = 24;
  Load();
  RunUntilStarted();
  // Three bunches, their members interleaved in the scene: rider r is in bunch r % 3.
  const float gapToWaypoint[] = {40, 80, 150};
  for (int r = 0; r < 24; ++r) Rider(r)->GetNode().SetPosition(Waypoint(1) + vec3(0, 0, gapToWaypoint[r % 3]));
  std::vector<RaceParticipant*> expected;
  for (int bunch = 0; bunch < 3; ++bunch)
    for (int r = bunch; r < 24; r += 3) expected.push_back(Rider(r));
  EXPECT_EQ(Manager()->Standings(), expected);
  EXPECT_EQ(Manager()->ComputePosition(Rider(1)), 9);    // the second bunch shares the place after 8
  EXPECT_EQ(Manager()->ComputePosition(Rider(23)), 17);  // the last bunch the place after 16
}

TEST_F(RaceFlow, BeforeGoTheStandingsFollowClosenessToWaypointOne) {
  Plan().countdownFrom = 5;
  Load();
  Rider(2)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 50));
  Rider(0)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 60));
  Rider(1)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 70));
  std::vector<RaceParticipant*> expected = {Rider(2), Rider(0), Rider(1)};
  EXPECT_EQ(Manager()->Standings(), expected);
  EXPECT_FALSE(Manager()->RaceStarted());
}

// The player finishes at `position` on `scene`: riders ahead of it cross the line first.
struct FinishCase {
  const char* scene;
  int position;
  int unlockedBefore;
  int unlockedAfter;
};

class FinishOutcome : public RaceArena {
 protected:
  void Finish(const FinishCase& c, bool onlineStarted = true) {
    Plan().riders = std::max(c.position, 2);
    km::Prefs::SetInt(GameProgress::KEY, c.unlockedBefore);
    km::Prefs::Flush();
    if (onlineStarted) OnlineNames::SyncAndFetch();  // as a garage visit would have done
    Load(c.scene);
    RunUntilStarted();
    for (int r = 1; r < c.position; ++r) RideLaps(Rider(r), Plan().totalLaps);
    RideLaps(Rider(0), Plan().totalLaps);
    Frame();
  }
  int LoggedPosition() const {
    for (auto& e : km::Analytics::ReadEvents())
      if (e.name == "race_finish" && e.parameter == "position") return static_cast<int>(e.value);
    return -1;
  }
};

TEST_F(FinishOutcome, UnlocksByTrackAndPosition) {
  const FinishCase cases[] = {
      {"GamePlay19", 3, 19, 20}, {"GamePlay20", 1, 20, 20}, {"GamePlay5", 4, 5, 5},
      {"GamePlay7", 2, 12, 12},  {"GamePlay7", 1, 7, 8},   {"Arena", 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scene << " position " << c.position);
    std::filesystem::remove(km::Analytics::FilePath());
    OnlineNames::ResetForTests();
    Finish(c);
    EXPECT_EQ(Manager()->ComputePosition(Rider(0)), c.position);
    EXPECT_EQ(LoggedPosition(), c.position);
    km::Prefs::Reload();
    EXPECT_EQ(GameProgress::UnlockedLevels(), c.unlockedAfter);
  }
}

// With the online service not started yet, a profile push is what starts it (and its start is
// recorded as "app_open"): so the events show whether the finish pushed the profile.
TEST_F(FinishOutcome, ProfileIsPushedOnlyWhenTheFinishUnlocks) {
  const struct { FinishCase finish; bool pushed; } cases[] = {
      {{"GamePlay19", 3, 19, 20}, true}, {{"GamePlay7", 2, 12, 12}, true},  {{"GamePlay5", 4, 5, 5}, false},
      {{"GamePlay20", 1, 20, 20}, false}, {{"Arena", 1, 1, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finish.scene);
    OnlineNames::ResetForTests();
    std::filesystem::remove(km::Paths::DataDir() / "online.db");
    Finish(c.finish, false);
    // The track's times go online after every finish; the profile only after an unlock.
    ASSERT_TRUE(km::test::PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; }));
    bool done = false, pushed = false;
    OnlineNames::FetchTopPlayers(0, [&](std::vector<OnlineNames::PlayerRank> players) {
      pushed = !players.empty();
      done = true;
    });
    ASSERT_TRUE(km::test::PumpUntil([&] { return done; }));
    EXPECT_EQ(pushed, c.pushed);
  }
}

TEST_F(FinishOutcome, LaterFinishersGetTheNextOrder) {
  Finish({"GamePlay5", 1, 5, 6});
  RideLaps(Rider(1), Plan().totalLaps);
  EXPECT_EQ(Rider(0)->finishOrder, 1);
  EXPECT_EQ(Rider(1)->finishOrder, 2);
}

TEST_F(RaceFlow, LeavingTheRace) {
  const struct { const char* scene; int button; const char* next; const char* target; } cases[] = {
      {"GamePlay19", 1, "Loading", "GamePlay20"},  // next race
      {"GamePlay20", 1, "Loading", "GamePlay20"},  // the last track repeats
      {"Arena", 1, "Garage", "GamePlay1"},         // not a numbered track: track 0 + 1, not in this build
      {"GamePlay7", 0, "Loading", "GamePlay7"},    // race again
      {"GamePlay7", 2, "Garage", "unchanged"},     // straight to the garage
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.scene << " button " << c.button);
    LoadingScreen::Target = "unchanged";
    Load(c.scene);
    RaceManager* m = Manager();
    if (c.button == 0) m->Restart();
    if (c.button == 1) m->NextRace();
    if (c.button == 2) m->GoToGarage();
    Frame();
    EXPECT_EQ(world->ActiveSceneName(), c.next);
    EXPECT_EQ(LoadingScreen::Target, c.target);
  }
}

}  // namespace
}  // namespace km::test
