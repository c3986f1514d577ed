// The touch controls drawn offscreen on a small landscape screen: the built squares in their
// corners with their labels, and a restyled button's dark disc under its coloured ring.
#include <gtest/gtest.h>

#include <vector>

#include "app/GlContext.h"
#include "bikes/MobileControls.h"
#include "bikes/OnScreenButton.h"
#include "platform/render/Gl.h"
#include "platform/ui/Ui.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

// A third of the reference screen: one screen pixel per three reference pixels.
constexpr int kW = 640, kH = 360;

class TouchDrawing : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    if (!gl.Open("touch controls", kW, kH, false, false)) FAIL() << "no offscreen GL context: the install is incomplete";
    int w, h;
    gl.DrawableSize(w, h);
    if (w != kW || h != kH) FAIL() << "the offscreen surface is " << w << " x " << h;
    Screen::SetSize(kW, kH);
  }
  void TearDown() override {
    world.reset();  // the UI's GL objects go while their context is still current
    gl.Close();
    HeadlessWorld::TearDown();
    Screen::SetSize(1920, 1080);
  }

  void Draw() {
    Frame();
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world->Draw();
    pixels.assign(size_t(kW) * kH * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  // x from the left, y from the bottom, 0..1.
  vec3 Pixel(int x, int y) const {
    size_t i = (size_t(y) * kW + x) * 4;
    return vec3(pixels[i], pixels[i + 1], pixels[i + 2]) / 255.0f;
  }
  // Pixels far brighter than any button colour at its opacity: the label's glyphs.
  int LabelPixelsIn(const UiBox& box) const {
    int n = 0;
    for (int y = int(box.min.y); y < int(box.max.y); ++y)
      for (int x = int(box.min.x); x < int(box.max.x); ++x) n += glm::all(glm::greaterThan(Pixel(x, y), vec3(0.6f)));
    return n;
  }
  static void ExpectNear(const vec3& actual, const vec3& expected, float tolerance = 0.02f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
  }

  app::GlContext gl;
  std::vector<uint8_t> pixels;
};

TEST_F(TouchDrawing, BuiltButtonsShowAsSeeThroughSquaresWithWhiteLabels) {
  Node* node = world->CreateNode("MobileControls");
  node->Add<MobileControls>();
  Draw();
  struct Case {
    const char* button;
    vec3 colour;  // the button's colour at 0.35 over black
  } cases[] = {
      {"Btn_TurnLeft", vec3(0.2f, 0.55f, 0.95f) * 0.35f},
      {"Btn_TurnRight", vec3(0.2f, 0.55f, 0.95f) * 0.35f},
      {"Btn_Gas", vec3(0.2f, 0.8f, 0.3f) * 0.35f},
      {"Btn_Brake", vec3(0.9f, 0.25f, 0.2f) * 0.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    UiBox box = node->FindChild("MobileControlsCanvas")->FindChild(c.button)->Get<UiRect>()->ScreenBox();
    // 20 and 63.3 screen pixels: the reference layout at a third of its size.
    EXPECT_NEAR(box.min.y, 20, 0.01f);
    EXPECT_NEAR(box.Width(), 190.0f / 3, 0.01f);
    ExpectNear(Pixel(int(box.min.x) + 4, int(box.min.y) + 4), c.colour);    // a corner, clear of the label
    ExpectNear(Pixel(int(box.min.x) - 4, int(box.min.y) - 4), vec3(0));     // just outside
    EXPECT_GT(LabelPixelsIn(box), 8);                                       // the label
  }
  ExpectNear(Pixel(kW / 2, kH / 2), vec3(0));  // the middle of the screen stays clear
}

TEST_F(TouchDrawing, ARestyledButtonIsADarkDiscInsideItsColouredRing) {
  UiCanvas* sceneCanvas = UiCanvas::Create(nullptr, "SceneCanvas", 50);
  UiRect* rect = UiRect::Create(&sceneCanvas->GetNode(), "Gas");
  rect->Place(vec2(0), vec2(960, 540), vec2(300));  // 100 screen pixels, centred
  rect->pivot = vec2(0.5f);
  rect->GetNode().Add<UiImage>()->colour = vec4(1);  // a plain white square before styling
  auto* gas = rect->GetNode().Add<OnScreenButton>();
  Node* controls = world->CreateNode("MobileControls");
  controls->SetActive(false);
  controls->Add<MobileControls>()->gasButton = gas;
  controls->SetActive(true);
  Draw();

  const vec2 centre = rect->ScreenBox().Centre();
  const float half = rect->ScreenBox().Width() / 2;
  ASSERT_NEAR(half, 50, 0.01f);
  auto at = [&](float radius, float degrees) {
    vec2 p = centre + radius * half * vec2(std::cos(degrees * kDeg2Rad), std::sin(degrees * kDeg2Rad));
    return Pixel(int(p.x), int(p.y));
  };
  const vec3 ring(0.25f, 0.95f, 0.42f);
  for (float degrees : {0.0f, 90.0f, 200.0f, 315.0f}) {
    SCOPED_TRACE(degrees);
    ExpectNear(at(0.2f, degrees), vec3(0.04f, 0.05f, 0.08f) * 0.55f);  // the dark disc
    ExpectNear(at(0.86f, degrees), ring, 0.08f);                          // the ring at its peak
  }
  // The square's corners are clear: the white square became a round button.
  ExpectNear(Pixel(int(centre.x - half + 2), int(centre.y - half + 2)), vec3(0));
  ExpectNear(Pixel(int(centre.x + half - 2), int(centre.y + half - 2)), vec3(0));
}

}  // namespace
}  // namespace km::test
