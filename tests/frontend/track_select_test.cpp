// The track select screen: lock states from the stored progress, the shake and the hint, the
// ways out, and a card whose race the build does not hold.
#include <gtest/gtest.h>

#include <fstream>

#include "app/MenuKeys.h"
#include "frontend/LevelSelectManager.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "profile/GameProgress.h"
#include "tests/frontend/FrontendFixture.h"
#include "tests/support/DrawnText.h"

namespace km::test {
namespace {

class TrackSelect : public FrontendWorld {
 protected:
  void Open() {
    ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
    Frame();
  }
  LevelSelectManager* M() const { return world->FindFirst<LevelSelectManager>(); }
  bool Locked(int level) const {
    Node* card = M()->Card(level) ? &M()->Card(level)->GetNode() : nullptr;
    return card && card->FindChild("Lock") != nullptr;
  }
  // Every track of the test build is in it: the race scenes are stand-ins.
  void AllTracksInBuild() {
    for (int n = 1; n <= GameProgress::TotalLevels; ++n)
      if (!Scenes::Has(GameProgress::SceneForLevel(n)))
        Scenes::Register(GameProgress::SceneForLevel(n), [](World& w) { w.CreateNode("RaceStandIn"); });
  }
  float HintAlpha() const { return M()->tooltip->DrawColour().a; }
};

TEST_F(TrackSelect, LockStateFollowsTheStoredProgress) {
  AllTracksInBuild();
  const struct { int stored; int open; } cases[] = {{1, 1}, {7, 7}, {20, 20}, {0, 1}, {25, 20}};
  for (auto c : cases) {
    SCOPED_TRACE(c.stored);
    Prefs::SetInt(GameProgress::KEY, c.stored);
    Open();
    for (int level = 1; level <= 20; ++level) {
      EXPECT_EQ(Locked(level), level > c.open) << level;
      vec4 expected = level <= c.open ? LevelSelectManager::CardOpen : LevelSelectManager::CardLock;
      EXPECT_EQ(M()->Card(level)->GetNode().Get<UiImage>()->colour, expected) << level;
    }
  }
}

TEST_F(TrackSelect, ADamagedStoreOpensTrackOneOnly) {
  AllTracksInBuild();
  std::ofstream(Paths::DataDir() / "prefs.json") << "{ \"UnlockedLevels\": 9, \"pp_na";  // cut off mid-write
  Prefs::Reload();
  Open();
  EXPECT_FALSE(Locked(1));
  EXPECT_TRUE(Locked(2));
}

TEST_F(TrackSelect, CardsSitOnTheGridWithTheirTexts) {
  AllTracksInBuild();
  Open();
  EXPECT_EQ(LevelSelectManager::CardPosition(1), vec2(-672, -144));
  EXPECT_EQ(LevelSelectManager::CardPosition(20), vec2(672, -972));
  Node* card = &M()->Card(7)->GetNode();
  EXPECT_EQ(card->Name(), "Card_7");
  EXPECT_EQ(card->FindChild("Num")->Get<UiText>()->fontSize, 96);
  EXPECT_EQ(card->FindChild("Lab")->Get<UiText>()->fontSize, 26);
  EXPECT_EQ(card->FindChild("Lab")->Get<UiText>()->text, "TRACK 7");
}

TEST_F(TrackSelect, ThePadlockSitsClearOfTheTrackNumber) {
  Open();
  for (int level : {2, 10, 20}) {
    Node* card = &M()->Card(level)->GetNode();
    UiBox number = InkScreenBox(*card->FindChild("Num")->Get<UiText>());
    UiBox lock = card->FindChild("Lock")->Get<UiRect>()->ScreenBox();
    ASSERT_FALSE(number.Empty());
    EXPECT_TRUE(number.Intersect(lock).Empty()) << "track " << level;
    EXPECT_TRUE(card->Get<UiRect>()->ScreenBox().Intersect(lock).Size() == lock.Size()) << "inside the card";
  }
}

// How far the grid has scrolled down, reference pixels.
float ScrolledDown(World& world) { return world.FindNode("Content")->Get<UiRect>()->anchoredPosition.y; }
bool Showing(World& world, const std::string& name) {
  Node* node = world.FindNode(name, true);
  return node && node->ActiveInHierarchy();
}

TEST_F(TrackSelect, TheGridShowsThatItScrollsAndScrollsByDragWheelKeysAndPad) {
  Screen::SetSize(1920, 1080);
  AllTracksInBuild();
  GameProgress::UnlockUpTo(20);
  Open();
  UiBox view = Find("Viewport")->Get<UiRect>()->ScreenBox();
  // The third row is cut by the window's lower edge, under a fade; a bar says how much is below.
  UiBox third = M()->Card(11)->GetNode().Get<UiRect>()->ScreenBox();
  EXPECT_GT(third.max.y, view.min.y);
  EXPECT_LT(third.min.y, view.min.y);
  EXPECT_TRUE(Showing(*world, "FadeBelow"));
  EXPECT_FALSE(Showing(*world, "FadeAbove"));
  EXPECT_TRUE(Showing(*world, "GridScrollbar"));
  for (vec2 size : {vec2(1440, 1080), vec2(2340, 1080)}) {  // on every screen shape, on the screen
    Screen::SetSize(static_cast<int>(size.x), static_cast<int>(size.y));
    UiBox bar = world->FindNode("GridScrollbar")->Get<UiRect>()->ScreenBox();
    EXPECT_GE(bar.min.x, 0);
    EXPECT_LE(bar.max.x, size.x);
  }
  Screen::SetSize(1920, 1080);

  // A finger dragging the grid up scrolls it, and the card it started on is not opened.
  vec2 start = M()->Card(8)->GetNode().Get<UiRect>()->ScreenBox().Centre();
  FrameFeeding([&] { Input::TouchBegan(1, start); });
  for (int i = 1; i <= 10; ++i) FrameFeeding([&] { Input::TouchMoved(1, start + vec2(0, 30.0f * i)); });
  FrameFeeding([&] { Input::TouchEnded(1, start + vec2(0, 300)); });
  Simulate(1.0);
  EXPECT_EQ(world->ActiveSceneName(), "TrackSelect");
  EXPECT_GT(ScrolledDown(*world), 150);
  EXPECT_TRUE(Showing(*world, "FadeAbove"));

  // The wheel scrolls back up, over the gap between two cards as anywhere on the grid.
  Input::SetMousePresent(true);
  vec2 gap = (M()->Card(12)->GetNode().Get<UiRect>()->ScreenBox().Centre() +
              M()->Card(13)->GetNode().Get<UiRect>()->ScreenBox().Centre()) * 0.5f;
  FrameFeeding([&] { Input::SetPointer(gap, false); });
  for (int i = 0; i < 20; ++i) FrameFeeding([] { Input::AddScroll(vec2(0, 1)); });
  Simulate(0.5);
  EXPECT_NEAR(ScrolledDown(*world), 0, 1);
  EXPECT_FALSE(Showing(*world, "FadeAbove"));

  // Keys and a pad's d-pad walk the focus down the grid, and the grid follows it to the last row.
  for (Key down : {Key::Down, Key::PadDown}) {
    SCOPED_TRACE(down == Key::Down ? "keys" : "pad");
    Prefs::DeleteAll();
    Open();
    for (int i = 0; i < 4; ++i) {  // the first press shows the focus on track 1, then 6, 11, 16
      FrameFeeding([&] {
        Input::SetKey(down, true);
        app::HandleMenuKeys(*world);
      });
      FrameFeeding([&] { Input::SetKey(down, false); });
    }
    UiSelectable* focused = UiFocus::Find(*world)->Focused();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->GetNode().Name(), "Card_16");
    UiBox card = focused->GetNode().Get<UiRect>()->ScreenBox();
    EXPECT_GE(card.min.y, view.min.y - 1);
    EXPECT_LE(card.max.y, view.max.y + 1);
    Frame();
    EXPECT_FALSE(Showing(*world, "FadeBelow"));
    EXPECT_TRUE(Showing(*world, "FadeAbove"));
  }
}

TEST_F(TrackSelect, ALockedCardShakesAndTheHintNamesTheTrackBefore) {
  AllTracksInBuild();
  Open();
  UiRect* card7 = M()->Card(7)->GetNode().Get<UiRect>();
  UiRect* card9 = M()->Card(9)->GetNode().Get<UiRect>();
  const vec2 rest7 = card7->anchoredPosition, rest9 = card9->anchoredPosition;
  EXPECT_EQ(HintAlpha(), 0.0f);
  M()->OnLockedTapped(card7, 6);
  EXPECT_EQ(M()->tooltip->text, "Finish Track 6 in the TOP 3 to unlock this");
  EXPECT_EQ(HintAlpha(), 1.0f);
  Frames(3);
  EXPECT_NE(card7->anchoredPosition, rest7);  // shaking
  M()->OnLockedTapped(card9, 8);              // a second card: the first goes home at once
  EXPECT_EQ(card7->anchoredPosition, rest7);
  Simulate(0.45);
  EXPECT_EQ(card9->anchoredPosition, rest9);  // the shake is over, exactly at rest
  EXPECT_FALSE(M()->Shaking());
  Simulate(1.8);                              // 2.4 s after the tap the hint starts to fade...
  EXPECT_EQ(HintAlpha(), 1.0f);
  Simulate(0.6);                              // ...over 0.4 s
  EXPECT_EQ(HintAlpha(), 0.0f);
  M()->OnLockedTapped(card9, 8);              // shown in full again after a fade
  EXPECT_EQ(HintAlpha(), 1.0f);
}

TEST_F(TrackSelect, TapsLeadToTheLoadingScreenOrTheGarage) {
  AllTracksInBuild();
  Prefs::SetInt(GameProgress::KEY, 3);
  Open();
  ASSERT_TRUE(Tap("Card_4"));  // locked: nothing loads
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "TrackSelect");
  ASSERT_TRUE(Tap("Card_3"));
  EXPECT_EQ(world->ActiveSceneName(), "Loading");
  EXPECT_EQ(LoadingScreen::Target, "GamePlay3");

  Open();
  ASSERT_TRUE(Tap("BackButton"));
  EXPECT_EQ(world->ActiveSceneName(), "Garage");  // straight, without the loading screen
}

// A build that holds only a few races (the game's own build holds all 20 now): a world of its own
// with stand-in scenes, so the game's scene list is not registered in this process.
class SmallBuild : public HeadlessWorld {};

TEST_F(SmallBuild, ARaceTheBuildDoesNotHoldLooksLockedAndNeverLoads) {
  const int missing = 19;
  if (Scenes::Has(GameProgress::SceneForLevel(missing))) GTEST_SKIP() << "another test registered the game's races";
  for (const char* name : {"GamePlay1", "GamePlay2", "Loading", "Garage"})
    Scenes::Register(name, [](World& w) { w.CreateNode("StandIn"); });
  Scenes::Register("SmallTrackSelect", [](World& w) { w.CreateNode("LevelSelectManager")->Add<LevelSelectManager>(); });
  Prefs::SetInt(GameProgress::KEY, 20);
  ASSERT_TRUE(world->LoadSceneNow("SmallTrackSelect"));
  Frame();
  LevelSelectManager* m = world->FindFirst<LevelSelectManager>();
  Node* card = &m->Card(missing)->GetNode();
  EXPECT_NE(card->FindChild("Lock"), nullptr);
  EXPECT_EQ(card->Get<UiImage>()->colour, LevelSelectManager::CardLock);
  EXPECT_EQ(m->Card(2)->GetNode().FindChild("Lock"), nullptr);  // held and unlocked: open
  LogCapture log;
  m->Card(missing)->Click();
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "SmallTrackSelect");
  EXPECT_EQ(m->tooltip->text, "Track 19 is coming soon");
  EXPECT_EQ(log.Count("is not in this build"), 1);
}

TEST(Padlock, BodyKeyholeAndShackle) {
  auto lock = LevelSelectManager::LockTex();
  ASSERT_EQ(lock->Width(), 64);
  EXPECT_EQ(lock->GetPixel(20, 10).a, 1.0f);  // body
  EXPECT_EQ(lock->GetPixel(32, 24).a, 0.0f);  // the round hole
  EXPECT_EQ(lock->GetPixel(32, 16).a, 0.0f);  // the slot below it
  EXPECT_EQ(lock->GetPixel(32, 48).a, 1.0f);  // top of the shackle (r = 12)
  EXPECT_EQ(lock->GetPixel(32, 40).a, 0.0f);  // inside the shackle
  EXPECT_EQ(lock->GetPixel(5, 60).a, 0.0f);
}

}  // namespace
}  // namespace km::test
