#pragma once
// The player's tire smoke colour per bike number, from the optional packaged record
// "TireSmokePalette" ({"playerColors": [[r, g, b, a], ...]}) or the built-in colours.
#include <vector>

#include "platform/core/Math.h"

class TireSmokePalette {
 public:
  static const std::vector<km::vec4> DEFAULTS;
  std::vector<km::vec4> playerColors = DEFAULTS;

  // Colour of bike motorIdx (1..10; out of range clamps to the nearest entry).
  static km::vec4 PlayerColor(int motorIdx);
  static void ResetForTests();

 private:
  static const TireSmokePalette* Loaded();
};
