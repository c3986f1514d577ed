/*
 * Passes stored and offered times through one usability check, so a damaged preference and an
 * unfinished race both count as no time. For reads a track's two bests, and Submit compares and
 * stores them separately through Offer.
 */
#include "profile/PersonalBests.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "profile/GameProgress.h"

namespace {
constexpr float kLongestTime = 24 * 3600.0f;  // seconds; anything longer is not a race time

bool Usable(float seconds) { return std::isfinite(seconds) && seconds > 0 && seconds < kLongestTime; }
bool ValidTrack(int track) { return track >= 1 && track <= GameProgress::TotalLevels; }

std::string Key(const char* prefix, int track) { return prefix + std::to_string(track); }

// Turns an unusable stored value into -1, which Offer and For both take as no best yet.
float Read(const char* prefix, int track) {
  float value = km::Prefs::GetFloat(Key(prefix, track), -1);
  return Usable(value) ? value : -1;
}

// True when `offered` beats what is stored (or nothing usable is stored).
bool Offer(const char* prefix, int track, float offered) {
  if (!Usable(offered)) return false;
  float stored = Read(prefix, track);
  // Equal times don't count as a new best: against a stored 62.5, 62.5 is refused and 62.4
  // accepted.
  if (stored > 0 && offered >= stored) return false;
  km::Prefs::SetFloat(Key(prefix, track), offered);
  return true;
}
}  // namespace

PersonalBests::Record PersonalBests::For(int track) {
  if (!ValidTrack(track)) return {};
  return {Read(RACE_KEY, track), Read(LAP_KEY, track)};
}

PersonalBests::Outcome PersonalBests::Submit(int track, float raceTime, float bestLap) {
  if (!ValidTrack(track)) return {};
  // Race and lap are judged apart, so a slow race can still set a best lap.
  Outcome outcome{Offer(RACE_KEY, track, raceTime), Offer(LAP_KEY, track, bestLap)};
  if (outcome.newRace || outcome.newLap) {
    km::Prefs::Flush();
    km::Log(km::Str("[bests] track ", track, outcome.newRace ? ": new best race time" : "",
                    outcome.newLap ? ": new best lap" : ""));
  }
  return outcome;
}

std::string PersonalBests::FormatTime(float seconds) {
  if (!Usable(seconds)) return "-:--.--";
  // Rounding to whole hundredths before splitting lets the carry reach the minutes: 59.996 becomes
  // 6000 and prints as "1:00.00".
  long hundredths = std::lround(static_cast<double>(seconds) * 100);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, (hundredths / 100) % 60, hundredths % 100);
  return text;
}

void PersonalBests::ClearAll() {
  for (int track = 1; track <= GameProgress::TotalLevels; ++track) {
    km::Prefs::Delete(Key(RACE_KEY, track));
    km::Prefs::Delete(Key(LAP_KEY, track));
  }
  km::Prefs::Flush();
}
