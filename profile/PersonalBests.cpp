/*
 * Screens every time on its way into and out of the preference store, so an unusable value is
 * neither reported nor able to block a real one. Submit hands the race time and the lap separately
 * to Offer, which compares each with what Read accepts; For returns those same two reads. Both
 * paths use a per-track floor that lives in memory only, so SetFastestPossibleLap has to run
 * before it can affect a track's times.
 */
#include "profile/PersonalBests.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "profile/GameProgress.h"

namespace {
constexpr float kLongestTime = 24 * 3600.0f;  // seconds; anything longer is not a race time

bool Usable(float seconds) { return std::isfinite(seconds) && seconds > 0 && seconds < kLongestTime; }
bool ValidTrack(int track) { return track >= 1 && track <= GameProgress::TotalLevels; }

std::map<int, float>& FastestPossible() {
  static std::map<int, float> laps;
  return laps;
}
// 0 for a track without a floor; usable times are above 0, so the `<` tests then refuse nothing.
float FloorOf(int track) {
  auto it = FastestPossible().find(track);
  return it == FastestPossible().end() ? 0.0f : it->second;
}

std::string Key(const char* prefix, int track) { return prefix + std::to_string(track); }

// Said once per key and value: the track card reads the bests every time it is drawn.
void Refuse(const std::string& what, float seconds, int track) {
  static std::set<std::pair<std::string, float>> said;
  if (!said.insert({what, seconds}).second) return;
  km::LogWarning(km::Str("[bests] ", what, " of ", seconds, " s on track ", track, " is faster than the track can be ",
                         "ridden (", FloorOf(track), " s a lap at the least); it does not count as a best"));
}

float Read(const char* prefix, int track) {
  // The default of -1 fails Usable, so a missing key and a damaged value leave by the same path.
  float value = km::Prefs::GetFloat(Key(prefix, track), -1);
  if (!Usable(value)) return -1;
  if (value < FloorOf(track)) {
    Refuse("the stored " + Key(prefix, track), value, track);
    return -1;
  }
  return value;
}

// True when `offered` beats what is stored (or nothing usable is stored).
bool Offer(const char* prefix, int track, float offered) {
  if (!Usable(offered)) return false;
  if (offered < FloorOf(track)) {
    Refuse("the offered " + Key(prefix, track), offered, track);
    return false;
  }
  float stored = Read(prefix, track);
  // Read gives -1 when nothing usable is stored, so the first real time always wins. A tie keeps
  // the old best: 62.5 offered against 62.5 returns false.
  if (stored > 0 && offered >= stored) return false;
  km::Prefs::SetFloat(Key(prefix, track), offered);
  return true;
}
}  // namespace

void PersonalBests::SetFastestPossibleLap(int track, float seconds) {
  if (std::isfinite(seconds) && seconds > 0) FastestPossible()[track] = seconds;
  else FastestPossible().erase(track);
}

void PersonalBests::ResetForTests() { FastestPossible().clear(); }

PersonalBests::Record PersonalBests::For(int track) {
  if (!ValidTrack(track)) return {};
  return {Read(RACE_KEY, track), Read(LAP_KEY, track)};
}

PersonalBests::Outcome PersonalBests::Submit(int track, float raceTime, float bestLap) {
  if (!ValidTrack(track)) return {};
  // The two offers are independent: a slow race can still hold a new best lap.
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
  // Rounded to whole hundredths before splitting, so the carry reaches the minutes: 59.996 becomes
  // 6000 and prints 1:00.00, not 0:60.00.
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
