// The race screens as a player sees them: the countdown frame by frame, the badge, the live
// standings window and its sliding rows, and the finish panel with its outcome by track.
#include <gtest/gtest.h>

#include "bikes/MobileInput.h"
#include "frontend/LoadingScreen.h"
#include "platform/core/Device.h"
#include "platform/core/Time.h"
#include "platform/ui/Ui.h"
#include "profile/GameProgress.h"
#include "tests/race/RaceFixture.h"
#include "tests/support/DrawnText.h"

namespace km::test {
namespace {

struct CountdownRun {
  std::string text;
  int frames;
  bool startedAtFirst, startedAtLast;
  bool lockedThroughout;
};

class RaceScreens : public RaceArena {
 protected:
  void SetUp() override {
    RaceArena::SetUp();
    Screen::SetSize(1920, 1080);  // one screen pixel per reference pixel
  }
  Node* Find(const std::string& path) const {
    size_t slash = path.find('/');
    Node* root = world->FindNode(path.substr(0, slash), true);
    if (!root || slash == std::string::npos) return root;
    return root->FindChild(path.substr(slash + 1));
  }
  UiText* Text(const std::string& path) const {
    Node* n = Find(path);
    return n ? n->Get<UiText>() : nullptr;
  }
  std::string Shown(const std::string& path) const {
    UiText* t = Text(path);
    return t && t->IsLive() && t->GetNode().ActiveInHierarchy() ? t->text : "<hidden>";
  }
  // What the countdown shows, frame by frame from the scene load until it hides, as runs.
  std::vector<CountdownRun> CountdownRuns() {
    std::vector<CountdownRun> runs;
    MobileInput::MovementLocked = false;
    EXPECT_TRUE(world->LoadSceneNow("Arena"));
    EXPECT_TRUE(MobileInput::MovementLocked);  // from the moment the manager is created
    for (int frame = 0; frame < 60 * 10; ++frame) {
      Frame();
      std::string shown = Shown("CountdownText");
      bool started = Manager()->RaceStarted();
      bool locked = MobileInput::MovementLocked;
      if (runs.empty() || runs.back().text != shown) runs.push_back({shown, 0, started, started, locked});
      ++runs.back().frames;
      runs.back().startedAtLast = started;
      runs.back().lockedThroughout = runs.back().lockedThroughout && locked;
      if (shown == "<hidden>") break;
    }
    return runs;
  }
  // The player finishes at `position`: the riders ahead of it cross the line first.
  void FinishAt(const std::string& scene, int position, int riders) {
    Plan().riders = riders;
    Plan().totalLaps = 1;
    OnlineNames::SyncAndFetch();
    Load(scene);
    RunUntilStarted();
    for (int r = 1; r < position; ++r) RideLaps(Rider(r), 1);
    RideLaps(Rider(0), 1);
    Frame();
  }
};

TEST_F(RaceScreens, CountdownFrameByFrame) {
  const struct { int from; std::vector<std::pair<std::string, int>> runs; } cases[] = {
      // The first frame shows "3" before the warm-up, then one number a second, then "GO!".
      {5, {{"3", 1}, {"5", 60}, {"4", 60}, {"3", 60}, {"2", 60}, {"1", 60}, {"GO!", 60}, {"<hidden>", 1}}},
      {3, {{"3", 61}, {"2", 60}, {"1", 60}, {"GO!", 60}, {"<hidden>", 1}}},
      {0, {{"3", 1}, {"GO!", 60}, {"<hidden>", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    Plan().countdownFrom = c.from;
    std::vector<CountdownRun> runs = CountdownRuns();
    ASSERT_EQ(runs.size(), c.runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].first) << i;
      EXPECT_NEAR(runs[i].frames, c.runs[i].second, 1) << runs[i].text;
      bool fromGo = runs[i].text == "GO!" || runs[i].text == "<hidden>";
      EXPECT_EQ(runs[i].startedAtFirst, fromGo) << runs[i].text;  // the race starts with "GO!"
      EXPECT_EQ(runs[i].startedAtLast, fromGo) << runs[i].text;
      EXPECT_EQ(runs[i].lockedThroughout, !fromGo) << runs[i].text;  // released at "GO!" exactly
    }
  }
  UiText* countdown = Text("CountdownText");
  EXPECT_EQ(countdown->fontSize, 220);
  EXPECT_EQ(countdown->colour, vec4(0.3f, 1.0f, 0.4f, 1.0f));
}

TEST_F(RaceScreens, BadgeShowsLapAndPositionFromGo) {
  Plan().countdownFrom = 1;
  Plan().totalLaps = 5;
  Load();
  EXPECT_EQ(Shown("LapText"), "LAP 1/5");
  EXPECT_EQ(Shown("PosText"), "POSITION -/-");
  EXPECT_EQ(Text("PosText")->colour, RaceManager::TextMuted);
  RunUntilStarted();
  Frame();
  EXPECT_EQ(Shown("PosText"), "POSITION 1/3");  // the player starts closest to waypoint 1
  RideLaps(Rider(0), 1);
  Frame();  // the screens may show a frame late, depending on the tick order
  EXPECT_EQ(Shown("LapText"), "LAP 2/5");
  RideLaps(Rider(1), 1);
  Reach(Rider(1), 1);
  Frame();
  EXPECT_EQ(Shown("PosText"), "POSITION 2/3");
}

TEST_F(RaceScreens, WithoutAPlayerTheBadgeKeepsItsFirstTexts) {
  Plan().playerIndex = -1;
  Plan().totalLaps = 4;
  Load();
  RunUntilStarted();
  Frames(5);
  EXPECT_EQ(Shown("LapText"), "LAP 1/4");
  EXPECT_EQ(Shown("PosText"), "POSITION -/-");
}

TEST_F(RaceScreens, LiveStandingsWindowShowsTenOfTwelve) {
  Plan().riders = 12;
  Load();
  auto* board = Find("Leaderboard")->Get<UiRect>();
  auto* viewport = Find("Leaderboard/Viewport")->Get<UiRect>();
  EXPECT_EQ(board->Size(), vec2(360, 570));
  EXPECT_EQ(viewport->Size(), vec2(360, 520));
  EXPECT_EQ(Find("Leaderboard/HeaderBg")->Get<UiRect>()->Size(), vec2(360, 50));
  EXPECT_FLOAT_EQ(board->ScreenBox().max.y - viewport->ScreenBox().max.y, 50.0f);
  // Put rider i in place i + 1: closer to waypoint 1 is better before the start.
  for (int i = 0; i < 12; ++i) Rider(i)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 40 + 10 * i));
  Simulate(2.0);
  UiBox window = viewport->ScreenBox();
  for (int i = 0; i < 12; ++i) {
    Node* row = Find("Leaderboard/Viewport/Row_" + std::to_string(i));
    UiBox box = row->Get<UiRect>()->ScreenBox();
    EXPECT_EQ(!box.Intersect(window).Empty(), i < 10) << "place " << i + 1;
    EXPECT_EQ(row->FindChild("T")->Get<UiText>()->text,
              std::to_string(i + 1) + "   " + Rider(i)->displayName);
  }
  EXPECT_EQ(Find("Leaderboard/Viewport/Row_0")->Get<UiImage>()->colour, vec4(0.95f, 0.72f, 0.08f, 0.92f));
  EXPECT_EQ(Find("Leaderboard/Viewport/Row_1")->Get<UiImage>()->colour, vec4(0.1f, 0.11f, 0.18f, 0.85f));
}

TEST_F(RaceScreens, AnOvertakeThatHoldsSlidesTheRowsWhileTheirNumbersChangeAtOnce) {
  Load();
  Rider(0)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 40));
  Rider(1)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 60));
  Rider(2)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 80));
  Simulate(2.0);
  UiRect* row0 = Find("Leaderboard/Viewport/Row_0")->Get<UiRect>();
  UiRect* row1 = Find("Leaderboard/Viewport/Row_1")->Get<UiRect>();
  auto shown = [](UiRect* row) { return row->GetNode().FindChild("T")->Get<UiText>()->text; };
  EXPECT_NEAR(row0->anchoredPosition.y, 0, 0.01f);
  EXPECT_NEAR(row1->anchoredPosition.y, -52, 0.01f);

  Rider(1)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 20));  // rider 1 overtakes the player
  // The new order must hold for 0.3 s (18 frames) before the list shows it.
  for (int i = 1; i < 18; ++i) {
    Frame();
    ASSERT_EQ(shown(row0), "1   You") << "frame " << i;
    ASSERT_NEAR(row1->anchoredPosition.y, -52, 0.01f) << "frame " << i;
  }
  Frame();
  EXPECT_EQ(shown(row1), "1   Racer1");
  EXPECT_EQ(shown(row0), "2   You");
  EXPECT_GT(row1->GetNode().SiblingIndex(), row0->GetNode().SiblingIndex()) << "the rider who passed is drawn on top";
  // 9 per second at 60 frames a second: 15% of the way in the first frame.
  EXPECT_NEAR(row1->anchoredPosition.y, -52 + 52 * 0.15f, 0.01f);
  EXPECT_NEAR(row0->anchoredPosition.y, -52 * 0.15f, 0.01f);
  std::vector<float> path;
  for (int i = 0; i < 60; ++i) {
    Frame();
    path.push_back(row1->anchoredPosition.y);
  }
  for (size_t i = 1; i < path.size(); ++i) EXPECT_GE(path[i], path[i - 1]);  // always upwards
  EXPECT_NEAR(row1->anchoredPosition.y, 0, 0.05f);
  EXPECT_NEAR(row0->anchoredPosition.y, -52, 0.05f);

  // Paused in the middle of the next overtake (game time stands still): the rows still settle.
  Rider(0)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 10));
  Simulate(0.35);
  Time::SetScale(0);
  Simulate(1.0);
  Time::SetScale(1);
  EXPECT_NEAR(row0->anchoredPosition.y, 0, 0.05f);
  EXPECT_NEAR(row1->anchoredPosition.y, -52, 0.05f);
}

TEST_F(RaceScreens, StandingsHoldStillWhileTwoRidersSwapEveryFrame) {
  Plan().riders = 4;
  Load();
  RunUntilStarted();
  for (int i = 0; i < 4; ++i) Rider(i)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, 40 + 20 * i));
  Simulate(2.0);
  std::vector<UiRect*> rows;
  for (int i = 0; i < 4; ++i) rows.push_back(Find("Leaderboard/Viewport/Row_" + std::to_string(i))->Get<UiRect>());
  // The player (rider 0) and rider 1 side by side, swapping the lead every frame for two seconds.
  for (int frame = 0; frame < 120; ++frame) {
    bool playerAhead = frame % 2 == 0;
    Rider(0)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, playerAhead ? 30 : 32));
    Rider(1)->GetNode().SetPosition(Waypoint(1) - vec3(0, 0, playerAhead ? 32 : 30));
    Frame();
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    for (int k = 0; k < 4; ++k) {
      ASSERT_NEAR(rows[k]->anchoredPosition.y, -52.0f * k, 0.5f) << "row " << k << " left its place";
      ASSERT_EQ(rows[k]->GetNode().FindChild("T")->Get<UiText>()->text,
                std::to_string(k + 1) + "   " + Rider(k)->displayName);
    }
    // The badge keeps the exact place of this frame.
    ASSERT_EQ(Shown("PosText"), playerAhead ? "POSITION 1/4" : "POSITION 2/4");
  }
  // Once rider 1 stays ahead the list follows: 0.3 s of holding, then the slide.
  Simulate(0.8);
  for (int k = 0; k < 4; ++k) {
    int rider = k == 0 ? 1 : k == 1 ? 0 : k;
    EXPECT_NEAR(rows[rider]->anchoredPosition.y, -52.0f * k, 2.0f) << "place " << k + 1;
  }
}

TEST_F(RaceScreens, FinishPanelListsTheFinalStandings) {
  FinishAt("GamePlay5", 2, 6);
  Node* panel = Find("FinishPanel");
  ASSERT_TRUE(panel->ActiveInHierarchy());
  EXPECT_EQ(Shown("FinishText"), "<b>FINISH!</b>\n\nYou finished 2 / 6");
  EXPECT_EQ(Text("FinishText")->fontSize, 34);
  EXPECT_EQ(Shown("StandingsLabel"), "STANDINGS");
  Node* content = Find("StandingsScroll/Viewport/Content");
  ASSERT_EQ(content->ChildCount(), 6u);
  // Rider 1 crossed the line first, then the player; the other four still stand on the grid,
  // ranked by how near each is to the first waypoint (rider 2 nearest).
  const std::vector<RaceParticipant*> order = {Rider(1), Rider(0), Rider(2), Rider(3), Rider(4), Rider(5)};
  for (size_t i = 0; i < 6; ++i) {
    Node* row = content->Child(i);
    EXPECT_EQ(row->Name(), "Row_" + std::to_string(i));
    UiText* t = row->FindChild("T")->Get<UiText>();
    EXPECT_EQ(t->text, std::to_string(i + 1) + ".   " + order[i]->displayName);
    bool player = order[i]->isPlayer;
    EXPECT_EQ(player, i == 1);
    EXPECT_EQ(t->colour, player ? vec4(1, 0.82f, 0.2f, 1) : vec4(1));
    EXPECT_EQ(row->Get<UiImage>()->colour, player ? vec4(0.45f, 0.34f, 0.04f, 0.55f) : vec4(1, 1, 1, 0.04f));
    EXPECT_FLOAT_EQ(row->Get<UiRect>()->Size().y, 46.0f);
  }
  // Riders finishing later do not change the list on screen.
  RideLaps(Rider(3), 1);
  EXPECT_EQ(content->Child(2)->FindChild("T")->Get<UiText>()->text, "3.   " + order[2]->displayName);
}

struct OutcomeCase {
  const char* scene;
  int position;
  const char* label;
  vec4 colour;
  const char* banner;  // nullptr: hidden
  vec4 bannerColour;
  const char* clickOpens;  // the loading target after a click on the restart button
  const char* clickScene = "Loading";  // where that click leads
};

TEST_F(RaceScreens, FinishOutcomeByTrackAndPosition) {
  const vec4 orange{0.95f, 0.62f, 0.12f, 1}, green{0.2f, 0.75f, 0.35f, 1};
  const vec4 gold{1, 0.82f, 0.2f, 1}, amber{1, 0.55f, 0.25f, 1};
  const OutcomeCase cases[] = {
      {"GamePlay19", 3, "NEXT RACE", orange, "\u2605  TRACK 20 UNLOCKED!  \u2605", gold, "GamePlay20"},
      {"GamePlay20", 1, "RACE AGAIN", green, nullptr, vec4(0), "GamePlay20"},
      {"GamePlay5", 4, "RACE AGAIN", green, "Finish TOP 3 to unlock the next track!", amber, "GamePlay5"},
      // Track 8 is not in this build: the way on leads to the garage, not to a loading screen for ever.
      {"GamePlay7", 2, "NEXT RACE", orange, "\u2605  TRACK 8 UNLOCKED!  \u2605", gold, "GamePlay8", "Garage"},
      {"Arena", 1, "RACE AGAIN", green, nullptr, vec4(0), "Arena"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scene << " position " << c.position);
    FinishAt(c.scene, c.position, 4);
    EXPECT_EQ(Shown("RestartButton/Label"), c.label);
    EXPECT_EQ(Find("RestartButton")->Get<UiImage>()->colour, c.colour);
    EXPECT_EQ(Shown("UnlockBanner"), c.banner ? c.banner : "<hidden>");
    if (c.banner) {
      EXPECT_EQ(Text("UnlockBanner")->colour, c.bannerColour);
    }
    UiButton* restart = Find("RestartButton")->Get<UiButton>();
    EXPECT_EQ(restart->ClickListenerCount(), 1u);
    EXPECT_TRUE(MobileInput::MovementLocked);  // locked again from the finish on
    restart->Click();
    EXPECT_FALSE(MobileInput::MovementLocked);  // released before the next scene loads
    Frame();
    EXPECT_EQ(world->ActiveSceneName(), c.clickScene);
    EXPECT_EQ(LoadingScreen::Target, c.clickOpens);
  }
}

TEST_F(RaceScreens, FinishScrollbarShowsOnlyWhenTheListOverflows) {
  const struct { int riders; bool scrollbar; } cases[] = {{3, false}, {6, true}};  // 227 high: 4 rows fit
  for (auto c : cases) {
    SCOPED_TRACE(c.riders);
    FinishAt("GamePlay5", 1, c.riders);
    Frame();
    EXPECT_EQ(Find("StandingsScroll/Scrollbar")->ActiveInHierarchy(), c.scrollbar);
  }
}

TEST_F(RaceScreens, FinishListOpensOnThePlayersOwnRowUnderItsCaption) {
  for (int position : {1, 6, 12}) {
    SCOPED_TRACE(testing::Message() << "finished " << position);
    FinishAt("GamePlay5", position, 12);
    UiBox view = Find("StandingsScroll/Viewport")->Get<UiRect>()->ScreenBox();
    UiBox caption = DrawnScreenBox(*Text("StandingsLabel"));
    ASSERT_FALSE(caption.Empty());
    EXPECT_GE(caption.min.y, view.max.y) << "the caption is drawn over the list";
    EXPECT_GE(DrawnScreenBox(*Text("FinishText")).min.y, caption.max.y);
    EXPECT_GE(view.min.y, DrawnScreenBox(*Text("FinishTimes")).max.y) << "the list is drawn over the times";
    Node* mine = Find("StandingsScroll/Viewport/Content")->Child(position - 1);
    EXPECT_EQ(mine->FindChild("T")->Get<UiText>()->colour, vec4(1, 0.82f, 0.2f, 1));
    UiBox row = mine->Get<UiRect>()->ScreenBox();
    EXPECT_GE(row.min.y, view.min.y);
    EXPECT_LE(row.max.y, view.max.y);
  }
}

TEST_F(RaceScreens, GarageButtonLeavesForTheGarage) {
  FinishAt("GamePlay5", 1, 2);
  Find("GarageButton")->Get<UiButton>()->Click();
  EXPECT_FALSE(MobileInput::MovementLocked);
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "Garage");
}

// A scene that lays out its own finish panel and standings list.
void BuildArenaWithOwnPanel(World& world) {
  BuildArena(world);
  RaceManager* manager = world.FindFirst<RaceManager>(true);
  UiCanvas* canvas = UiCanvas::Create(nullptr, "SceneCanvas", 300);
  UiRect* panel = UiRect::Create(&canvas->GetNode(), "OwnPanel");
  UiRect* result = UiRect::Create(&panel->GetNode(), "OwnResult");
  result->Place(vec2(0.5f), vec2(0, 300), vec2(500, 80));
  UiText* resultText = result->GetNode().Add<UiText>();
  UiRect* again = UiRect::Create(&panel->GetNode(), "OwnAgain");
  again->GetNode().Add<UiImage>();
  UiButton* againButton = again->GetNode().Add<UiButton>();
  UiRect* againLabelRect = UiRect::Create(&again->GetNode(), "Caption");
  againLabelRect->GetNode().Add<UiText>()->text = "AGAIN";
  UiRect* scroll = UiRect::Create(&panel->GetNode(), "OwnScroll");
  UiRect* content = UiRect::Create(&scroll->GetNode(), "OwnContent");
  content->GetNode().Add<UiVerticalStack>()->fitHeightToContent = true;
  UiRect::Create(&content->GetNode(), "Leftover");  // filling starts by removing this
  manager->finishPanel = &panel->GetNode();
  manager->finishText = resultText;
  manager->restartButton = againButton;
  manager->standingsContent = content;
  manager->standingsScroll = scroll->GetNode().Add<UiScrollView>();
}

TEST_F(RaceScreens, SceneProvidedFinishPanelIsWiredNotBuilt) {
  Scenes::Register("GamePlay6", &BuildArenaWithOwnPanel);
  FinishAt("GamePlay6", 1, 3);
  EXPECT_EQ(world->FindNode("FinishPanel", true), nullptr);
  EXPECT_TRUE(Find("OwnPanel")->ActiveInHierarchy());
  EXPECT_EQ(Shown("OwnResult"), "<b>FINISH!</b>\n\nYou finished 1 / 3");
  EXPECT_EQ(Shown("OwnAgain/Caption"), "NEXT RACE");
  EXPECT_EQ(Shown("OwnPanel/UnlockBanner"), "\u2605  TRACK 7 UNLOCKED!  \u2605");
  EXPECT_EQ(Find("OwnResult")->Get<UiRect>()->anchoredPosition, vec2(0, 300));  // left where the scene put it
  Node* content = Find("OwnPanel/OwnScroll/OwnContent");
  ASSERT_EQ(content->ChildCount(), 3u);
  EXPECT_EQ(content->Child(0)->Name(), "Row_0");
}

}  // namespace
}  // namespace km::test
