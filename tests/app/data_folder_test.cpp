// The data folder as two games, or a hostile folder, leave it: whole processes on a real folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/core/Log.h"
#include "tests/support/GameProcess.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> GameArgs(const char* scene, const std::filesystem::path& dir, const char* frames) {
  return {"--headless", "--scene", scene, "--frames", frames, "--data-dir", dir.string()};
}

// One game per folder: the second says so and stops before it reads or writes anything there,
// and the folder is free again once the first has ended.
TEST(DataFolder, ASecondGameOnTheSameFolderSaysSoAndStops) {
  const auto dir = test::FreshDataDir("data-folder-two");
  test::GameProcess first(GameArgs("Garage", dir, "100000000"));
  ASSERT_TRUE(first.WaitFor("running \"Garage\"", 120)) << first.Output();
  const std::string prefs = ReadAll(dir / "prefs.json");

  test::GameProcess second(GameArgs("Garage", dir, "5"));
  EXPECT_EQ(second.Wait(120), 3) << second.Output();
  EXPECT_NE(second.Output().find(std::to_string(first.Pid()) + " is already using the data folder"), std::string::npos)
      << second.Output();
  EXPECT_EQ(ReadAll(dir / "prefs.json"), prefs) << "the second game wrote the first one's preferences";

  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(120), 128 + SIGTERM) << first.Output();
  test::GameProcess third(GameArgs("Garage", dir, "5"));
  EXPECT_EQ(third.Wait(120), 0) << third.Output();
  std::filesystem::remove_all(dir);
}

// Pipes where the game's files belong would block a plain open for good: each is refused with a
// line that names it, left as it is, and the game runs. The profile's database and the analytics
// log are tried in runs of their own, as the log is only written once the database is up.
TEST(DataFolder, PipesInPlaceOfItsFilesAreRefusedAndTheGameRuns) {
  const std::vector<std::vector<const char*>> runs = {
      {"prefs.json", "deployment.json", "online.db", "kotamoto.lock"}, {"analytics.jsonl"}};
  for (const auto& files : runs) {
    const auto dir = test::FreshDataDir("data-folder-pipes");
    for (const char* name : files) ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0) << name;
    // A race opened first starts the online names too (the profile's database, the analytics log).
    test::GameProcess game(GameArgs("GamePlay1", dir, "30"));
    const int status = game.Wait(120);
    ASSERT_NE(status, -1) << "the game hung on a pipe:\n" << game.Output();
    EXPECT_EQ(status, 0) << game.Output();
    for (const char* name : files) {
      SCOPED_TRACE(name);
      const std::string path = (dir / name).string();
      EXPECT_NE(game.Output().find(path), std::string::npos) << "no line names it:\n" << game.Output();
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "not left as it was";
    }
    std::filesystem::remove_all(dir);
  }
}

// Without a home folder the data goes to the shared temporary folder, and the game says that
// what it keeps there may not last. Needs an account with no home: a user id without an entry,
// which only root can take on.
TEST(DataFolder, ATemporaryDataFolderIsNamedAsOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run the game as a user id without an account";
  const uid_t nobody = 54321;
  const auto dir = std::filesystem::temp_directory_path() / ("kotamoto-" + std::to_string(nobody));
  std::filesystem::remove_all(dir);
  const std::string cmd = Str("cd / && setpriv --reuid ", nobody, " --regid ", nobody, " --clear-groups env -u HOME -u ",
                              "XDG_DATA_HOME ", KM_KOTAMOTO_BIN, " --headless --scene Sandbox --frames 2 2>&1");
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(WEXITSTATUS(::pclose(p)), 0) << out;
  EXPECT_NE(out.find("lives in " + dir.string() + ", a temporary folder"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace km
