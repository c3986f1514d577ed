// Track unlock progress: clamps on read and write, raising never lowers, scene-name parsing.
#include <gtest/gtest.h>

#include "platform/core/Prefs.h"
#include "profile/GameProgress.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using Progress = km::test::HeadlessWorld;

TEST_F(Progress, FreshInstallHasOnlyTrackOne) {
  EXPECT_EQ(GameProgress::UnlockedLevels(), 1);
  EXPECT_TRUE(GameProgress::IsUnlocked(1));
  EXPECT_FALSE(GameProgress::IsUnlocked(2));
  EXPECT_FALSE(GameProgress::IsUnlocked(0));
  EXPECT_FALSE(GameProgress::IsUnlocked(-3));
}

TEST_F(Progress, StoredCountReadsClampedWithoutRewriting) {
  const struct { int stored, read; } cases[] = {{0, 1}, {-4, 1}, {1, 1}, {7, 7}, {20, 20}, {25, 20}};
  for (auto c : cases) {
    SCOPED_TRACE(c.stored);
    km::Prefs::SetInt(GameProgress::KEY, c.stored);
    EXPECT_EQ(GameProgress::UnlockedLevels(), c.read);
    EXPECT_EQ(km::Prefs::GetInt(GameProgress::KEY), c.stored);
  }
  km::Prefs::SetString(GameProgress::KEY, "garbage");  // a damaged value of the wrong type
  EXPECT_EQ(GameProgress::UnlockedLevels(), 1);
}

TEST_F(Progress, WritesAreClampedAndFlushed) {
  GameProgress::UnlockedLevels(42);
  km::Prefs::Reload();  // what a new process would read from disk
  EXPECT_EQ(km::Prefs::GetInt(GameProgress::KEY), 20);
  GameProgress::UnlockedLevels(-1);
  km::Prefs::Reload();
  EXPECT_EQ(km::Prefs::GetInt(GameProgress::KEY), 1);
}

TEST_F(Progress, UnlockUpToOnlyRaises) {
  // Raising past the last track still writes (the clamped value, unchanged); raising to a
  // track already open writes nothing.
  const struct { int count, raiseTo, after; bool writes; } cases[] = {
      {20, 21, 20, true}, {5, 21, 20, true}, {7, 3, 7, false}, {7, 7, 7, false}, {7, 8, 8, true}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " -> " << c.raiseTo);
    km::Prefs::SetInt(GameProgress::KEY, c.count);
    km::Prefs::Flush();
    km::Prefs::SetInt("marker", 1);  // unflushed: survives a reload only if the unlock flushed
    GameProgress::UnlockUpTo(c.raiseTo);
    km::Prefs::Reload();
    EXPECT_EQ(GameProgress::UnlockedLevels(), c.after);
    EXPECT_EQ(km::Prefs::Has("marker"), c.writes);
    km::Prefs::Delete("marker");
  }
  GameProgress::ResetProgress();
  EXPECT_EQ(GameProgress::UnlockedLevels(), 1);
}

TEST_F(Progress, SceneNamesAndTrackNumbers) {
  EXPECT_EQ(GameProgress::SceneForLevel(5), "GamePlay5");
  EXPECT_EQ(GameProgress::SceneForLevel(20), "GamePlay20");
  const struct { const char* name; int level; } cases[] = {
      {"GamePlay12", 12}, {"GamePlay07", 7}, {"GamePlay", 0},    {"Garage", 0},       {"gameplay3", 0},
      {"", 0},            {"GamePlay 4 ", 4}, {"GamePlay+9", 9}, {"GamePlay-2", -2},  {"GamePlay3x", 0},
      {"GamePlay99", 99}, {"GamePlay99999999999", 0},           {"GamePla", 0},     {"Loading", 0}};
  for (auto c : cases) EXPECT_EQ(GameProgress::LevelFromScene(c.name), c.level) << '"' << c.name << '"';
}

}  // namespace
