// The local analytics log when its disk or its file lets it down: no half lines, no hang.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/online/AnalyticsLog.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

using AnalyticsFile = test::HeadlessWorld;

TEST_F(AnalyticsFile, AFullDiskLeavesNoHalfLineAndTheNextEventStandsOnItsOwn) {
  Analytics::SetCollectionEnabled(true);
  Analytics::LogEvent("app_open");
  const auto size = std::filesystem::file_size(Analytics::FilePath());
  // In a child whose files may grow by only 10 more bytes, as on a disk that is nearly full.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{static_cast<rlim_t>(size + 10), static_cast<rlim_t>(size + 10)};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      Analytics::LogEvent("race_start", "bike", 3);
    } catch (const std::exception&) {
      _exit(0);  // refused, as a full disk must be
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a write the disk could not take was reported as done";
  EXPECT_EQ(std::filesystem::file_size(Analytics::FilePath()), size) << "half a line was left behind";

  // A line cut short by a crash in an older version: the next event still starts its own line.
  std::ofstream(Analytics::FilePath(), std::ios::app) << "{\"event\":\"race_fin";
  Analytics::LogEvent("race_finish", "position", 2);
  LogCapture log;
  auto events = Analytics::ReadEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "app_open");
  EXPECT_EQ(events[1].name, "race_finish");
  EXPECT_EQ(events[1].value, 2);
  EXPECT_EQ(log.Count("damaged"), 1);  // only the cut line
}

TEST_F(AnalyticsFile, APipeInTheLogsPlaceDoesNotHangTheGame) {
  Analytics::SetCollectionEnabled(true);
  ASSERT_EQ(::mkfifo(Analytics::FilePath().c_str(), 0600), 0);
  EXPECT_THROW(Analytics::LogEvent("app_open"), std::exception);
}

}  // namespace
}  // namespace km
