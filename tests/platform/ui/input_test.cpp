/*
 * Checks the static input state directly, with no world or UI around it. Keys, pads and scripts
 * feed named axes, which move when a frame is begun and the axes are updated with a time step.
 * Pointer and touch events are fed after a frame begins and keep their down, up, moved or ended
 * state until the next one begins.
 */
#include <gtest/gtest.h>

#include "platform/input/Input.h"

using namespace km;

namespace {
struct InputAxes : ::testing::Test {
  // At three units per second the default 0.1 s frame moves a key axis by 0.3.
  static void Frame(float dt = 0.1f) {
    Input::BeginFrame();
    Input::UpdateAxes(dt);
  }
};
}  // namespace

TEST_F(InputAxes, KeysMoveAxesAtThreeUnitsPerSecondAndSnapBackWhenReversed) {
  Input::SetKey(Key::Right, true);
  Frame();
  EXPECT_NEAR(Input::Axis("Horizontal"), 0.3f, 1e-5f);
  EXPECT_EQ(Input::AxisRaw("Horizontal"), 1.0f);
  Frame();
  Frame();
  Frame();
  // Four frames would add up to 1.2, but the axis stops at 1.
  EXPECT_NEAR(Input::Axis("Horizontal"), 1.0f, 1e-5f);  // held at the end
  Input::SetKey(Key::Right, false);
  Input::SetKey(Key::A, true);  // reversed: through zero at once
  Frame();
  // Without the snap the axis would only have come down from 1 to 0.7.
  EXPECT_NEAR(Input::Axis("Horizontal"), -0.3f, 1e-5f);
  Input::SetKey(Key::A, false);
  Frame();
  EXPECT_NEAR(Input::Axis("Horizontal"), 0.0f, 1e-5f);  // released: back towards zero
  Input::SetKey(Key::W, true);
  Input::SetKey(Key::Space, true);
  Frame(1.0f);
  EXPECT_EQ(Input::Axis("Vertical"), 1.0f);
  EXPECT_EQ(Input::Axis("Jump"), 1.0f);
  EXPECT_EQ(Input::Axis("NoSuchAxis"), 0.0f);
}

TEST_F(InputAxes, PadsAndScriptsFeedTheSameAxes) {
  Input::SetPadAxis("Vertical", -0.6f);
  Frame(1.0f);
  EXPECT_NEAR(Input::Axis("Vertical"), -0.6f, 1e-5f);
  Input::SetScriptedAxis("Vertical", 2.0f);  // scripts win, clamped to the range
  // With smoothing off the axis takes its target within a single short frame.
  Input::SetAxisSmoothing(false);
  Frame();
  EXPECT_EQ(Input::Axis("Vertical"), 1.0f);
  Input::ClearScripted();
  Frame();
  // The pad value was set once and still stands, so it shows again when the script lets go.
  EXPECT_NEAR(Input::Axis("Vertical"), -0.6f, 1e-5f);
}

TEST_F(InputAxes, PointerAndFingersLastTheirFrame) {
  Input::BeginFrame();
  Input::SetPointer({10, 20}, true);
  EXPECT_TRUE(Input::PointerDown());
  EXPECT_TRUE(Input::PointerHeld());
  Input::BeginFrame();
  Input::SetPointer({15, 20}, true);
  EXPECT_FALSE(Input::PointerDown());
  EXPECT_EQ(Input::PointerDelta(), vec2(5, 0));
  Input::SetPointer({15, 20}, false);
  EXPECT_TRUE(Input::PointerUp());

  Input::TouchBegan(4, {100, 100});
  Input::TouchBegan(9, {300, 100});
  ASSERT_EQ(Input::TouchCount(), 2);
  Input::BeginFrame();
  Input::TouchMoved(9, {310, 105});
  // Finger 4 sent nothing this frame, so it counts as stationary.
  EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::Touches()[1].phase, TouchPhase::Moved);
  EXPECT_EQ(Input::Touches()[1].delta, vec2(10, 5));
  Input::TouchEnded(4, {100, 100});
  EXPECT_EQ(Input::TouchCount(), 2);  // seen as ended for the rest of this frame
  Input::BeginFrame();
  ASSERT_EQ(Input::TouchCount(), 1);
  // Finger 9 has moved from index 1 to 0, so a finger must be followed by its id and not by its
  // index.
  EXPECT_EQ(Input::Touches()[0].fingerId, 9);
}
