#pragma once
// The player's best race time and best lap on each track, in the preference store under keys of
// our own ("pb_race_" and "pb_lap_" followed by the track number, seconds as floats). Like the
// other stores it caches nothing: every read sees the store, every change is flushed at once.
//
// Only a better time replaces a stored one. A stored value that is not a usable time (missing,
// zero, negative, another type, beyond a day, or faster than the track can be ridden at all)
// reads as "no best yet", with a log line, and is overwritten by the next real time; nothing
// else is ever deleted. An offered time faster than the track allows is refused the same way.
#include <string>

class PersonalBests {
 public:
  static constexpr const char* RACE_KEY = "pb_race_";
  static constexpr const char* LAP_KEY = "pb_lap_";

  PersonalBests() = delete;

  struct Record {
    float raceTime = -1;  ///< seconds; -1: none yet
    float bestLap = -1;   ///< seconds; -1: none yet
  };
  struct Outcome {
    bool newRace = false;  ///< the race time was better than the stored one (or the first)
    bool newLap = false;   ///< the lap was better than the stored one (or the first)
  };

  static Record For(int track);
  // The fastest lap that riding `track` can physically give (its race path's length at a speed
  // no bike reaches), set when the track is registered; a race has at least one lap, so it is
  // the floor of both times. Without one, any time above zero counts.
  static void SetFastestPossibleLap(int track, float seconds);
  static void ResetForTests();
  // Offers one race's times (a negative value: none to offer, e.g. a race not ridden to the end).
  // Tracks outside 1..TotalLevels keep nothing.
  static Outcome Submit(int track, float raceTime, float bestLap);
  // "m:ss.cc" (minutes, seconds, hundredths); "-:--.--" for no time.
  static std::string FormatTime(float seconds);
  // Forgets every track's bests (with the rest of the player's progress).
  static void ClearAll();
};
