/*
 * Checks how anchors, pivot, position and size turn into boxes on screen, with the origin at the
 * bottom left and y pointing up. The fixture makes one canvas on a 1920 by 1080 screen, where the
 * canvas scale is 1 and canvas units equal pixels. Boxes are read straight after the fields or the
 * screen size change, with no world step or layout pass in between. The expected numbers can
 * therefore be worked out by hand from the parent's box.
 */
#include <gtest/gtest.h>

#include "platform/core/Device.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"

using namespace km;

namespace {

struct UiPlacement : ::testing::Test {
  World world;
  UiCanvas* canvas = nullptr;
  void SetUp() override {
    Screen::SetSize(1920, 1080);
    canvas = UiCanvas::Create(nullptr, "Canvas", 0);
  }
  // The screen size outlives the fixture, so a test that changes it must not pass it on to the
  // next one.
  void TearDown() override { Screen::SetSize(1920, 1080); }
  UiRect* Root() { return canvas->Get<UiRect>(); }
};

void ExpectBox(const UiBox& b, vec2 min, vec2 max, const char* what) {
  EXPECT_NEAR(b.min.x, min.x, 1e-3f) << what;
  EXPECT_NEAR(b.min.y, min.y, 1e-3f) << what;
  EXPECT_NEAR(b.max.x, max.x, 1e-3f) << what;
  EXPECT_NEAR(b.max.y, max.y, 1e-3f) << what;
}

}  // namespace

TEST_F(UiPlacement, PlacementTable) {
  // The box's size is the parent's size times the anchor span, plus the size given here. The
  // position is the offset of the pivot from the matching point between the anchors.
  struct Case {
    const char* what;
    vec2 anchorMin, anchorMax, pivot, position, size;
    vec2 min, max;  // on screen
  };
  // For "top strip" the anchors span the full width and no height, so the box is 1920 by 520. Its
  // pivot is on the top edge, 50 below 1080, which gives 1030 at the top and 510 at the bottom.
  const Case cases[] = {
      {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 120}, {660, 480}, {1260, 600}},
      {"top left badge", {0, 1}, {0, 1}, {0, 1}, {26, -26}, {340, 150}, {26, 904}, {366, 1054}},
      {"top right", {1, 1}, {1, 1}, {1, 1}, {-25, -25}, {360, 570}, {1535, 485}, {1895, 1055}},
      {"bottom centre, centre pivot", {0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 70}, {1100, 60}, {410, 40}, {1510, 100}},
      {"full screen", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0}, {1920, 1080}},
      {"left edge full height", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {620, 0}, {0, 0}, {620, 1080}},
      {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {0, 520}, {0, 510}, {1920, 1030}},
      {"stretched, shrunk", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-8, 0}, {-16, -40}, {0, 20}, {1904, 1060}},
  };
  for (const Case& c : cases) {
    UiRect* r = UiRect::Create(&Root()->GetNode(), c.what);
    r->anchorMin = c.anchorMin;
    r->anchorMax = c.anchorMax;
    r->pivot = c.pivot;
    r->anchoredPosition = c.position;
    r->sizeDelta = c.size;
    ExpectBox(r->ScreenBox(), c.min, c.max, c.what);
  }
}

TEST_F(UiPlacement, StretchedChildrenWithInsetsAndOffsets) {
  UiRect* badge = UiRect::Create(&Root()->GetNode(), "HudBadge");
  // The one point given first serves as both anchors and as the pivot, so the badge covers 26 to
  // 366 across and 904 to 1054 up.
  badge->Place({0, 1}, {26, -26}, {340, 150});
  // A stripe along the left edge, 22 shorter than the badge.
  UiRect* stripe = UiRect::Create(&badge->GetNode(), "Accent");
  stripe->SetAnchors({0, 0}, {0, 1});
  stripe->pivot = {0, 0.5f};
  stripe->anchoredPosition = {12, 0};
  stripe->sizeDelta = {6, -22};
  // The height is 150 - 22 = 128 around the badge's middle at 979, hence 915 to 1043; the left
  // edge is 26 + 12 = 38.
  ExpectBox(stripe->ScreenBox(), {38, 915}, {44, 1043}, "stripe");
  // A text inset 16 on the left and 10 on the right.
  UiRect* text = UiRect::Create(&badge->GetNode(), "T");
  text->Stretch({16, 0}, {10, 0});
  ExpectBox(text->ScreenBox(), {42, 904}, {356, 1054}, "inset text");
  EXPECT_EQ(text->OffsetMin(), vec2(16, 0));
  // Offsets are measured from the anchors towards the upper right, so an inset on the right or top
  // is negative.
  EXPECT_EQ(text->OffsetMax(), vec2(-10, 0));
  // Offsets survive a pivot that is not central.
  text->pivot = {0, 1};
  text->Stretch({20, 4}, {12, 6});
  ExpectBox(text->ScreenBox(), {46, 908}, {354, 1048}, "inset with corner pivot");
  EXPECT_EQ(text->Size(), vec2(308, 140));
}

TEST_F(UiPlacement, ScalerOnScreenSizes) {
  UiRect* button = UiRect::Create(&Root()->GetNode(), "BackButton");
  button->Place({0, 1}, {40, -40}, {190, 70});
  struct Size { int w, h; float scale; };
  // Three of the sizes are 16:9, where width and height ask for the same scale. At 2400 by 1080
  // they ask for 1.25 and 1, and the even blend is the root of their product, about 1.118.
  const Size sizes[] = {{1280, 720, 2.0f / 3.0f}, {1920, 1080, 1.0f}, {2400, 1080, std::sqrt(1.25f)}, {3840, 2160, 2.0f}};
  for (const Size& s : sizes) {
    Screen::SetSize(s.w, s.h);
    EXPECT_NEAR(canvas->ScaleFactor(), s.scale, 1e-4f) << s.w;
    UiBox b = button->ScreenBox();
    EXPECT_NEAR(b.Width(), 190 * s.scale, 1e-3f) << s.w;
    EXPECT_NEAR(b.min.x, 40 * s.scale, 1e-3f) << s.w;
    EXPECT_NEAR(b.max.y, s.h - 40 * s.scale, 1e-3f) << s.w;
  }
  Screen::SetSize(3840, 2160);
  EXPECT_NEAR(button->ScreenBox().Width(), 380.0f, 1e-3f);
  // The match factor blends: width only, height only.
  Screen::SetSize(2400, 1080);
  canvas->matchWidthOrHeight = 0;
  EXPECT_NEAR(canvas->ScaleFactor(), 1.25f, 1e-5f);
  canvas->matchWidthOrHeight = 1;
  EXPECT_NEAR(canvas->ScaleFactor(), 1.0f, 1e-5f);
  // Matched to the height alone, the canvas keeps a scale of 1 and gains width in its own units
  // instead.
  EXPECT_NEAR(canvas->CanvasSize().x, 2400.0f, 1e-3f);
}

TEST_F(UiPlacement, ScaleAndRotationAboutThePivot) {
  UiRect* r = UiRect::Create(&Root()->GetNode(), "Arrow");
  r->Place({0.5f, 1}, {0, -170}, {150, 150});
  // The anchored position places the pivot, so this moves the box up until its middle is at 1080 -
  // 170 = 910. Scaling and turning then leave that middle where it is.
  r->pivot = vec2(0.5f);
  vec2 centre = r->ScreenBox().Centre();
  r->SetScale(2.0f);
  EXPECT_NEAR(r->ScreenBox().Width(), 300.0f, 1e-3f);
  EXPECT_NEAR(r->ScreenBox().Centre().x, centre.x, 1e-3f);
  r->SetScale(1.0f);
  r->SetRotation(-90);  // clockwise: the right edge now points down
  EXPECT_NEAR(r->Rotation(), -90.0f, 1e-3f);
  auto corners = r->ScreenCorners();  // lower-left corner turned clockwise lands upper-left
  // The lower-left corner is at (-75, -75) from the centre; a clockwise quarter turn takes (x, y)
  // to (y, -x), which gives (-75, 75).
  EXPECT_NEAR(corners[0].x, centre.x - 75, 1e-3f);
  EXPECT_NEAR(corners[0].y, centre.y + 75, 1e-3f);
  // Hit testing follows the rotated, scaled shape.
  r->SetRotation(45);
  // The turned square reaches 75 times the root of 2, about 106, straight up, but only 75 along
  // the diagonals, and (70, 70) is 99 away on one of those. A test against the upright bounding
  // box would wrongly accept the second point.
  EXPECT_TRUE(r->ContainsScreenPoint(centre + vec2(0, 100)));   // the diamond's tip
  EXPECT_FALSE(r->ContainsScreenPoint(centre + vec2(70, 70)));  // a corner of the old square
}

TEST_F(UiPlacement, SetSizeKeepsAnchorsAndNestedScaleCompounds) {
  UiRect* panel = UiRect::Create(&Root()->GetNode(), "Panel");
  panel->SetAnchors({0, 0}, {0, 1});
  panel->pivot = {0, 0.5f};
  panel->SetSize({620, 1080});
  // The anchors already span the full 1080 of height, so nothing is added there; across they
  // coincide, so the whole width goes into the delta.
  EXPECT_EQ(panel->sizeDelta, vec2(620, 0));
  UiRect* child = UiRect::Create(&panel->GetNode(), "Child");
  child->Place({0, 0}, {10, 10}, {100, 100});
  panel->SetScale(0.5f);
  // The panel shrinks about the middle of its left edge, so its bottom rises to 540 - 270 = 270.
  // The child's offset of 10 and its size of 100 are halved too.
  ExpectBox(child->ScreenBox(), {5, 275}, {55, 325}, "scaled parent");
}
