// The preference store: typed values, atomic flush, a second process reading them, damage.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <fstream>

#include "platform/core/Prefs.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

using PrefsStore = test::HeadlessWorld;

// Drives the Prefs store with prefs.json in the fixture's data directory as its stored form. Set
// changes values in memory, Flush writes them out, and Reload drops the memory so that the next
// access reads the file again. Some tests first put a damaged, unreadable or linked file in place.
// Others fork, so that a flush runs in another process or under limits that must not reach the
// test runner. Checks cover both the values and what is left in the directory.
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
    // After the fork the child changes only its own copy of the store, so the parent can learn
    // these values from the file alone.
    Prefs::SetInt("UnlockedLevels", 7);
    // The quote and the line break have to be escaped in JSON, so the round trip covers that too.
    Prefs::SetString("pp_device", "abc\"quote\nline");
    Prefs::SetFloat("f", -1.5f);
    // _exit leaves without running the test framework's exit work a second time; the exit code
    // carries the result of the flush to the parent.
    _exit(Prefs::Flush() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("UnlockedLevels"), 7);
  EXPECT_EQ(Prefs::GetString("pp_device"), "abc\"quote\nline");
  EXPECT_FLOAT_EQ(Prefs::GetFloat("f"), -1.5f);
  for (const auto& entry : std::filesystem::directory_iterator(dataDir))
    EXPECT_EQ(entry.path().filename().string().find("prefs.json.tmp"), std::string::npos) << "a temporary file left behind";
}

TEST_F(PrefsStore, AFlushReplacesTheFileAndNeverRewritesItInPlace) {
  // A second name for the stored file's contents: a flush that wrote into the file itself would
  // change them there too, and a write failing half way would leave a damaged store behind.
  Prefs::SetInt("UnlockedLevels", 3);
  ASSERT_TRUE(Prefs::Flush());
  const auto file = dataDir / "prefs.json", before = dataDir / "before.json";
  // Both names now lead to the same contents. Renaming a new file over prefs.json moves only that
  // name, and before.json keeps the old text.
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
  // A count of 2 would mean that the two names still share one file.
  EXPECT_NE(std::filesystem::hard_link_count(file), 2u);
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("UnlockedLevels"), 9);
}

TEST_F(PrefsStore, AWriteThatFailsHalfWayLeavesTheStoredFileAsItWas) {
  Prefs::SetInt("UnlockedLevels", 4);
  ASSERT_TRUE(Prefs::Flush());
  const auto file = dataDir / "prefs.json";
  const auto size = std::filesystem::file_size(file);
  // A child whose files may not grow past the stored file's size: the next flush fails half way,
  // as on a full disk.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Eight bytes of room let the write begin, but the 4096 characters below cannot fit. With
    // SIGXFSZ ignored the write returns an error; by default the signal would end the child before
    // it could report anything.
    rlimit limit{size + 8, size + 8};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Prefs::SetString("pp_name", std::string(4096, 'x'));
    _exit(Prefs::Flush() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the failed write is reported";
  ASSERT_TRUE(std::filesystem::exists(file)) << "the stored file is gone";
  EXPECT_EQ(std::filesystem::file_size(file), size);
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("UnlockedLevels"), 4);
  EXPECT_FALSE(Prefs::Has("pp_name"));
  for (const auto& entry : std::filesystem::directory_iterator(dataDir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(PrefsStore, UnflushedValuesAreNotStored) {
  Prefs::SetInt("a", 1);
  // Reload throws the value away without writing it first.
  Prefs::Reload();
  EXPECT_FALSE(Prefs::Has("a"));
}

TEST_F(PrefsStore, DamagedFileIsKeptAsideAndReadsEmpty) {
  // Three kinds of damage: JSON cut off in the middle, valid JSON that is not an object, and an
  // int entry holding a string.
  const char* damages[] = {"{\"version\":1,\"values\":{\"a\":{\"type\":\"int\",\"val", "[1,2,3]",
                           "{\"version\":1,\"values\":{\"a\":{\"type\":\"int\",\"value\":\"x\"}}}"};
  for (const char* damage : damages) {
    SCOPED_TRACE(damage);
    // Clears the previous round's files, so the single copy counted below belongs to this damage.
    for (auto& e : std::filesystem::directory_iterator(dataDir)) std::filesystem::remove(e.path());
    std::ofstream(dataDir / "prefs.json") << damage;
    Prefs::Reload();
    // Capturing after Reload is early enough, because the file is read, and the warning given, at
    // the first access below.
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


std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts the copies set aside; rfind from position 0 matches only at the start of the name.
int CountAside(const std::filesystem::path& dir) {
  int kept = 0;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0) ++kept;
  return kept;
}

TEST_F(PrefsStore, OneBadEntryDropsOnlyItselfAndBigIntegersClamp) {
  // 4294967298 is 2^32 + 2, so cutting it to 32 bits would give a plausible 2 where INT_MAX is
  // expected. The null holds no number, and 1e300 is beyond the range of a float; both entries are
  // dropped.
  std::ofstream(dataDir / "prefs.json") << R"({"version":1,"values":{
    "name":{"type":"string","value":"Rossa"},
    "volume":{"type":"float","value":null},
    "huge":{"type":"int","value":4294967298},
    "tiny":{"type":"int","value":-5000000000},
    "level":{"type":"int","value":7},
    "odd":{"type":"float","value":1e300}}})";
  Prefs::Reload();
  LogCapture log;
  EXPECT_EQ(Prefs::GetString("name"), "Rossa");
  EXPECT_EQ(Prefs::GetInt("level"), 7);
  EXPECT_EQ(Prefs::GetInt("huge"), INT_MAX);
  EXPECT_EQ(Prefs::GetInt("tiny"), INT_MIN);
  EXPECT_FALSE(Prefs::Has("volume"));
  EXPECT_FALSE(Prefs::Has("odd"));
  EXPECT_TRUE(log.ContainsWarning("volume"));
  EXPECT_EQ(CountAside(dataDir), 1);  // the file as it was, bad entries and all
  // Saves the cleaned set, to show that the clamped value and the good entries survive another
  // round.
  ASSERT_TRUE(Prefs::Flush());
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("huge"), INT_MAX);
  EXPECT_EQ(Prefs::GetString("name"), "Rossa");
}

TEST_F(PrefsStore, ValuesTheFileCannotHoldAreRefusedWhenSet) {
  Prefs::SetFloat("volume", 0.5f);
  LogCapture log;
  // JSON has no form for these three. Each is refused when set, so the earlier 0.5 stays and is
  // what the flush stores.
  for (float bad : {NAN, INFINITY, -INFINITY}) Prefs::SetFloat("volume", bad);
  EXPECT_TRUE(log.ContainsWarning("volume"));
  EXPECT_FLOAT_EQ(Prefs::GetFloat("volume"), 0.5f);
  ASSERT_TRUE(Prefs::Flush());
  Prefs::Reload();
  EXPECT_FLOAT_EQ(Prefs::GetFloat("volume"), 0.5f);
}

TEST_F(PrefsStore, DamagedCopiesNeverOverwriteEachOther) {
  // The rounds follow each other at once, so the names of the copies must differ even when made in
  // quick succession.
  for (int i = 0; i < 3; ++i) {
    std::ofstream(dataDir / "prefs.json") << "{ damaged " << i;
    Prefs::Reload();
    EXPECT_FALSE(Prefs::Has("a"));
  }
  EXPECT_EQ(CountAside(dataDir), 3);
}

TEST_F(PrefsStore, AnUnreadableFileIsKeptAndNeverSavedOver) {
  // A pipe in the file's place: the start must not hang on it, and the run saves nothing.
  ASSERT_EQ(::mkfifo((dataDir / "prefs.json").c_str(), 0600), 0);
  Prefs::Reload();
  LogCapture log;
  Prefs::SetInt("UnlockedLevels", 2);
  EXPECT_EQ(Prefs::GetInt("UnlockedLevels"), 2);  // the run goes on in memory
  // The store could not read what is there, so it must not replace it; the pipe is still in place
  // afterwards.
  EXPECT_FALSE(Prefs::Flush());
  EXPECT_TRUE(log.ContainsWarning("cannot read"));
  EXPECT_EQ(std::filesystem::status(dataDir / "prefs.json").type(), std::filesystem::file_type::fifo);

  // A file its player cannot read: as root the check runs in a child that gives up root.
  std::filesystem::remove(dataDir / "prefs.json");
  Prefs::Reload();
  Prefs::SetInt("UnlockedLevels", 12);
  ASSERT_TRUE(Prefs::Flush());
  const std::string stored = ReadAll(dataDir / "prefs.json");
  // Opens the folder to everyone, so that the child can still create files in it after giving up
  // root. The refused flush then comes from the store and not from the folder's permissions.
  std::filesystem::permissions(dataDir, std::filesystem::perms::all);
  std::filesystem::permissions(dataDir / "prefs.json", std::filesystem::perms::none);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root reads files whatever their permission bits, so it has to be given up first. The group
    // goes before the user, since without root the group can no longer be changed. Exit code 3
    // means this failed, and 4 that the value was read after all.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
    Prefs::Reload();
    if (Prefs::Has("UnlockedLevels")) _exit(4);
    Prefs::SetInt("UnlockedLevels", 1);
    // Turned round on purpose: a flush that succeeds has saved over the unreadable file, so it
    // counts as the failure.
    _exit(Prefs::Flush() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent needs its read permission back to compare the contents when it does not run as
  // root.
  std::filesystem::permissions(dataDir / "prefs.json", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ReadAll(dataDir / "prefs.json"), stored);
}

TEST_F(PrefsStore, TheTemporaryFileIsNeverOpenedThroughALink) {
  const auto target = dataDir / "someone-elses-file";
  std::ofstream(target) << "precious";
  // At the names this process's first flushes would take, too.
  std::filesystem::create_symlink(target, dataDir / "prefs.json.tmp");
  // Links wait at the plain name and at eight numbered ones. The flush must still succeed, and the
  // target must keep its text.
  for (int n = 1; n <= 8; ++n)
    std::filesystem::create_symlink(target, dataDir / ("prefs.json.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n)));
  Prefs::SetInt("UnlockedLevels", 4);
  ASSERT_TRUE(Prefs::Flush());
  EXPECT_EQ(ReadAll(target), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(dataDir / "prefs.json"));
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("UnlockedLevels"), 4);
  // The player's files and a data folder the game makes are the owner's alone.
  struct stat st {};
  ASSERT_EQ(::stat((dataDir / "prefs.json").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto fresh = dataDir / "new" / "kotamoto";
  Paths::SetDataDir(fresh);
  // Called for its effect on the disk: the folder and its parent do not exist before, and its mode
  // is checked next.
  Paths::DataDir();
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace km
