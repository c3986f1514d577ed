#include "race/RaceDifficulty.h"

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"

namespace RaceDifficulty {

const char* Name(Difficulty d) {
  switch (d) {
    case Difficulty::Easy: return "Easy";
    case Difficulty::Hard: return "Hard";
    default: return "Normal";
  }
}

std::optional<Difficulty> FromName(const std::string& name) {
  for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard})
    if (name == Name(d)) return d;
  return std::nullopt;
}

Difficulty Get() {
  if (!km::Prefs::Has(kPrefKey)) return Difficulty::Normal;
  const std::string stored = km::Prefs::GetString(kPrefKey);
  if (auto d = FromName(stored)) return *d;
  km::LogWarning(km::Str("difficulty: the stored setting \"", stored, "\" is not Easy, Normal or Hard; Normal is used"));
  return Difficulty::Normal;
}

void Set(Difficulty d) {
  km::Prefs::SetString(kPrefKey, Name(d));
  km::Prefs::Flush();
}

Pace For(Difficulty d) {
  switch (d) {
    // Easy: a tenth off the straights and a cautious rider in the bends, on a slower bike.
    case Difficulty::Easy: return {0.9f, 0.85f, 0.0f, 0.85f};
    // Hard: bolder in the bends, and the whole of the bike's top speed.
    case Difficulty::Hard: return {1.0f, 1.15f, 1.0f, 1.1f};
    // Normal: the riders' bikes as fast as the player's at the top; on a track of long straights
    // a slower top speed is a gap no bend can win back.
    default: return {1.0f, 1.0f, 1.0f, 1.0f};
  }
}

}  // namespace RaceDifficulty
