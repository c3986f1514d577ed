/*
 * Builds a vertical scroll list with a clipped viewport, a stack that sizes its content to the
 * rows, and a scrollbar, then checks layout, dragging, the wheel and coasting. A test calls Build
 * once, adds rows, and then runs a layout pass or a world step before it reads sizes, since new
 * rows have no place until then. The content hangs from the top of the viewport, so its anchored y
 * is 0 at the top of the list and grows as the list scrolls down. The normalized position runs the
 * other way, from 1 at the top to 0 at the bottom.
 */
#include <gtest/gtest.h>

#include "tests/platform/ui/UiTestKit.h"

using namespace km;

namespace {

// The finish standings list: a clipped viewport, a stack content fitted to its rows, a scrollbar.
class UiStandingsList : public km::test::UiWorld {
 protected:
  UiScrollView* view = nullptr;
  UiRect* content = nullptr;
  UiVerticalStack* stack = nullptr;
  UiScrollbar* bar = nullptr;

  void Build(float viewHeight, UiScrollEnds ends = UiScrollEnds::Clamped) {
    UiRect* scroll = UiRect::Create(Root(), "StandingsScroll");
    scroll->Place(vec2(0.5f), vec2(960, 540), vec2(600, viewHeight));
    // Place has set the anchors to the centre. Moving them to the corner makes (960, 540) count
    // from there, while the pivot stays central, so the list is centred on the screen.
    scroll->anchorMin = scroll->anchorMax = vec2(0);
    view = scroll->GetNode().Add<UiScrollView>();
    view->horizontal = false;
    view->movement = ends;
    view->scrollSensitivity = 28;
    UiRect* viewport = UiRect::Create(&scroll->GetNode(), "Viewport");
    // The 16 left free on the right holds the 10 wide scrollbar and a gap.
    viewport->Stretch({0, 0}, {16, 0});
    viewport->GetNode().Add<UiImage>()->colour = vec4(0, 0, 0, 0.25f);
    viewport->GetNode().Add<UiClip>();
    content = UiRect::Create(&viewport->GetNode(), "Content");
    content->SetAnchors({0, 1}, {1, 1});
    // With the pivot on the top edge, added rows lengthen the content downwards and the first row
    // stays put.
    content->pivot = {0.5f, 1};
    content->sizeDelta = vec2(0);
    stack = content->GetNode().Add<UiVerticalStack>();
    stack->spacing = 4;
    stack->padding = UiPadding::All(6);
    stack->childAlignment = UiAlign::UpperCenter;
    stack->controlChildWidth = stack->controlChildHeight = true;
    stack->expandChildHeight = false;
    // The stack writes the content's height itself, which is why the size delta above can start at
    // zero.
    stack->fitHeightToContent = true;
    UiRect* barRect = UiRect::Create(&scroll->GetNode(), "Scrollbar");
    barRect->SetAnchors({1, 0}, {1, 1});
    barRect->pivot = {1, 0.5f};
    barRect->sizeDelta = {10, 0};
    bar = barRect->GetNode().Add<UiScrollbar>();
    UiRect* area = UiRect::Create(&barRect->GetNode(), "SlidingArea");
    area->Stretch();
    UiRect* handle = UiRect::Create(&area->GetNode(), "Handle");
    handle->Stretch();
    handle->GetNode().Add<UiImage>();
    bar->handleRect = handle;
    view->content = content;
    view->viewport = viewport;
    view->verticalScrollbar = bar;
  }

  void AddRows(int n) {
    for (int i = 0; i < n; ++i) {
      // Numbering goes on from the rows already there, so a second call does not repeat names.
      UiRect* row = UiRect::Create(&content->GetNode(), Str("Row_", content->GetNode().ChildCount()));
      row->GetNode().Add<UiImage>();
      row->GetNode().Add<UiLayoutElement>()->preferredHeight = 46;
    }
  }
};

}  // namespace

TEST_F(UiStandingsList, ContentHeightFollowsTheRows) {
  Build(190);
  // The old rows are destroyed at once, not at the end of a frame: the loop below runs until the
  // child count reaches zero, and each n must start from an empty list.
  for (int n : {0, 1, 2, 6, 12}) {
    while (content->GetNode().ChildCount() > 0) world->DestroyImmediate(content->GetNode().Child(0));
    AddRows(n);
    UiLayout::UpdateNow(Root());
    // Padding takes 6 above and 6 below, and the spacing of 4 goes only between rows. Two rows
    // need 12 + 92 + 4 = 108, and an empty list keeps its 12.
    float expected = 12 + 46.0f * n + (n > 1 ? 4.0f * (n - 1) : 0);
    EXPECT_NEAR(content->Size().y, expected, 1e-3f) << n << " rows";
    EXPECT_NEAR(stack->PreferredHeight(), expected, 1e-3f) << n << " rows";
  }
  // Each row: full width inside the padding, 46 high, 50 apart, the first 6 below the top.
  UiBox c = content->ScreenBox();
  for (int i = 0; i < 12; ++i) {
    UiBox r = content->GetNode().Child(i)->Get<UiRect>()->ScreenBox();
    EXPECT_NEAR(r.Width(), c.Width() - 12, 1e-3f);
    EXPECT_NEAR(r.Height(), 46, 1e-3f);
    EXPECT_NEAR(c.max.y - r.max.y, 6 + 50.0f * i, 1e-3f) << i;
    EXPECT_NEAR(r.min.x - c.min.x, 6, 1e-3f);
  }
  // Inactive rows and rows that ignore layout take no room.
  content->GetNode().Child(0)->SetActive(false);
  content->GetNode().Child(1)->Get<UiLayoutElement>()->ignoreLayout = true;
  UiLayout::UpdateNow(Root());
  // Ten rows still count, with nine gaps: 12 + 460 + 36 = 508.
  EXPECT_NEAR(content->Size().y, 12 + 46.0f * 10 + 4 * 9, 1e-3f);
}

TEST_F(UiStandingsList, ScrollbarHidesWhenSixRowsFit) {
  Build(320);  // six rows need 12 + 276 + 20 = 308
  AddRows(6);
  Step();
  EXPECT_TRUE(view->ContentFitsVertically());
  EXPECT_FALSE(bar->GetNode().ActiveSelf());
  AddRows(2);  // 408: now it scrolls
  // The bar depends on a content height that the layout has to work out first, so two steps pass
  // before it is read.
  Step();
  Step();
  EXPECT_FALSE(view->ContentFitsVertically());
  EXPECT_TRUE(bar->GetNode().ActiveSelf());
  // The bar's size is the visible share of the content, about 0.78, and the handle covers that
  // share of its track from the top down.
  EXPECT_NEAR(bar->size, 320.0f / 408.0f, 1e-3f);
  EXPECT_NEAR(bar->value, 1.0f, 1e-3f);  // at the top
  UiRect* handle = bar->handleRect.Get();
  EXPECT_NEAR(handle->anchorMax.y, 1.0f, 1e-3f);
  EXPECT_NEAR(handle->anchorMin.y, 1 - 320.0f / 408.0f, 1e-3f);
}

TEST_F(UiStandingsList, ClampedEndsHoldUnderDragAndWheel) {
  Build(190);
  AddRows(12);  // 12 + 552 + 44 = 608 high, 418 hidden
  UiLayout::UpdateNow(Root());
  view->ScrollToTop();
  EXPECT_NEAR(view->VerticalNormalizedPosition(), 1.0f, 1e-4f);
  EXPECT_NEAR(content->anchoredPosition.y, 0.0f, 1e-3f);
  vec2 centre = view->Get<UiRect>()->ScreenBox().Centre();
  // Drag far upwards: the content stops with its bottom at the bottom of the view.
  MouseTo(centre, false);
  MouseTo(centre, true);
  // A thousand units of travel in all, far more than the 418 that are hidden, so the drag is sure
  // to run into the end.
  for (int i = 1; i <= 10; ++i) MouseTo(centre + vec2(0, 100.0f * i), true);
  EXPECT_NEAR(content->anchoredPosition.y, 418.0f, 1e-3f);
  MouseTo(centre + vec2(0, 1000), false);
  // Speed left over from the drag gets thirty frames to act and must not push the content past its
  // end.
  Frames(30);
  EXPECT_NEAR(content->anchoredPosition.y, 418.0f, 1e-3f);
  EXPECT_NEAR(view->VerticalNormalizedPosition(), 0.0f, 1e-4f);
  // The wheel moves by the sensitivity and stops at the top.
  MouseTo(centre, false);
  Step([] { Input::AddScroll({0, 2}); });
  // Two notches at a sensitivity of 28 make 56; scrolling up brings the content's y down.
  EXPECT_NEAR(content->anchoredPosition.y, 418.0f - 56.0f, 1e-3f);
  Step([] { Input::AddScroll({0, 100}); });
  EXPECT_NEAR(content->anchoredPosition.y, 0.0f, 1e-3f);
  view->SetVerticalNormalizedPosition(0.5f);
  // Half way is (1 - 0.5) * 418 = 209.
  EXPECT_NEAR(content->anchoredPosition.y, 209.0f, 1e-3f);
  view->ScrollToTop();
  EXPECT_NEAR(content->anchoredPosition.y, 0.0f, 1e-3f);
}

TEST_F(UiStandingsList, ElasticEndsSpringBackAndFlicksCoast) {
  Build(190, UiScrollEnds::Elastic);
  AddRows(12);
  UiLayout::UpdateNow(Root());
  view->ScrollToTop();
  vec2 centre = view->Get<UiRect>()->ScreenBox().Centre();
  // Pulled down past the top: it gives, less than the finger moved, then springs back.
  MouseTo(centre, false);
  MouseTo(centre, true);
  MouseTo(centre - vec2(0, 60), true);
  MouseTo(centre - vec2(0, 120), true);
  float pulled = content->anchoredPosition.y;
  // The bounds leave the exact stiffness open: the content must give visibly, yet by less than the
  // 120 the pointer moved.
  EXPECT_LT(pulled, -10.0f);
  EXPECT_GT(pulled, -120.0f);
  MouseTo(centre - vec2(0, 120), false);
  Frames(60);
  EXPECT_NEAR(content->anchoredPosition.y, 0.0f, 0.5f);
  // A flick keeps the content moving after the finger lifts, slower and slower.
  MouseTo(centre, true);
  // The pointer travels only 120 of the 418 available, so the flick coasts freely and does not
  // meet the spring at the end.
  for (int i = 1; i <= 4; ++i) MouseTo(centre + vec2(0, 30.0f * i), true);
  MouseTo(centre + vec2(0, 120), false);
  float released = content->anchoredPosition.y;
  EXPECT_GT(view->Velocity().y, 100.0f);
  Step();
  float afterOne = content->anchoredPosition.y;
  Step();
  float afterTwo = content->anchoredPosition.y;
  EXPECT_GT(afterOne, released);
  // The second step must not be longer than the first; the small allowance is for rounding.
  EXPECT_LT(afterTwo - afterOne, afterOne - released + 1e-3f);
  // A touch stops it.
  Step([&] { Input::TouchBegan(1, centre); });
  // The finger has not moved yet, so the press alone stops the coasting.
  EXPECT_EQ(view->Velocity(), vec2(0));
}

TEST_F(UiStandingsList, StackAlignsChildrenItDoesNotSize) {
  Build(400);
  stack->controlChildWidth = stack->controlChildHeight = false;
  stack->expandChildHeight = false;
  // If the content were still fitted to its rows there would be no spare height, and the alignment
  // would have nothing to act on.
  stack->fitHeightToContent = false;
  content->sizeDelta = {0, 400};
  stack->childAlignment = UiAlign::LowerRight;
  AddRows(2);
  for (int i = 0; i < 2; ++i) content->GetNode().Child(i)->Get<UiRect>()->sizeDelta = {100, 50};
  UiLayout::UpdateNow(Root());
  UiBox c = content->ScreenBox();
  UiBox last = content->GetNode().Child(1)->Get<UiRect>()->ScreenBox();
  // The rows and their gap take 50 + 4 + 50 = 104 of the 400, and the last child is the lowest.
  EXPECT_NEAR(last.min.y - c.min.y, 6, 1e-3f);     // the block sits on the bottom padding
  EXPECT_NEAR(c.max.x - last.max.x, 6, 1e-3f);     // and against the right one
  EXPECT_NEAR(last.Width(), 100, 1e-3f);
  // Expanding spreads the spare height over the children's slots.
  stack->childAlignment = UiAlign::UpperLeft;
  stack->expandChildHeight = true;
  // The stack must control the heights here, or the rows would keep the size set by hand inside
  // their larger slots.
  stack->controlChildHeight = true;
  for (int i = 0; i < 2; ++i) content->GetNode().Child(i)->Get<UiLayoutElement>()->preferredHeight = 50;
  UiLayout::UpdateNow(Root());
  // After padding and gap 384 remain. The preferred heights use 100 of it, and the other 284 is
  // shared as 142 each, so a row is 192 high.
  EXPECT_NEAR(content->GetNode().Child(0)->Get<UiRect>()->Size().y, (400 - 12 - 4) / 2.0f, 1e-3f);
}
