// The preference store: typed values, atomic flush, a second process reading them, damage.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/Prefs.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

using PrefsStore = test::HeadlessWorld;

// Flush is not called here, so these values are read back from the running store and not from
// disk.
TEST_F(PrefsStore, TypedValuesHasAndDelete) {
  Prefs::SetInt("UnlockedLevels", 3);
  Prefs::SetFloat("volume", 0.25f);
  Prefs::SetString("pp_name", "Rossa ★");
  EXPECT_EQ(Prefs::GetInt("UnlockedLevels"), 3);
  EXPECT_FLOAT_EQ(Prefs::GetFloat("volume"), 0.25f);
  EXPECT_EQ(Prefs::GetString("pp_name"), "Rossa ★");
  EXPECT_EQ(Prefs::GetInt("pp_name", -1), -1);  // the wrong type reads as the fallback
  EXPECT_EQ(Prefs::GetString("missing", "dflt"), "dflt");
  EXPECT_TRUE(Prefs::Has("volume"));
  Prefs::Delete("volume");
  EXPECT_FALSE(Prefs::Has("volume"));
}

TEST_F(PrefsStore, AnotherProcessReadsWhatWasFlushed) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Prefs::SetInt("UnlockedLevels", 7);
    // The quote and the line break must be escaped in the file and come back unchanged.
    Prefs::SetString("pp_device", "abc\"quote\nline");
    Prefs::SetFloat("f", -1.5f);
    // The exit status carries Flush's result to the parent, and _exit keeps the child from running
    // the fixture's teardown on the shared data directory.
    _exit(Prefs::Flush() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The child's changes were made in its own copy of memory, so the parent sees them only by
  // reading the file again.
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("UnlockedLevels"), 7);
  EXPECT_EQ(Prefs::GetString("pp_device"), "abc\"quote\nline");
  EXPECT_FLOAT_EQ(Prefs::GetFloat("f"), -1.5f);
  EXPECT_FALSE(std::filesystem::exists(dataDir / "prefs.json.tmp"));
}

TEST_F(PrefsStore, AFlushReplacesTheFileAndNeverRewritesItInPlace) {
  // A second name for the stored file's contents: a flush that wrote into the file itself would
  // change them there too, and a write failing half way would leave a damaged store behind.
  Prefs::SetInt("UnlockedLevels", 3);
  ASSERT_TRUE(Prefs::Flush());
  const auto file = dataDir / "prefs.json", before = dataDir / "before.json";
  std::filesystem::create_hard_link(file, before);
  auto text = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string old = text(before);
  Prefs::SetInt("UnlockedLevels", 9);
  ASSERT_TRUE(Prefs::Flush());
  EXPECT_EQ(text(before), old);
  EXPECT_NE(text(file), old);
  // Once the new file has taken the name, "before.json" alone holds the old contents. Writing in
  // place would leave both names on one file, with a count of 2.
  EXPECT_NE(std::filesystem::hard_link_count(file), 2u);
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("UnlockedLevels"), 9);
}

TEST_F(PrefsStore, UnflushedValuesAreNotStored) {
  Prefs::SetInt("a", 1);
  Prefs::Reload();
  EXPECT_FALSE(Prefs::Has("a"));
}

TEST_F(PrefsStore, DamagedFileIsKeptAsideAndReadsEmpty) {
  // Three kinds of damage: JSON cut off half way, valid JSON that is not an object, and an int
  // entry whose value is text.
  const char* damages[] = {"{\"version\":1,\"values\":{\"a\":{\"type\":\"int\",\"val", "[1,2,3]",
                           "{\"version\":1,\"values\":{\"a\":{\"type\":\"int\",\"value\":\"x\"}}}"};
  for (const char* damage : damages) {
    SCOPED_TRACE(damage);
    // Also clears the copy set aside in the previous round, so the count of one below belongs to
    // this damage.
    for (auto& e : std::filesystem::directory_iterator(dataDir)) std::filesystem::remove(e.path());
    std::ofstream(dataDir / "prefs.json") << damage;
    Prefs::Reload();
    // The capture starts after Reload and still has to see the warning, so the file is read on the
    // first access, here by Has.
    LogCapture log;
    EXPECT_FALSE(Prefs::Has("a"));
    EXPECT_TRUE(log.ContainsWarning("damaged"));
    int kept = 0;
    for (auto& e : std::filesystem::directory_iterator(dataDir))
      if (e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0) ++kept;
    EXPECT_EQ(kept, 1);
    // The store keeps working: new values save and load.
    Prefs::SetInt("b", 2);
    ASSERT_TRUE(Prefs::Flush());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("b"), 2);
  }
}

}  // namespace
}  // namespace km
