// MobileInput: button/axis merging, the movement lock and the one-instance rule.
#include <gtest/gtest.h>

#include "bikes/MobileInput.h"
#include "platform/input/Input.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

// Feeds button presses and scripted axes into one MobileInput and checks what the static readers
// return. A press changes its target at once, the button value then moves toward that target frame
// by frame, and the readers add the value to the axis and clamp the sum to -1..1. Tests of targets
// therefore need no frames, while tests of values run some first, usually through Settle().
class MobileInputTest : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Input::SetAxisSmoothing(false);
    input = world->CreateNode("Input")->Add<MobileInput>();
  }
  void TearDown() override {
    // Scripted axes are set on Input itself, not on the world, so tearing down the world is not
    // relied on to remove them.
    Input::ClearScripted();
    HeadlessWorld::TearDown();
  }
  // Long enough for the button values to reach their targets.
  void Settle() { Frames(20, 1.0 / 60.0); }
  // Belongs to its node: the pointer is dead once the node or the world is destroyed.
  MobileInput* input = nullptr;
};

TEST_F(MobileInputTest, LatestPressWinsAndReleaseClearsOnlyItsOwnDirection) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, bool>> presses;  // 'L', 'R', 'G' (gas), 'B' (brake)
    float h, v;
  } cases[] = {
      {"left then right, release left: right holds", {{'L', true}, {'R', true}, {'L', false}}, 1, 0},
      {"left then right, release right: nothing", {{'L', true}, {'R', true}, {'R', false}}, 0, 0},
      {"release without press", {{'L', false}, {'G', false}}, 0, 0},
      {"gas then brake", {{'G', true}, {'B', true}}, 0, -1},
      {"gas then brake, release gas: brake holds", {{'G', true}, {'B', true}, {'G', false}}, 0, -1},
      {"brake then gas, release gas", {{'B', true}, {'G', true}, {'G', false}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one input, and a release clears only its own direction, so all four buttons
    // are let go to bring both targets back to 0.
    input->SetTurnLeft(false), input->SetTurnRight(false), input->SetGas(false), input->SetBrake(false);
    for (auto [button, pressed] : c.presses) {
      if (button == 'L') input->SetTurnLeft(pressed);
      if (button == 'R') input->SetTurnRight(pressed);
      if (button == 'G') input->SetGas(pressed);
      if (button == 'B') input->SetBrake(pressed);
    }
    // Only the latest direction is remembered. L then R gives 1, and releasing L leaves it;
    // releasing R instead gives 0, although L is still down.
    EXPECT_EQ(input->HorizontalTarget(), c.h);
    EXPECT_EQ(input->VerticalTarget(), c.v);
  }
}

TEST_F(MobileInputTest, ButtonsAndAxesAddAndClamp) {
  struct Case {
    const char* name;
    float keyH, keyV, keyJump;
    bool left, right, gas, brake;
    float h, v, jump;
  } cases[] = {
      {"keys alone", 0.5f, -0.25f, 1, false, false, false, false, 0.5f, -0.25f, 1},
      {"gas button and key together read 1, not 2", 0, 1, 0, false, false, true, false, 0, 1, 0},
      {"brake key against gas button cancel", 0, -1, 0, false, false, true, false, 0, 0, 0},
      {"left button and right key cancel", 1, 0, 0, true, false, false, false, 0, 0, 0},
      {"left button and left key clamp at -1", -1, 0, 0, true, false, false, false, -1, 0, 0},
      {"buttons alone", 0, 0, 0, false, true, false, true, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input->SetTurnLeft(c.left);
    input->SetTurnRight(c.right);
    input->SetGas(c.gas);
    input->SetBrake(c.brake);
    Input::SetScriptedAxis("Horizontal", c.keyH);
    Input::SetScriptedAxis("Vertical", c.keyV);
    Input::SetScriptedAxis("Jump", c.keyJump);
    // Button values carry over from the case before. The longest way is from the held left button
    // at -1 to the right button at 1, 2 / 14 ≈ 0.143 s, well inside the 20 / 60 ≈ 0.333 s run
    // here.
    Settle();
    EXPECT_FLOAT_EQ(MobileInput::Horizontal(), c.h);
    EXPECT_FLOAT_EQ(MobileInput::Vertical(), c.v);
    // Without the movement lock the raw throttle and the normal one agree.
    EXPECT_FLOAT_EQ(MobileInput::RawVertical(), c.v);
    EXPECT_FLOAT_EQ(MobileInput::Jump(), c.jump);
  }
}

TEST_F(MobileInputTest, ButtonValuesMoveAtButtonSmoothAndLandExactly) {
  input->SetGas(true);
  Frame(0.05);  // 14 × 0.05 = 0.7
  EXPECT_NEAR(input->VerticalButton(), 0.7f, 1e-5f);
  Frame(0.05);  // would pass 1: lands on it
  EXPECT_EQ(input->VerticalButton(), 1.0f);
  input->SetBrake(true);
  // By frames: 1, 0.3, -0.4, then -1.1 held at -1. Two frames would not be enough.
  Frames(3, 0.05);  // 1 → −1 takes 2 / 14 s ≈ 0.143 s
  EXPECT_EQ(input->VerticalButton(), -1.0f);
}

TEST_F(MobileInputTest, LockZeroesDrivingButNotTheRawThrottle) {
  input->SetGas(true);
  input->SetTurnRight(true);
  Input::SetScriptedAxis("Jump", 1);
  // The checks under the lock use EXPECT, so a failure still lets the test reach the line that
  // lifts it.
  MobileInput::MovementLocked = true;
  Settle();  // the buttons keep following while locked
  EXPECT_EQ(MobileInput::Horizontal(), 0);
  EXPECT_EQ(MobileInput::Vertical(), 0);
  EXPECT_EQ(MobileInput::Jump(), 0);
  EXPECT_EQ(MobileInput::RawVertical(), 1);
  MobileInput::MovementLocked = false;
  // No frame runs between lifting the lock and this reading, so the lock must act on the reading
  // and leave the button values alone.
  EXPECT_EQ(MobileInput::Vertical(), 1);  // held through the lock: counts at once
  EXPECT_EQ(MobileInput::Horizontal(), 1);
}

TEST_F(MobileInputTest, SecondInputRemovesOnlyItsOwnComponent) {
  Node* other = world->CreateNode("Touch controls");
  // The component is gone after the next frame, so the checks ask the node for it again instead of
  // using this pointer.
  auto* second = other->Add<MobileInput>();
  Frame();
  EXPECT_EQ(MobileInput::Instance(), input);
  EXPECT_TRUE(other->Get<MobileInput>() == nullptr);
  EXPECT_TRUE(world->FindNode("Touch controls") != nullptr);
  (void)second;
  input->SetGas(true);
  Settle();
  EXPECT_EQ(MobileInput::Vertical(), 1);  // the first keeps working
}

TEST_F(MobileInputTest, WithoutInstanceTheKeysAloneCount) {
  // The button stands at -1 when its input is destroyed. Were that value still counted, the key's
  // 0.5 below would read -0.5.
  input->SetTurnLeft(true);
  Settle();
  world->Destroy(&input->GetNode());
  Frame();
  EXPECT_EQ(MobileInput::Instance(), nullptr);
  Input::SetScriptedAxis("Horizontal", 0.5f);
  Frame();
  EXPECT_FLOAT_EQ(MobileInput::Horizontal(), 0.5f);
  // A new input object may take over once the old one is gone.
  auto* next = world->CreateNode("Input2")->Add<MobileInput>();
  // Checked without a frame in between: the new component takes the place as soon as it is added.
  EXPECT_EQ(MobileInput::Instance(), next);
}

}  // namespace
}  // namespace km::test
