#include <gtest/gtest.h>

#include "tests/platform/ui/UiTestKit.h"

using namespace km;
using km::test::EventRecorder;

namespace {

class UiEvents : public km::test::UiWorld {};

UiGraphic* Hit(vec2 p) { return UiEventDispatcher::HitTest(p); }

}  // namespace

TEST_F(UiEvents, TopmostTargetWinsAndNonTargetsPassThrough) {
  UiImage* back = Box(Root(), "Back", {500, 500}, {400, 400});
  UiImage* front = Box(Root(), "Front", {500, 500}, {100, 100});
  EXPECT_EQ(Hit({500, 500}), front);  // later siblings are drawn, and hit, first
  EXPECT_EQ(Hit({650, 500}), back);
  EXPECT_EQ(Hit({900, 900}), nullptr);
  front->touchTarget = false;
  EXPECT_EQ(Hit({500, 500}), back);
  front->touchTarget = true;
  front->GetNode().SetAsFirstSibling();  // now drawn under the big one
  EXPECT_EQ(Hit({500, 500}), back);
  // A child over its parent, and an inactive node never.
  UiImage* child = Box(&back->GetNode(), "Child", {0, 0}, {50, 50});
  EXPECT_EQ(Hit({500, 500}), child);
  child->GetNode().SetActive(false);
  EXPECT_EQ(Hit({500, 500}), back);
  // A label that ignores touches passes them to its button.
  UiImage* label = Box(&back->GetNode(), "Label", {0, 0}, {400, 400}, false);
  EXPECT_EQ(Hit({500, 500}), back);
  (void)label;
}

TEST_F(UiEvents, DimLayerBlocksAndGroupWithTouchesOffLetsThrough) {
  UiButton* button = MakeButton("Behind", {960, 540});
  int clicks = 0;
  button->AddClickListener([&] { ++clicks; });
  Click({960, 540});
  EXPECT_EQ(clicks, 1);

  UiCanvas* dialog = UiCanvas::Create(nullptr, "Dialog", 5000);
  UiRect* dim = UiRect::Create(&dialog->GetNode(), "Dim");
  dim->Stretch();
  UiImage* dimImage = dim->GetNode().Add<UiImage>();
  dimImage->colour = vec4(0, 0, 0, 0.72f);
  EXPECT_EQ(Hit({960, 540}), dimImage);
  EXPECT_TRUE(dispatcher->IsPointerOverUi());
  Click({960, 540});
  EXPECT_EQ(clicks, 1);  // the dim layer took it

  auto* group = dialog->GetNode().Add<UiGroup>();
  group->blocksTouches = false;
  EXPECT_EQ(Hit({960, 540}), button->Get<UiGraphic>());
  Click({960, 540});
  EXPECT_EQ(clicks, 2);

  // An overlay that takes no pointer input lets touches through as well.
  group->blocksTouches = true;
  dialog->acceptsPointer = false;
  EXPECT_EQ(Hit({960, 540}), button->Get<UiGraphic>());
}

TEST_F(UiEvents, ClippedChildrenAreNotTouchableOutsideTheirWindow) {
  UiImage* viewport = Box(Root(), "Viewport", {500, 500}, {200, 100});
  viewport->GetNode().Add<UiClip>();
  UiImage* row = Box(&viewport->GetNode(), "Row", {0, -80}, {200, 100});  // half below the window
  EXPECT_EQ(Hit({500, 460}), row);
  EXPECT_EQ(Hit({500, 400}), nullptr);  // on the row, but outside the window
}

TEST_F(UiEvents, ButtonPressReleaseClickAndTint) {
  UiButton* button = MakeButton("Button", {300, 300});
  button->colours.pressed = vec4(0.7f, 0.7f, 0.7f, 1);
  button->colours.fadeDuration = 0;
  int clicks = 0;
  button->AddClickListener([&] { ++clicks; });
  int second = button->AddClickListener([&] { clicks += 10; });
  MouseTo({300, 300}, false);
  MouseTo({300, 300}, true);
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(button->State(), UiSelectState::Pressed);
  EXPECT_EQ(button->Get<UiGraphic>()->Tint(), vec4(0.7f, 0.7f, 0.7f, 1));
  EXPECT_EQ(clicks, 0);  // nothing until the finger lifts
  MouseTo({300, 300}, false);
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(clicks, 11);

  // Released somewhere else: up, but no click.
  button->RemoveClickListener(second);
  MouseTo({300, 300}, true);
  MouseTo({900, 900}, true);
  EXPECT_TRUE(button->IsPressed());  // up goes to the pressed button wherever the pointer is
  MouseTo({900, 900}, false);
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(clicks, 11);

  button->RemoveAllClickListeners();
  Click({300, 300});
  EXPECT_EQ(clicks, 11);
  EXPECT_EQ(button->ClickListenerCount(), 0u);

  // Disabled: no clicks, disabled tint; a group can disable it too.
  button->AddClickListener([&] { ++clicks; });
  button->interactable = false;
  Click({300, 300});
  EXPECT_EQ(clicks, 11);
  EXPECT_EQ(button->Get<UiGraphic>()->Tint(), button->colours.disabled);
  button->interactable = true;
  button->GetNode().Add<UiGroup>()->interactable = false;
  Click({300, 300});
  EXPECT_EQ(clicks, 11);
  EXPECT_EQ(button->State(), UiSelectState::Disabled);
}

TEST_F(UiEvents, TintFadesOverRealTimeEvenWhenTheGameIsPaused) {
  UiButton* button = MakeButton("Button", {300, 300});
  button->colours.normal = button->colours.highlighted = vec4(0.82f, 0.82f, 0.82f, 1);
  button->colours.pressed = vec4(0.42f, 0.42f, 0.42f, 1);
  button->colours.fadeDuration = 0.1f;
  world->GetClock().timeScale = 0;
  Step();
  MouseTo({300, 300}, false);
  EXPECT_NEAR(button->Get<UiGraphic>()->Tint().r, 0.82f, 1e-4f);
  MouseTo({300, 300}, true);  // the fade starts this frame
  Step({}, 0.05);
  EXPECT_NEAR(button->Get<UiGraphic>()->Tint().r, 0.62f, 0.01f);  // halfway
  Step({}, 0.06);
  EXPECT_NEAR(button->Get<UiGraphic>()->Tint().r, 0.42f, 1e-4f);
}

TEST_F(UiEvents, TwoFingersHoldTwoButtonsEachByItsId) {
  UiImage* gas = Box(Root(), "Gas", {1700, 200}, {180, 180});
  UiImage* steer = Box(Root(), "Left", {200, 200}, {180, 180});
  auto* gasRec = gas->GetNode().Add<EventRecorder>();
  auto* steerRec = steer->GetNode().Add<EventRecorder>();
  Step([] { Input::TouchBegan(3, {1700, 200}); });
  Step([] { Input::TouchBegan(7, {200, 200}); });
  EXPECT_EQ(gasRec->Joined(), "down#3");
  EXPECT_EQ(steerRec->Joined(), "down#7");
  EXPECT_EQ(dispatcher->Pressed(3), &gas->GetNode());
  EXPECT_EQ(dispatcher->Pressed(7), &steer->GetNode());
  EXPECT_TRUE(dispatcher->IsPointerOverUi(7));
  // The steering finger slides off its button: still pressed (no up until it lifts).
  Step([] { Input::TouchMoved(7, {400, 600}); });
  EXPECT_EQ(steerRec->Joined(), "down#7");
  Step([] { Input::TouchEnded(3, {1700, 200}); });
  EXPECT_EQ(gasRec->Joined(), "down#3 up#3 click#3");
  EXPECT_EQ(steerRec->Joined(), "down#7");
  Step([] { Input::TouchEnded(7, {400, 600}); });
  EXPECT_EQ(steerRec->Joined(), "down#7 up#7");  // lifted off the button: no click
  EXPECT_EQ(dispatcher->TrackedPointers(), 0u);
}

TEST_F(UiEvents, TapWithinOneFrameStillClicksAndTouchesHideTheMouse) {
  UiButton* button = MakeButton("Button", {300, 300});
  int clicks = 0;
  button->AddClickListener([&] { ++clicks; });
  Step([] {
    Input::TouchBegan(1, {300, 300});
    Input::TouchEnded(1, {300, 300});
  });
  EXPECT_EQ(clicks, 1);
  // While a finger is down, a mouse held elsewhere is ignored (touch screens report both).
  Step([] {
    Input::TouchBegan(2, {900, 900});
    Input::SetPointer({300, 300}, true);
  });
  Step([] { Input::SetPointer({300, 300}, false); });
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiEvents, EnterAndExitFollowTheMouse) {
  UiImage* a = Box(Root(), "A", {300, 300}, {100, 100});
  auto* rec = a->GetNode().Add<EventRecorder>();
  rec->mask = kUiEnterExit;
  UiImage* inner = Box(&a->GetNode(), "Inner", {0, 0}, {40, 40});
  MouseTo({300, 300}, false);  // straight onto the inner child: the parent is entered once
  MouseTo({330, 330}, false);  // from the child to the parent itself: no new enter
  MouseTo({800, 800}, false);
  EXPECT_EQ(rec->Joined(), "enter exit");
  EXPECT_EQ(dispatcher->Hovered(kMousePointer), nullptr);
  (void)inner;
}

TEST_F(UiEvents, DraggingAButtonInAListScrollsAndCancelsTheClick) {
  UiImage* view = Box(Root(), "View", {500, 500}, {300, 200});
  auto* scroll = view->GetNode().Add<UiScrollView>();
  scroll->horizontal = false;
  scroll->movement = UiScrollEnds::Unrestricted;
  scroll->inertia = false;
  UiRect* content = UiRect::Create(&view->GetNode(), "Content");
  content->SetAnchors({0, 1}, {1, 1});
  content->pivot = {0.5f, 1};
  content->sizeDelta = {0, 600};
  scroll->content = content;
  UiImage* rowImage = Box(&content->GetNode(), "Row", {0, -50}, {300, 80});
  auto* row = rowImage->GetNode().Add<UiButton>();
  int clicks = 0;
  row->AddClickListener([&] { ++clicks; });
  vec2 onRow = rowImage->Rect()->ScreenBox().Centre();

  MouseTo(onRow, false);
  MouseTo(onRow, true);
  EXPECT_TRUE(row->IsPressed());
  MouseTo(onRow + vec2(0, 5), true);  // under the drag threshold: still a press
  EXPECT_TRUE(row->IsPressed());
  MouseTo(onRow + vec2(0, 40), true);
  EXPECT_FALSE(row->IsPressed());
  EXPECT_TRUE(dispatcher->Dragging(kMousePointer));
  MouseTo(onRow + vec2(0, 60), true);
  MouseTo(onRow + vec2(0, 60), false);
  EXPECT_EQ(clicks, 0);
  EXPECT_NEAR(content->anchoredPosition.y, 60.0f, 1e-3f);  // the content followed the pointer
}

TEST_F(UiEvents, OneDispatcherPerScene) {
  LogCapture log;
  EXPECT_EQ(UiEventDispatcher::Ensure(), dispatcher);
  Node* extra = world->CreateNode("Extra");
  extra->Add<UiEventDispatcher>();
  Step();
  EXPECT_EQ(world->FindAll<UiEventDispatcher>().size(), 1u);
  EXPECT_EQ(UiEventDispatcher::Current(), dispatcher);
  EXPECT_TRUE(log.ContainsWarning("second event dispatcher"));
}

TEST_F(UiEvents, FingerLiftedWhileTheDispatcherWasOffLetsGoBeforeTheNextPress) {
  UiImage* gas = Box(Root(), "Gas", {1700, 200}, {180, 180});
  auto* rec = gas->GetNode().Add<EventRecorder>();
  Step([] { Input::TouchBegan(3, {1700, 200}); });
  dispatcher->SetEnabled(false);
  Step([] { Input::TouchEnded(3, {1700, 200}); });
  Step();  // the lift went by unseen
  dispatcher->SetEnabled(true);
  // Back on, and the same finger id presses again in the same frame: the stale hold goes first.
  Step([] { Input::TouchBegan(3, {1700, 200}); });
  EXPECT_EQ(rec->Joined(), "down#3 up#3 click#3 down#3");
  EXPECT_EQ(dispatcher->Pressed(3), &gas->GetNode());
}

// In frames that will not be drawn the stacks wait; a tap still lands on a button where the
// layout puts it now, as does the place the button reports.
TEST_F(UiEvents, ATapInFramesNotDrawnFindsAStackedButtonWhereTheLayoutPutsItNow) {
  UiRect* column = UiRect::Create(Root(), "Column");
  column->Place(vec2(0), vec2(300, 540), vec2(200, 600));
  column->pivot = vec2(0.5f);
  UiVerticalStack* stack = column->GetNode().Add<UiVerticalStack>();
  stack->expandChildHeight = false;
  UiRect* top = Box(Root(), "Top", vec2(0), vec2(200, 100))->Get<UiRect>();
  top->GetNode().SetParent(&column->GetNode());
  UiButton* button = Box(&column->GetNode(), "Button", vec2(0), vec2(200, 100))->GetNode().Add<UiButton>();
  int clicks = 0;
  button->AddClickListener([&] { ++clicks; });
  Step();
  EXPECT_NEAR(button->Get<UiRect>()->ScreenBox().Centre().y, 690, 0.5f);  // 840 at the top, less 100, less 50

  world->SetDrawnSoon(false);
  top->SetHeight(300);
  Step();
  EXPECT_NEAR(button->Get<UiRect>()->anchoredPosition.y, -150, 0.5f);  // not laid out in that frame
  EXPECT_NEAR(button->Get<UiRect>()->ScreenBox().Centre().y, 490, 0.5f);
  Click({300, 690});
  EXPECT_EQ(clicks, 0);  // where it was, there is the grown top box now
  top->SetHeight(100);
  Step();
  Click({300, 690});
  EXPECT_EQ(clicks, 1);
}
