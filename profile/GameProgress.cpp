/*
 * Keeps the unlocked track count as one stored integer, clamped on read and on write, with
 * unlocking and resetting both going through the flushing setter, and converts track numbers to
 * scene names and back.
 */
#include "profile/GameProgress.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/core/Prefs.h"

namespace {
constexpr const char* kScenePrefix = "GamePlay";
constexpr size_t kScenePrefixLength = 8;

int ClampLevel(int value) { return std::clamp(value, 1, GameProgress::TotalLevels); }
}  // namespace

int GameProgress::UnlockedLevels() { return ClampLevel(km::Prefs::GetInt(KEY, 1)); }

void GameProgress::UnlockedLevels(int value) {
  km::Prefs::SetInt(KEY, ClampLevel(value));
  km::Prefs::Flush();
}

// The count is at least 1, so without the lower bound level 0 or -3 would pass as unlocked.
bool GameProgress::IsUnlocked(int level) { return level >= 1 && UnlockedLevels() >= level; }

void GameProgress::UnlockUpTo(int level) {
  if (UnlockedLevels() < level) UnlockedLevels(level);
}

std::string GameProgress::SceneForLevel(int n) { return kScenePrefix + std::to_string(n); }

int GameProgress::LevelFromScene(const std::string& sceneName) {
  // A name shorter than the prefix also compares unequal, so the substr below never starts past
  // its end.
  if (sceneName.compare(0, kScenePrefixLength, kScenePrefix) != 0) return 0;
  std::string rest = sceneName.substr(kScenePrefixLength);
  auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!rest.empty() && isSpace(rest.back())) rest.pop_back();
  const char* begin = rest.c_str();
  while (*begin && isSpace(static_cast<unsigned char>(*begin))) ++begin;
  if (!*begin) return 0;
  // strtol alone would accept "12abc" and saturate on overflow; both mean "not a number" here.
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  long value = std::strtol(begin, &end, 10);
  if (end == begin || *end != '\0' || errno == ERANGE) return 0;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(value);
}

void GameProgress::ResetProgress() { UnlockedLevels(1); }
