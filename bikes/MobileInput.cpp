#include "bikes/MobileInput.h"

#include <cmath>

#include "platform/core/Math.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"

namespace {
// Moves toward the target by at most step and lands on it exactly, never past it.
float Approach(float value, float target, float step) {
  float gap = target - value;
  if (std::fabs(gap) <= step) return target;
  return value + (gap > 0 ? step : -step);
}
}  // namespace

void MobileInput::OnCreate() {
  MobileInput* current = instance_.Get();
  if (current && current != this) {
    // A second input object: only this component goes, the object carrying it stays.
    GetWorld().Destroy(this);
    return;
  }
  instance_ = this;
}

void MobileInput::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
}

void MobileInput::Tick() {
  float step = buttonSmooth * km::Time::Delta();
  hButton = Approach(hButton, hTarget, step);
  vButton = Approach(vButton, vTarget, step);
  if (km::Input::KeyDown(km::Key::R)) rescueRequested_ = true;
}

void MobileInput::SetRescue(bool pressed) {
  if (pressed) rescueRequested_ = true;
}

bool MobileInput::TakeRescueRequest() {
  // A request made while the bike may not be moved (the grid, the finish) is dropped, not kept
  // for later: a rescue the player asked for long ago would surprise them.
  const bool requested = rescueRequested_ && !MovementLocked;
  rescueRequested_ = false;
  return requested;
}

void MobileInput::SetTurnLeft(bool pressed) {
  if (pressed) hTarget = -1;
  else if (hTarget < 0) hTarget = 0;
}
void MobileInput::SetTurnRight(bool pressed) {
  if (pressed) hTarget = 1;
  else if (hTarget > 0) hTarget = 0;
}
void MobileInput::SetGas(bool pressed) {
  if (pressed) vTarget = 1;
  else if (vTarget > 0) vTarget = 0;
}
void MobileInput::SetBrake(bool pressed) {
  if (pressed) vTarget = -1;
  else if (vTarget < 0) vTarget = 0;
}

float MobileInput::Merge(const char* axis, float button) {
  return km::Clamp(km::Input::Axis(axis) + button, -1.0f, 1.0f);
}

float MobileInput::Horizontal() {
  if (MovementLocked) return 0;
  MobileInput* in = Instance();
  return Merge("Horizontal", in ? in->hButton : 0.0f);
}

float MobileInput::Vertical() {
  if (MovementLocked) return 0;
  return RawVertical();
}

float MobileInput::RawVertical() {
  MobileInput* in = Instance();
  return Merge("Vertical", in ? in->vButton : 0.0f);
}

float MobileInput::Jump() {
  if (MovementLocked) return 0;
  return km::Input::Axis("Jump");
}
