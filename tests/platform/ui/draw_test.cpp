#include <gtest/gtest.h>

#include "app/GlContext.h"
#include "platform/render/Gl.h"
#include "tests/platform/ui/UiTestKit.h"

using namespace km;

namespace {

class UiDrawing : public km::test::UiWorld {
 protected:
  UiText* WhiteText(const std::string& content, vec2 centre, int size) {
    UiRect* r = UiRect::Create(Root(), "Text");
    r->Place(vec2(0), centre, vec2(400, 120));
    r->pivot = vec2(0.5f);
    UiText* t = r->GetNode().Add<UiText>();
    t->text = content;
    t->fontSize = size;
    t->fontStyle = UiFontStyle::Bold;
    t->alignment = UiAlign::MiddleCenter;
    return t;
  }
};

struct Pixels {
  int w, h;
  std::vector<uint8_t> rgba;
  float Lum(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
    return (p[0] + p[1] + p[2]) / (3 * 255.0f);
  }
};

Pixels ReadBack(int w, int h) {
  Pixels px{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.rgba.data());
  return px;
}

// Counts white pixels, and dark pixels that lie within `reach` pixels of a white one.
void CountAround(const Pixels& px, int& white, int& darkNearWhite, int reach = 3) {
  white = darkNearWhite = 0;
  for (int y = 0; y < px.h; ++y)
    for (int x = 0; x < px.w; ++x) {
      float l = px.Lum(x, y);
      if (l > 0.9f) ++white;
      if (l > 0.2f) continue;
      bool near = false;
      for (int dy = -reach; dy <= reach && !near; ++dy)
        for (int dx = -reach; dx <= reach && !near; ++dx) {
          int xx = x + dx, yy = y + dy;
          near = xx >= 0 && yy >= 0 && xx < px.w && yy < px.h && px.Lum(xx, yy) > 0.9f;
        }
      if (near) ++darkNearWhite;
    }
}

}  // namespace

TEST_F(UiDrawing, OutlinedTextHasDarkPixelsAroundWhiteGlyphs) {
  app::GlContext gl;
  Screen::SetSize(320, 180);
  if (!gl.Open("ui-test", 320, 180, false, false)) FAIL() << "no offscreen GL context: the install is incomplete";
  int w, h;
  gl.DrawableSize(w, h);
  Screen::SetSize(w, h);
  canvas->scaleWithScreen = false;  // one reference pixel per screen pixel
  UiText* plain = WhiteText("KOTA", {80, 90}, 48);
  UiText* outlined = WhiteText("KOTA", {240, 90}, 48);
  auto* outline = outlined->GetNode().Add<UiOutline>();
  outline->effectColour = vec4(0, 0, 0, 1);
  outline->effectDistance = vec2(2, -2);
  (void)plain;

  glViewport(0, 0, w, h);
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  world->Draw();
  Pixels px = ReadBack(w, h);
  Pixels left{w / 2, h, {}}, right{w - w / 2, h, {}};
  for (int y = 0; y < h; ++y) {
    auto row = px.rgba.begin() + size_t(y) * w * 4;
    left.rgba.insert(left.rgba.end(), row, row + (w / 2) * 4);
    right.rgba.insert(right.rgba.end(), row + (w / 2) * 4, row + w * 4);
  }
  int whiteL, darkL, whiteR, darkR;
  CountAround(left, whiteL, darkL);
  CountAround(right, whiteR, darkR);
  EXPECT_GT(whiteL, 100);
  EXPECT_GT(whiteR, 100);
  EXPECT_EQ(darkL, 0);    // on grey, plain white text has no dark edge
  EXPECT_GT(darkR, 200);  // the outline surrounds the glyphs
  world.reset();  // the UI's GL objects go while their context is still current
}

TEST_F(UiDrawing, DrawListFollowsOrderClipGroupsAndFades) {
  UiImage* back = Box(Root(), "Back", {500, 500}, {100, 100});
  back->colour = vec4(1, 0, 0, 1);
  UiImage* front = Box(Root(), "Front", {500, 500}, {50, 50});
  front->colour = vec4(0, 0, 1, 1);
  UiImage* window = Box(Root(), "Window", {1000, 500}, {100, 100});
  window->GetNode().Add<UiClip>();
  Box(&window->GetNode(), "Inside", {0, 0}, {20, 20});
  Box(&window->GetNode(), "Outside", {0, 300}, {20, 20});

  UiDrawList list;
  BuildUiDrawList(*world, list);
  ASSERT_EQ(list.quadCount, 4u);  // the child outside its window is dropped
  EXPECT_EQ(list.vertices[0].rgba, 0xff0000ffu);  // red first, blue over it
  EXPECT_EQ(list.vertices[4].rgba, 0xffff0000u);
  ASSERT_EQ(list.batches.size(), 2u);  // unclipped, then clipped
  EXPECT_TRUE(list.batches[1].clipped);
  EXPECT_EQ(list.batches[1].clip.min, vec2(950, 450));

  // Group opacity multiplies through; a fade in real time runs while the game is paused.
  back->GetNode().Add<UiGroup>()->alpha = 0.5f;
  world->GetClock().timeScale = 0;
  front->FadeAlpha(0, 0.4f);
  Step({}, 0.2);
  list.Clear();
  BuildUiDrawList(*world, list);
  EXPECT_EQ(list.vertices[0].rgba >> 24, 128u);
  EXPECT_NEAR((list.vertices[4].rgba >> 24) / 255.0f, 0.5f, 0.01f);
  Step({}, 0.3);
  list.Clear();
  BuildUiDrawList(*world, list);
  EXPECT_EQ(list.quadCount, 3u);  // faded out entirely
  // Cancelling: an instant fade back to full.
  front->FadeAlpha(1, 0);
  EXPECT_EQ(front->Tint().a, 1.0f);
}

TEST_F(UiDrawing, AspectKeptImagesFitInsideTheirBox) {
  auto texture = std::make_shared<Texture>(200, 100);
  UiImage* image = Box(Root(), "Picture", {500, 500}, {100, 100});
  image->sprite = Sprite::Create(texture);
  EXPECT_EQ(image->DrawnBox().Size(), vec2(100, 100));
  image->preserveAspect = true;
  EXPECT_EQ(image->DrawnBox().Size(), vec2(100, 50));
  EXPECT_EQ(image->DrawnBox().Centre(), vec2(0, 0));  // centred: the pivot is in the middle
}

TEST_F(UiDrawing, APictureThatShowsInPlacesIsDrawnOverThoseAlone) {
  auto texture = std::make_shared<Texture>(64, 64);
  UiImage* image = Box(Root(), "Picture", {500, 500}, {100, 100});
  image->sprite = Sprite::Create(texture);
  image->sprite->shownQuads = {{vec2(0.5f, 0.5f), vec2(1, 0.5f), vec2(1, 1), vec2(0.5f, 1)}};
  UiDrawList list;
  BuildUiDrawList(*world, list);
  ASSERT_EQ(list.quadCount, 1u);
  // The upper right quarter of the box, showing the upper right quarter of the picture.
  EXPECT_EQ(list.vertices[0].position, vec2(500, 500));
  EXPECT_EQ(list.vertices[2].position, vec2(550, 550));
  EXPECT_EQ(list.vertices[0].uv, vec2(0.5f, 0.5f));
  EXPECT_EQ(list.vertices[2].uv, vec2(1, 1));
  image->sprite->shownQuads.clear();  // the whole picture again
  list.Clear();
  BuildUiDrawList(*world, list);
  ASSERT_EQ(list.quadCount, 1u);
  EXPECT_EQ(list.vertices[0].position, vec2(450, 450));
}
