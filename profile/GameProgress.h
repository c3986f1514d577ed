#pragma once
// How far the player has come: the highest unlocked track, and the mapping between track
// numbers and race scene names. Lives only in the preference store; nothing is cached here, so
// every read sees what was last flushed and every write is flushed at once.
#include <string>

class GameProgress {
 public:
  static constexpr int TotalLevels = 20;     ///< tracks in the game; the unlocked count never exceeds it
  static constexpr int TopRankToUnlock = 3;  ///< a finish at this position or better opens the next track
  static constexpr const char* KEY = "UnlockedLevels";

  GameProgress() = delete;

  // The highest unlocked track, 1..TotalLevels (a damaged or out-of-range value reads as the
  // nearest valid one; the stored value is left as it is).
  static int UnlockedLevels();
  // Stores the value clamped to 1..TotalLevels and flushes.
  static void UnlockedLevels(int value);
  static bool IsUnlocked(int level);
  // Raises the unlocked count to level; never lowers it and writes nothing when it would not rise.
  static void UnlockUpTo(int level);
  static std::string SceneForLevel(int n);
  // The track number of a race scene name ("GamePlay12" → 12), 0 for any other name.
  static int LevelFromScene(const std::string& sceneName);
  static void ResetProgress();
};
