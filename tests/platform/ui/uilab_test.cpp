#include <gtest/gtest.h>

#include "content/Game.h"
#include "platform/core/Report.h"
#include "tests/platform/ui/UiTestKit.h"

using namespace km;

namespace {

// The showcase screen worked with the mouse, the way a player would in the window.
class UiLabByMouse : public km::test::UiWorld {
 protected:
  void SetUp() override {
    UiWorld::SetUp();
    Screen::SetSize(1280, 720);
    content::RegisterGame();
    ASSERT_TRUE(world->LoadSceneNow("UiLab"));
    Step();
  }
  vec2 CentreOf(const std::string& name) {
    Node* n = world->FindNode(name);
    EXPECT_NE(n, nullptr) << name;
    return n ? n->Get<UiRect>()->ScreenBox().Centre() : vec2(0);
  }
  int Clicks() { return Report::Data()["uilab"]["clicks"].get<int>(); }
};

}  // namespace

TEST_F(UiLabByMouse, EveryControlAnswersTheMouse) {
  EXPECT_NE(UiEventDispatcher::Current(), nullptr);
  Click(CentreOf("PressButton"));
  Step();
  EXPECT_EQ(Clicks(), 1);
  Click(CentreOf("DisabledButton"));
  Click(CentreOf("GhostButton"));  // in a group that lets touches through
  Step();
  EXPECT_EQ(Clicks(), 1);

  // The name field takes typing up to its limit.
  Click(CentreOf("Input"));
  Step([] { Input::AddText("Pembalap Jalanan"); });
  auto* field = world->FindNode("Input")->Get<UiInputField>();
  EXPECT_EQ(field->Text(), "Pembalap J");

  // The wheel scrolls the list; the bar follows.
  auto* list = world->FindNode("StandingsScroll")->Get<UiScrollView>();
  float before = list->VerticalNormalizedPosition();
  vec2 overList = CentreOf("StandingsScroll");
  MouseTo(overList, false);
  Step([] { Input::AddScroll({0, -3}); });
  Step();
  EXPECT_LT(list->VerticalNormalizedPosition(), before);
  EXPECT_TRUE(list->verticalScrollbar->GetNode().ActiveSelf());

  // The strip of chips drags sideways.
  auto* chips = world->FindNode("ChipScroll")->Get<UiScrollView>();
  vec2 strip = CentreOf("ChipScroll");
  MouseTo(strip, false);
  MouseTo(strip, true);
  for (int i = 1; i <= 5; ++i) MouseTo(strip - vec2(40.0f * i, 0), true);
  MouseTo(strip - vec2(200, 0), false);
  EXPECT_LT(chips->content->anchoredPosition.x, -100.0f);
  EXPECT_EQ(Clicks(), 1);
}
