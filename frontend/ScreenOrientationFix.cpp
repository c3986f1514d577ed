/*
 * Writes the allowed rotations first and switches to auto-rotation last, so turning starts with
 * portrait already ruled out.
 */
#include "frontend/ScreenOrientationFix.h"

#include "platform/core/Device.h"

void ScreenOrientationFix::Init() {
  km::Screen::AutoRotate& allowed = km::Screen::Allowed();
  allowed.landscapeLeft = true;
  allowed.landscapeRight = true;
  allowed.portrait = false;
  allowed.portraitUpsideDown = false;
  km::Screen::SetOrientation(km::ScreenOrientation::AutoRotation);
}
