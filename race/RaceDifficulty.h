#pragma once
// How hard the computer riders race: Easy, Normal or Hard, the player's setting, kept in the
// preference store under "km_difficulty" (as the name, "Easy", "Normal" or "Hard") and read at
// every race load. A settings screen calls Set; the race builder asks For() how the riders ride.
//
// Difficulty changes how boldly the riders ride, never their bikes: the throttle stays within
// 0..1, so no rider goes faster than its bike's MaxSpeed.
#include <optional>
#include <string>

enum class Difficulty { Easy = 0, Normal = 1, Hard = 2 };

namespace RaceDifficulty {
inline constexpr const char* kPrefKey = "km_difficulty";

// The stored setting; Normal when none is stored, or (with a log line) when the stored one is
// not a difficulty.
Difficulty Get();
// Stores the setting and writes it to disk at once.
void Set(Difficulty d);
const char* Name(Difficulty d);
std::optional<Difficulty> FromName(const std::string& name);

// What the difficulty does to a rider's tuning.
struct Pace {
  float throttle = 1;     ///< × the rider's straight-line throttle (the result is clamped to 0..1)
  float bendThrottle = 1; ///< × its throttle in the sharpest bends (minThrottle)
  float speedShare = 1;   ///< share of the way from the rider's own top speed to its bike's MaxSpeed
  float bendGrip = 1;     ///< × the sideways pull the rider takes the race line's bends with
};
Pace For(Difficulty d);
}  // namespace RaceDifficulty
