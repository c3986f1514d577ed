#pragma once
// Start-up hook: the game turns between the two landscape orientations only.
class ScreenOrientationFix {
 public:
  static void Init();
};
