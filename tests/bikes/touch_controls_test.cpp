// The touch controls: the built set and its layout, fingers pressing by name, ready-made buttons
// restyled from the scene, press feedback and the circle pictures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bikes/ControlButtonFeedback.h"
#include "bikes/MobileControls.h"
#include "bikes/MobileInput.h"
#include "bikes/OnScreenButton.h"
#include "platform/core/Device.h"
#include "platform/core/Time.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"
#include "tests/support/DrawnText.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

// The ready-made test looks these names up to prove that nothing was built. They have to match the
// names the built set really uses, or that check would pass without testing anything.
const char* const kBuiltNames[] = {"Btn_TurnLeft", "Btn_TurnRight", "Btn_Gas", "Btn_Brake"};

// Compares channel by channel, so a failure names the one that is off: 0 to 2 are red, green and
// blue, 3 is alpha.
void ExpectColour(const vec4& actual, const vec4& expected, float tolerance = 1e-4f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
}

class TouchControls : public HeadlessWorld {
 protected:
  // 1920 x 1080 is also the reference resolution of the built canvas, so in tests that leave the
  // size alone one reference pixel is one screen pixel and positions can be written as plain
  // numbers.
  void SetUp() override {
    HeadlessWorld::SetUp();
    Screen::SetSize(1920, 1080);
  }
  // Time scale and screen size are set through static calls and outlive the world, so a test that
  // pauses or resizes has to be undone here for the next one.
  void TearDown() override {
    Time::SetScale(1);
    HeadlessWorld::TearDown();
    Screen::SetSize(1920, 1080);
  }

  // Built switched off and woken once `configure` has set its fields, as a scene would.
  MobileControls* AddControls(const std::function<void(MobileControls&)>& configure = {}) {
    Node* node = world->CreateNode("MobileControls");
    node->SetActive(false);
    auto* controls = node->Add<MobileControls>();
    // An empty function tests false, so the default argument leaves every field at its own
    // default. The returned pointer belongs to the node and dies with the world.
    if (configure) configure(*controls);
    node->SetActive(true);
    return controls;
  }

  // One frame, with `feed` delivering this frame's touches as the host does.
  void Step(const std::function<void()>& feed = {}, double dt = 1.0 / 60.0) {
    // The order matters: the input frame opens first, then the touches arrive, then the axes move
    // by dt, and the world runs last so its components see this frame's input.
    Input::BeginFrame();
    if (feed) feed();
    Input::UpdateAxes(static_cast<float>(dt));
    world->RunFrame(dt);
  }

  // Needs AddControls to have run in the current world, since the controls' node is used without a
  // check. A missing canvas or button gives null instead.
  Node* Built(const std::string& name) {
    Node* canvas = world->FindNode("MobileControls")->FindChild("MobileControlsCanvas");
    return canvas ? canvas->FindChild(name) : nullptr;
  }
  // The result is in screen pixels, the same space the touch and pointer calls use, so it can be
  // fed straight back as a finger position.
  vec2 CentreOf(Node* node) { return node->Get<UiRect>()->ScreenBox().Centre(); }
  // The button must exist, because a null from Built would be dereferenced; this is no use for
  // testing that a button is absent.
  vec2 CentreOf(const std::string& name) { return CentreOf(Built(name)); }

  // A scene's own button: a plain square with a text child.
  OnScreenButton* ReadyMade(const std::string& name, vec2 centre, bool withImage = true, bool withText = true) {
    // One canvas is made on first use and shared by every ready-made button of the test. Code that
    // replaces the world must null this pointer before calling here again.
    if (!sceneCanvas) sceneCanvas = UiCanvas::Create(nullptr, "SceneCanvas", 50);
    UiRect* rect = UiRect::Create(&sceneCanvas->GetNode(), name);
    // At the fixture's screen size the button's centre lands on the given screen position, so
    // tests touch it at the very coordinates they passed in. It reaches 100 pixels to each side.
    rect->Place(vec2(0), centre, vec2(200));
    // This grey and the caption's blue differ from the dark disc and white label that styling
    // gives, so a test that finds the new colours knows they were written.
    if (withImage) rect->GetNode().Add<UiImage>()->colour = vec4(0.5f, 0.5f, 0.5f, 1);
    if (withText) {
      UiRect* label = UiRect::Create(&rect->GetNode(), "Caption");
      label->Stretch();
      auto* text = label->GetNode().Add<UiText>();
      text->text = name;
      text->colour = vec4(0, 0, 1, 1);
    }
    return rect->GetNode().Add<OnScreenButton>();
  }

  // Owned by the world, not by the fixture, so it dangles once that world is reset.
  UiCanvas* sceneCanvas = nullptr;
};

// --- the built set -----------------------------------------------------------------------------

TEST_F(TouchControls, BuiltSetSitsInTheBottomCornersAndScalesWithTheScreen) {
  struct Case {
    const char* name;
    vec2 screen;
    float scale;  // screen pixels per reference pixel
  } cases[] = {
      {"reference screen", {1920, 1080}, 1.0f},
      {"4K: twice the reference size", {3840, 2160}, 2.0f},
      {"wide phone: width and height blended half and half", {2400, 1080}, std::sqrt(1.25f)},
  };
  // The wide phone is 2400 / 1920 = 1.25 times the reference width and 1 times its height. The
  // even blend is the geometric mean, sqrt(1.25 x 1), about 1.118, not the average 1.125. A button
  // is then 212.4 pixels wide instead of 213.75, which the 0.01 tolerance tells apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old world goes before the new one is made, so no controls, input or dispatcher from the
    // previous case are around when the next set is built.
    world.reset();
    world = std::make_unique<World>();
    Screen::SetSize(int(c.screen.x), int(c.screen.y));
    AddControls();
    // The inner button starts at 280 = 60 margin + 190 button + 30 gap. At scale 2 that gives size
    // 380, edge 120 and pair 560, so on the 3840 wide screen gas starts at 3840 - 120 - 380 = 3340
    // and the brake at 2900.
    const float s = c.scale, size = 190 * s, edge = 60 * s, pair = 280 * s;
    struct Expected {
      const char* button;
      vec2 min;
    } expected[] = {
        {"Btn_TurnLeft", {edge, edge}},
        {"Btn_TurnRight", {pair, edge}},
        {"Btn_Gas", {c.screen.x - edge - size, edge}},
        {"Btn_Brake", {c.screen.x - pair - size, edge}},
    };
    for (const Expected& e : expected) {
      SCOPED_TRACE(e.button);
      Node* button = Built(e.button);
      ASSERT_NE(button, nullptr);
      UiBox box = button->Get<UiRect>()->ScreenBox();
      EXPECT_NEAR(box.min.x, e.min.x, 0.01f);
      EXPECT_NEAR(box.min.y, e.min.y, 0.01f);
      EXPECT_NEAR(box.Width(), size, 0.01f);
      EXPECT_NEAR(box.Height(), size, 0.01f);
    }
  }
}

TEST_F(TouchControls, BuiltSetIsFourPlainSquaresWithLabelsOnItsOwnOverlay) {
  MobileControls* controls = AddControls();
  Node& node = controls->GetNode();

  UiCanvas* canvas = controls->Canvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->GetNode().Name(), "MobileControlsCanvas");
  EXPECT_EQ(canvas->GetNode().Parent(), &node);
  EXPECT_EQ(canvas->sortOrder, 100);
  EXPECT_TRUE(canvas->scaleWithScreen);
  EXPECT_EQ(canvas->referenceResolution, vec2(1920, 1080));
  EXPECT_FLOAT_EQ(canvas->matchWidthOrHeight, 0.5f);
  EXPECT_TRUE(canvas->acceptsPointer);
  // Exactly four: the rescue button is not part of the set unless its field asks for it.
  EXPECT_EQ(canvas->GetNode().ChildCount(), 4u);

  // With no dispatcher and no input in the scene, the controls bring both.
  UiEventDispatcher* dispatcher = UiEventDispatcher::Current();
  ASSERT_NE(dispatcher, nullptr);
  EXPECT_EQ(dispatcher->GetNode().Parent(), &node);
  ASSERT_NE(MobileInput::Instance(), nullptr);
  // The input sits on the controls' own node here, so switching that node off takes the input with
  // it. The release test covers this arrangement as well as an input that lives elsewhere.
  EXPECT_EQ(&MobileInput::Instance()->GetNode(), &node);
  EXPECT_EQ(controls->input.Get(), MobileInput::Instance());
  ASSERT_NE(controls->uiFont, nullptr);

  struct Expected {
    const char* button;
    const char* label;
    vec4 colour;
  } expected[] = {
      {"Btn_TurnLeft", "<", {0.2f, 0.55f, 0.95f, 0.35f}},
      {"Btn_TurnRight", ">", {0.2f, 0.55f, 0.95f, 0.35f}},
      {"Btn_Gas", "GAS", {0.2f, 0.8f, 0.3f, 0.35f}},
      {"Btn_Brake", "REM", {0.9f, 0.25f, 0.2f, 0.35f}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.button);
    Node* button = Built(e.button);
    ASSERT_NE(button, nullptr);
    auto* image = button->Get<UiImage>();
    ASSERT_NE(image, nullptr);
    // No sprite means a flat square; the disc picture is only expected on buttons the scene
    // supplies.
    EXPECT_EQ(image->sprite, nullptr);
    ExpectColour(image->colour, e.colour);
    EXPECT_TRUE(image->touchTarget);
    EXPECT_NE(button->Get<OnScreenButton>(), nullptr);
    // Plain: no ring, no disc, no feedback.
    EXPECT_EQ(button->FindChild("Ring"), nullptr);
    EXPECT_EQ(button->Get<ControlButtonFeedback>(), nullptr);
    ASSERT_EQ(button->ChildCount(), 1u);
    Node* labelNode = button->FindChild("Label");
    ASSERT_NE(labelNode, nullptr);
    auto* text = labelNode->Get<UiText>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, e.label);
    EXPECT_EQ(text->font, controls->uiFont);
    EXPECT_EQ(text->fontSize, 40);
    EXPECT_EQ(text->fontStyle, UiFontStyle::Bold);
    EXPECT_EQ(text->alignment, UiAlign::MiddleCenter);
    ExpectColour(text->colour, vec4(1));
    EXPECT_FALSE(text->touchTarget);
    // The label fills the button, so a thumb anywhere on it lands on the square.
    UiBox labelBox = labelNode->Get<UiRect>()->ScreenBox(), box = button->Get<UiRect>()->ScreenBox();
    EXPECT_EQ(labelBox.min, box.min);
    EXPECT_EQ(labelBox.max, box.max);
    // The label covers this point too, but as it is no touch target the hit goes through to the
    // image. Making the label a target would break this.
    EXPECT_EQ(UiEventDispatcher::HitTest(box.Centre()), image);
  }
}

// Contrast of two colours as the eye weighs them: 1 (the same) to 21 (black on white).
float Contrast(vec3 a, vec3 b) {
  // Relative luminance: each channel is turned from sRGB into linear light, straight below the
  // threshold and a power curve above it, then weighted, with green counting most and blue least.
  auto luminance = [](vec3 c) {
    auto linear = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
  };
  float la = luminance(a), lb = luminance(b);
  // Taking the larger over the smaller makes the order of arguments irrelevant. Black on white
  // gives 1.05 / 0.05 = 21. Alpha plays no part, so translucent colours must be blended before
  // they come in.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

TEST_F(TouchControls, TheRescueButtonReadsAtAGlanceOverAnyScene) {
  AddControls([](MobileControls& c) { c.rescueButton = true; });
  Step();
  Node* rescue = Built("Btn_Rescue");
  ASSERT_NE(rescue, nullptr);
  UiText* label = rescue->GetInChildren<UiText>();
  EXPECT_EQ(label->text, "RESCUE");
  EXPECT_GE(label->ShownFontSize(), 28) << "as large as the badge's smaller lines";
  EXPECT_EQ(label->Layout().lineWidths.size(), 1u) << "on one line";
  // Measures the ink actually drawn, since a text's rectangle can fit the plate while its glyphs
  // run past it.
  EXPECT_LE(InkScreenBox(*label).Width(), rescue->Get<UiRect>()->ScreenBox().Width());
  // Whatever the scene behind it, a night sky or a white wall, the label stands out of its plate.
  const vec4 plate = rescue->Get<UiImage>()->colour;
  // Black and white are the extremes a translucent plate can be blended with; the third is a
  // middling blue-grey.
  for (vec3 behind : {vec3(0), vec3(1), vec3(0.4f, 0.5f, 0.6f)}) {
    // Ordinary alpha blending. Over black the plate shows as its colour times alpha, and over
    // white every channel gains a further 1 - alpha.
    vec3 seen = vec3(plate) * plate.a + behind * (1 - plate.a);
    EXPECT_GE(Contrast(seen, vec3(label->colour)), 7.0f) << "over " << behind.r << ", " << behind.g << ", " << behind.b;
  }
}

TEST_F(TouchControls, TuningFieldsShapeTheBuiltSet) {
  MobileControls* controls = AddControls([](MobileControls& c) {
    c.buttonSize = 100;
    c.gap = 10;
    c.margin = 20;
    c.buttonOpacity = 0.8f;
    c.gasColor = {0, 0, 1, 1};
    c.fontSize = 24;
  });
  // The left edge is 20 margin + 100 button + 10 gap = 130, and the bottom edge is the margin
  // alone.
  UiBox right = Built("Btn_TurnRight")->Get<UiRect>()->ScreenBox();
  EXPECT_EQ(right.min, vec2(130, 20));
  EXPECT_EQ(right.Size(), vec2(100));
  UiBox brake = Built("Btn_Brake")->Get<UiRect>()->ScreenBox();
  // The mirror image of the right turn button: its right edge is 130 in from the screen's edge,
  // and its top is 20 + 100 = 120.
  EXPECT_EQ(brake.max, vec2(1920 - 130, 120));
  // The colour field has alpha 1, yet 0.8 is expected: the opacity field decides how see-through
  // the button is.
  ExpectColour(Built("Btn_Gas")->Get<UiImage>()->colour, vec4(0, 0, 1, 0.8f));
  EXPECT_EQ(Built("Btn_Gas")->FindChild("Label")->Get<UiText>()->fontSize, 24);
  EXPECT_NE(controls->Canvas(), nullptr);
}

TEST_F(TouchControls, ASceneInputAndDispatcherAreUsedNotDuplicated) {
  // Both have to exist before AddControls, because the controls look for them as they wake and
  // bring their own only when none is found.
  auto* sceneInput = world->CreateNode("Input")->Add<MobileInput>();
  UiEventDispatcher* sceneDispatcher = UiEventDispatcher::Ensure();
  MobileControls* controls = AddControls();
  EXPECT_EQ(controls->input.Get(), sceneInput);
  EXPECT_EQ(world->FindAll<MobileInput>().size(), 1u);
  EXPECT_EQ(controls->GetNode().Get<MobileInput>(), nullptr);
  EXPECT_EQ(world->FindAll<UiEventDispatcher>().size(), 1u);
  EXPECT_EQ(UiEventDispatcher::Current(), sceneDispatcher);
}

TEST_F(TouchControls, OnlyShowOnMobileSetsNothingUpOnADesktop) {
  // The rest only means something where the platform is not a mobile one, so the test stops here
  // otherwise.
  ASSERT_FALSE(Device::IsMobilePlatform());
  // A supplied button shows that wiring and styling are skipped too, not just the building of the
  // set.
  OnScreenButton* gas = ReadyMade("Gas", {1700, 200});
  MobileControls* controls = AddControls([&](MobileControls& c) {
    c.onlyShowOnMobile = true;
    c.gasButton = gas;
  });
  EXPECT_EQ(controls->GetNode().ChildCount(), 0u);
  EXPECT_EQ(controls->Canvas(), nullptr);
  EXPECT_EQ(MobileInput::Instance(), nullptr);
  EXPECT_EQ(UiEventDispatcher::Current(), nullptr);
  EXPECT_EQ(gas->GetNode().Get<ControlButtonFeedback>(), nullptr);
  // The handler is still empty, so pressing this button would reach no input.
  EXPECT_FALSE(gas->onStateChanged);
  // Without the controls the keys alone drive.
  Input::SetAxisSmoothing(false);
  Input::SetScriptedAxis("Horizontal", -1);
  Step();
  EXPECT_FLOAT_EQ(MobileInput::Horizontal(), -1);
  // Scripted axes are set through static calls, so they are cleared here to keep them out of the
  // next test.
  Input::ClearScripted();
}

// --- fingers on the built set ------------------------------------------------------------------

TEST_F(TouchControls, TwoFingersSteerAndAccelerateTogether) {
  AddControls();
  MobileInput* input = MobileInput::Instance();
  ASSERT_NE(input, nullptr);
  const vec2 left = CentreOf("Btn_TurnLeft"), gas = CentreOf("Btn_Gas");

  // The fingers land in separate frames with different ids; each id stays tied to the button it
  // pressed.
  Step([&] { Input::TouchBegan(1, left); });
  Step([&] { Input::TouchBegan(2, gas); });
  EXPECT_EQ(input->HorizontalTarget(), -1);
  EXPECT_EQ(input->VerticalTarget(), 1);
  EXPECT_TRUE(Built("Btn_TurnLeft")->Get<OnScreenButton>()->IsPressed());
  EXPECT_TRUE(Built("Btn_Gas")->Get<OnScreenButton>()->IsPressed());
  // The targets change at once, but the values the game reads move towards them over several
  // frames. Ten frames, a sixth of a second, are enough to arrive in either direction.
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FLOAT_EQ(MobileInput::Horizontal(), -1);
  EXPECT_FLOAT_EQ(MobileInput::Vertical(), 1);

  // A thumb that slides off its button keeps it held until it lifts.
  Step([&] { Input::TouchMoved(2, vec2(960, 700)); });
  EXPECT_EQ(input->VerticalTarget(), 1);

  // Lifting the steering finger clears only the horizontal target; the other thumb's throttle must
  // survive it.
  Step([&] { Input::TouchEnded(1, left); });
  EXPECT_EQ(input->HorizontalTarget(), 0);
  EXPECT_EQ(input->VerticalTarget(), 1);
  // The finger lifts in mid-screen, away from the gas button, and the release must still reach the
  // button it first pressed.
  Step([&] { Input::TouchEnded(2, vec2(960, 700)); });
  EXPECT_EQ(input->VerticalTarget(), 0);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FLOAT_EQ(MobileInput::Horizontal(), 0);
  EXPECT_FLOAT_EQ(MobileInput::Vertical(), 0);
}

TEST_F(TouchControls, EachButtonDrivesItsOwnDirection) {
  AddControls();
  MobileInput* input = MobileInput::Instance();
  struct Case {
    const char* button;
    float h, v;
  } cases[] = {{"Btn_TurnLeft", -1, 0}, {"Btn_TurnRight", 1, 0}, {"Btn_Gas", 0, 1}, {"Btn_Brake", 0, -1}};
  // Each case uses a new finger id, so a press never depends on what an earlier finger left
  // behind.
  int finger = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const vec2 at = CentreOf(c.button);
    Step([&] { Input::TouchBegan(finger, at); });
    // Both axes are checked, so a button that also moved the other axis would be caught.
    EXPECT_EQ(input->HorizontalTarget(), c.h);
    EXPECT_EQ(input->VerticalTarget(), c.v);
    Step([&] { Input::TouchEnded(finger, at); });
    EXPECT_EQ(input->HorizontalTarget(), 0);
    EXPECT_EQ(input->VerticalTarget(), 0);
    ++finger;
  }
}

TEST_F(TouchControls, ASecondFingerOnAHeldButtonNotifiesNothing) {
  AddControls();
  OnScreenButton* gas = Built("Btn_Gas")->Get<OnScreenButton>();
  std::vector<bool> notes;
  // Copied before it is replaced, then captured by value, so the recorder can pass each change on.
  // Calling the button's own member from inside the recorder would call the recorder itself
  // without end.
  auto wired = gas->onStateChanged;
  gas->onStateChanged = [&, wired](bool pressed) {
    notes.push_back(pressed);
    wired(pressed);
  };
  MobileInput* input = MobileInput::Instance();
  const vec2 at = CentreOf("Btn_Gas"), brake = CentreOf("Btn_Brake");

  Step([&] { Input::TouchBegan(1, at); });
  Step([&] { Input::TouchBegan(3, brake); });  // the brake takes the throttle axis
  Step([&] { Input::TouchBegan(2, at); });     // a second press of gas must not take it back
  EXPECT_EQ(notes, std::vector<bool>{true});
  EXPECT_EQ(input->VerticalTarget(), -1);
  // Letting go of gas must not zero the axis, because the brake holds it at -1 by now. Only the
  // axis's current owner may clear it.
  Step([&] { Input::TouchEnded(1, at); });
  Step([&] { Input::TouchEnded(2, at); });  // already released: nothing more
  EXPECT_EQ(notes, (std::vector<bool>{true, false}));
  EXPECT_EQ(input->VerticalTarget(), -1);
}

TEST_F(TouchControls, SwitchingTheControlsOffReleasesAHeldButton) {
  struct Case {
    const char* name;
    bool sceneInput;  // else the controls carry the input themselves
  } cases[] = {{"input of the scene", true}, {"input on the controls", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.reset();
    world = std::make_unique<World>();
    // A scene input stays active when the controls are switched off, so the controls have to let
    // go of the held button themselves; nothing else would reset the throttle.
    if (c.sceneInput) world->CreateNode("Input")->Add<MobileInput>();
    MobileControls* controls = AddControls();
    MobileInput* input = MobileInput::Instance();
    const vec2 gas = CentreOf("Btn_Gas");
    Step([&] { Input::TouchBegan(1, gas); });
    ASSERT_EQ(input->VerticalTarget(), 1);

    controls->GetNode().SetActive(false);
    // Checked before another frame runs: the release has to happen during the switch-off itself.
    EXPECT_EQ(input->VerticalTarget(), 0);
    Step([&] { Input::TouchEnded(1, gas); });
    EXPECT_EQ(input->VerticalTarget(), 0);

    // Back on, a fresh press works again (the dispatcher, switched off with the controls, lets
    // go of the lifted finger on its first frame back).
    controls->GetNode().SetActive(true);
    Step();
    Step([&] { Input::TouchBegan(2, gas); });
    EXPECT_EQ(input->VerticalTarget(), 1);
    Step([&] { Input::TouchEnded(2, gas); });
    EXPECT_EQ(input->VerticalTarget(), 0);
  }
}

TEST_F(TouchControls, TheMouseClicksABuiltButtonOnADesktop) {
  AddControls();
  Input::SetMousePresent(true);
  MobileInput* input = MobileInput::Instance();
  const vec2 right = CentreOf("Btn_TurnRight");
  // The pointer first rests on the button unpressed, so the next frame brings a clear change from
  // up to down.
  Step([&] { Input::SetPointer(right, false); });
  Step([&] { Input::SetPointer(right, true); });
  EXPECT_EQ(input->HorizontalTarget(), 1);
  Step([&] { Input::SetPointer(right, false); });
  EXPECT_EQ(input->HorizontalTarget(), 0);
}

// --- ready-made buttons --------------------------------------------------------------------------

TEST_F(TouchControls, OnlyAGasButtonSuppliedIsWiredAndStyledAndNothingIsBuilt) {
  OnScreenButton* gas = ReadyMade("Gas", {1700, 200});
  // A single supplied button is enough to turn building off; the three missing directions are not
  // filled in.
  MobileControls* controls = AddControls([&](MobileControls& c) { c.gasButton = gas; });

  EXPECT_EQ(controls->Canvas(), nullptr);
  EXPECT_EQ(world->FindNode("MobileControlsCanvas"), nullptr);
  for (const char* name : kBuiltNames) EXPECT_EQ(world->FindNode(name), nullptr) << name;
  EXPECT_EQ(world->FindAll<OnScreenButton>().size(), 1u);

  Node& node = gas->GetNode();
  auto* image = node.Get<UiImage>();
  EXPECT_EQ(image->sprite, MobileControls::discSprite);
  ASSERT_NE(image->sprite, nullptr);
  EXPECT_FALSE(image->preserveAspect);
  ExpectColour(image->colour, vec4(0.04f, 0.05f, 0.08f, 0.55f));
  EXPECT_TRUE(image->touchTarget);

  // The ring fills the button, behind its label.
  Node* ring = node.FindChild("Ring");
  ASSERT_NE(ring, nullptr);
  // Siblings are drawn in order, so index 0 puts the ring behind the caption, although it was
  // added after it.
  EXPECT_EQ(ring->SiblingIndex(), 0);
  auto* ringImage = ring->Get<UiImage>();
  ASSERT_NE(ringImage, nullptr);
  EXPECT_EQ(ringImage->sprite, MobileControls::ringSprite);
  ExpectColour(ringImage->colour, vec4(0.25f, 0.95f, 0.42f, 1));
  EXPECT_FALSE(ringImage->touchTarget);
  EXPECT_EQ(ring->Get<UiRect>()->ScreenBox().min, node.Get<UiRect>()->ScreenBox().min);
  EXPECT_EQ(ring->Get<UiRect>()->ScreenBox().max, node.Get<UiRect>()->ScreenBox().max);

  auto* label = node.FindChild("Caption")->Get<UiText>();
  ExpectColour(label->colour, vec4(1));
  EXPECT_FALSE(label->touchTarget);
  auto* outline = label->GetNode().Get<UiOutline>();
  ASSERT_NE(outline, nullptr);
  ExpectColour(outline->effectColour, vec4(0, 0, 0, 0.7f));
  EXPECT_EQ(outline->effectDistance, vec2(2, -2));

  auto* feedback = node.Get<ControlButtonFeedback>();
  ASSERT_NE(feedback, nullptr);
  EXPECT_EQ(feedback->target.Get(), node.Get<UiRect>());
  EXPECT_EQ(feedback->ring.Get(), ringImage);
  ExpectColour(feedback->ringBase, vec4(0.25f, 0.95f, 0.42f, 1));

  // A finger on it drives the gas and the feedback together.
  MobileInput* input = MobileInput::Instance();
  // One touch must reach both the throttle and the feedback. They hang on the same button, so
  // wiring one must not replace the other.
  Step([&] { Input::TouchBegan(4, vec2(1700, 200)); });
  EXPECT_EQ(input->VerticalTarget(), 1);
  EXPECT_TRUE(feedback->IsPressed());
  Step([&] { Input::TouchEnded(4, vec2(1700, 200)); });
  EXPECT_EQ(input->VerticalTarget(), 0);
  EXPECT_FALSE(feedback->IsPressed());
}

TEST_F(TouchControls, EachSuppliedButtonGetsItsSetterAndRingColour) {
  OnScreenButton* left = ReadyMade("L", {200, 200});
  OnScreenButton* right = ReadyMade("R", {500, 200});
  OnScreenButton* gas = ReadyMade("G", {1700, 200});
  OnScreenButton* brake = ReadyMade("B", {1400, 200});
  AddControls([&](MobileControls& c) {
    c.turnLeftButton = left;
    c.turnRightButton = right;
    c.gasButton = gas;
    c.brakeButton = brake;
  });
  MobileInput* input = MobileInput::Instance();
  struct Case {
    OnScreenButton* button;
    vec2 at;
    vec4 ring;
    float h, v;
  } cases[] = {
      {left, {200, 200}, {0.82f, 0.9f, 1, 1}, -1, 0},
      {right, {500, 200}, {0.82f, 0.9f, 1, 1}, 1, 0},
      {gas, {1700, 200}, {0.25f, 0.95f, 0.42f, 1}, 0, 1},
      {brake, {1400, 200}, {0.97f, 0.32f, 0.26f, 1}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button->GetNode().Name());
    ExpectColour(c.button->GetNode().FindChild("Ring")->Get<UiImage>()->colour, c.ring);
    // The same finger id can serve every case because it is lifted again before the next one
    // begins.
    Step([&] { Input::TouchBegan(1, c.at); });
    EXPECT_EQ(input->HorizontalTarget(), c.h);
    EXPECT_EQ(input->VerticalTarget(), c.v);
    Step([&] { Input::TouchEnded(1, c.at); });
  }
}

TEST_F(TouchControls, AnExistingRingIsKeptAndAnExistingOutlineIsNotDoubled) {
  OnScreenButton* gas = ReadyMade("Gas", {1700, 200});
  Node& node = gas->GetNode();
  // Styling recognises a ring by its child name, so this one is taken over as the feedback's ring
  // instead of a second being added.
  UiRect* ownRing = UiRect::Create(&node, "Ring");
  ownRing->Stretch();
  auto* ownRingImage = ownRing->GetNode().Add<UiImage>();
  ownRingImage->colour = vec4(1, 0, 1, 1);
  UiText* label = node.FindChild("Caption")->Get<UiText>();
  auto* ownOutline = label->GetNode().Add<UiOutline>();
  ownOutline->effectColour = vec4(1, 0, 0, 1);

  AddControls([&](MobileControls& c) { c.gasButton = gas; });
  int rings = 0;
  for (Node* child : node.Children()) rings += child->Name() == "Ring";
  EXPECT_EQ(rings, 1);
  EXPECT_EQ(node.Get<ControlButtonFeedback>()->ring.Get(), ownRingImage);
  // An outline is found as a shadow too, so a count of one rules out an extra effect of either
  // kind.
  EXPECT_EQ(label->GetNode().GetAll<UiShadow>().size(), 1u);
  ExpectColour(ownOutline->effectColour, vec4(1, 0, 0, 1));
}

TEST_F(TouchControls, AButtonWithoutImageOrTextIsStyledAsFarAsItCanBe) {
  OnScreenButton* bare = ReadyMade("Bare", {200, 200}, false, false);
  OnScreenButton* noText = ReadyMade("NoText", {600, 200}, true, false);
  AddControls([&](MobileControls& c) {
    c.turnLeftButton = bare;
    c.turnRightButton = noText;
  });
  for (OnScreenButton* b : {bare, noText}) {
    SCOPED_TRACE(b->GetNode().Name());
    ASSERT_NE(b->GetNode().FindChild("Ring"), nullptr);
    ASSERT_NE(b->GetNode().Get<ControlButtonFeedback>(), nullptr);
    // Wiring does not depend on there being an image or a text to style.
    EXPECT_TRUE(b->onStateChanged);
  }
  EXPECT_EQ(noText->GetNode().Get<UiImage>()->sprite, MobileControls::discSprite);
  // Without an image of its own the bare button cannot be hit, but it can still be pressed.
  bare->OnPointerDown({});
  EXPECT_EQ(MobileInput::Instance()->HorizontalTarget(), -1);
  EXPECT_TRUE(bare->GetNode().Get<ControlButtonFeedback>()->IsPressed());
}

// --- feedback ------------------------------------------------------------------------------------

TEST_F(TouchControls, BrightenLiftsEveryChannelAndIsOpaque) {
  // The cases fit channel x 1.3 + 0.18, capped at 1: 0.2 gives 0.44, 0.5 gives 0.83, and 0.7 would
  // give 1.09 and stops at 1. The 0.63 case lands at 0.999, just under the cap. Alpha comes out as
  // 1 whatever went in.
  struct Case {
    vec4 in, out;
  } cases[] = {
      {{0.2f, 0.5f, 1, 1}, {0.44f, 0.83f, 1, 1}},
      {{0, 0, 0, 0}, {0.18f, 0.18f, 0.18f, 1}},
      {{0.7f, 0.63f, 0.1f, 0.25f}, {1, 0.999f, 0.31f, 1}},
  };
  for (const Case& c : cases) ExpectColour(ControlButtonFeedback::Brighten(c.in), c.out);
}

TEST_F(TouchControls, APressedStyledButtonShrinksAndItsRingBrightensEvenWhilePaused) {
  OnScreenButton* gas = ReadyMade("Gas", {1700, 200});
  AddControls([&](MobileControls& c) { c.gasButton = gas; });
  auto* feedback = gas->GetNode().Get<ControlButtonFeedback>();
  UiImage* ring = feedback->ring.Get();
  // The base colour is replaced after styling, and the ring is set to match so the fade starts
  // from it. The brightened result is then the first case of the Brighten test.
  feedback->ringBase = vec4(0.2f, 0.5f, 1, 1);
  ring->colour = feedback->ringBase;
  Time::SetScale(0);  // the game paused: the buttons still answer

  Step([&] { Input::TouchBegan(1, vec2(1700, 200)); });
  Step();
  // At 16 per second a frame of 1/60 s covers about 0.27 of the way, so this early the scale must
  // lie strictly between 1 and 0.9. A jump straight to the end would fail.
  float early = gas->GetNode().LocalScale().x;
  EXPECT_LT(early, 1.0f);
  EXPECT_GT(early, 0.9f);
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_NEAR(gas->GetNode().LocalScale().x, 0.9f, 1e-4f);
  EXPECT_NEAR(gas->GetNode().LocalScale().y, 0.9f, 1e-4f);
  // Only the two screen axes shrink.
  EXPECT_FLOAT_EQ(gas->GetNode().LocalScale().z, 1.0f);
  ExpectColour(ring->colour, vec4(0.44f, 0.83f, 1, 1), 1e-3f);

  Step([&] { Input::TouchEnded(1, vec2(1700, 200)); });
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_NEAR(gas->GetNode().LocalScale().x, 1.0f, 1e-4f);
  ExpectColour(ring->colour, vec4(0.2f, 0.5f, 1, 1), 1e-3f);
}

TEST_F(TouchControls, ALongFrameMovesTheFeedbackAllTheWayAndNoFurther) {
  OnScreenButton* gas = ReadyMade("Gas", {1700, 200});
  AddControls([&](MobileControls& c) { c.gasButton = gas; });
  auto* feedback = gas->GetNode().Get<ControlButtonFeedback>();
  // Pressed directly, without a touch, so the one long frame that follows is the only movement.
  feedback->SetPressed(true);
  Step({}, 0.5);  // 0.5 s × 16 per second: clamped to the whole way
  // Unclamped, the factor 0.5 x 16 = 8 would carry the scale from 1 to 1 - 8 x 0.1 = 0.2, and the
  // ring colour far past its bright value.
  EXPECT_FLOAT_EQ(gas->GetNode().LocalScale().x, 0.9f);
  ExpectColour(feedback->ring->colour, ControlButtonFeedback::Brighten(feedback->ringBase));
}

// --- circle pictures -------------------------------------------------------------------------------

TEST_F(TouchControls, CircleSpritesAreASolidDiscAndASoftRingMadeOncePerRun) {
  auto disc = MobileControls::MakeCircleSprite(false);
  auto ring = MobileControls::MakeCircleSprite(true);
  for (const auto& sprite : {disc, ring}) {
    ASSERT_NE(sprite, nullptr);
    const Texture& t = *sprite->texture;
    EXPECT_EQ(t.Width(), 256);
    EXPECT_EQ(t.Height(), 256);
    EXPECT_FALSE(t.HasMipmaps());
    EXPECT_EQ(t.wrap, TextureWrap::Clamp);
    EXPECT_EQ(sprite->rect, vec4(0, 0, 256, 256));
    EXPECT_EQ(sprite->pivot, vec2(0.5f));
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit, 100);
  }
  int ringPeak = 0;
  for (int row = 0; row < 256; ++row)
    for (int col = 0; col < 256; ++col) {
      vec4 d = disc->texture->GetPixel(col, row), r = ring->texture->GetPixel(col, row);
      // The colour is white even where alpha is 0, so the image's tint alone decides the hue and
      // filtering at the rim mixes in no dark edge.
      EXPECT_EQ(vec3(d), vec3(1));
      EXPECT_EQ(vec3(r), vec3(1));
      // 127.5 lies midway between pixels 0 and 255, so radius 1 touches the middle of each side
      // and the corners lie beyond it.
      float radius = glm::length((vec2(col, row) - vec2(127.5f)) / 127.5f);
      // Between 0.9 and 0.95 nothing is asserted, which leaves the disc room for a soft edge.
      if (radius <= 0.9f) { EXPECT_EQ(d.a, 1.0f) << col << "," << row; }
      if (radius >= 0.95f) { EXPECT_EQ(d.a, 0.0f) << col << "," << row; }
      if (std::fabs(radius - 0.86f) >= 0.1f) { EXPECT_EQ(r.a, 0.0f) << col << "," << row; }
      // The band fades to nothing 0.1 away from radius 0.86. At 0.004 away the smooth step's input
      // is 0.96, which gives 0.96 x 0.96 x (3 - 1.92), about 0.995, so 0.99 is a fair floor.
      if (std::fabs(radius - 0.86f) <= 0.004f) { EXPECT_GT(r.a, 0.99f) << col << "," << row; }
      // Halfway out of the band the smooth step is at one half.
      if (std::fabs(std::fabs(radius - 0.86f) - 0.05f) < 0.0005f) { EXPECT_NEAR(r.a, 0.5f, 0.03f); }
      ringPeak = std::max(ringPeak, static_cast<int>(std::lround(r.a * 255)));
      // Stops at the first bad pixel, since a wrong picture could otherwise report up to 65,536 of
      // them.
      if (::testing::Test::HasFailure()) return;
    }
  // Somewhere on the ring the alpha must reach full strength once rounded to 8 bits.
  EXPECT_EQ(ringPeak, 255);

  // Styling in two scenes uses the same two pictures.
  OnScreenButton* first = ReadyMade("First", {200, 200});
  AddControls([&](MobileControls& c) { c.gasButton = first; });
  // Kept across the change of world to compare with later: the pictures are static and must
  // outlive the scene that first needed them.
  auto shared = MobileControls::discSprite;
  ASSERT_NE(shared, nullptr);
  world.reset();
  world = std::make_unique<World>();
  // The canvas went with the old world; without this the second button would be created under a
  // destroyed node.
  sceneCanvas = nullptr;
  OnScreenButton* second = ReadyMade("Second", {200, 200});
  AddControls([&](MobileControls& c) { c.gasButton = second; });
  EXPECT_EQ(MobileControls::discSprite, shared);
  EXPECT_EQ(second->GetNode().Get<UiImage>()->sprite, shared);
}

}  // namespace
}  // namespace km::test
