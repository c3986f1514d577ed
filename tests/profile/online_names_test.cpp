// Online names and analytics with no online database configured: an empty pool that is final,
// events dropped before initialisation and stored durably after it.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/online/AnalyticsLog.h"
#include "profile/OnlineNames.h"
#include "tests/support/HeadlessWorld.h"

namespace {

class Online : public km::test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    OnlineNames::ResetForTests();
  }
  void TearDown() override {
    OnlineNames::ResetForTests();
    HeadlessWorld::TearDown();
  }
};

TEST_F(Online, EventsBeforeInitialisationAreLost) {
  OnlineNames::LogEvent("race_finish", "position", 2);
  EXPECT_TRUE(km::Analytics::ReadEvents().empty());
  EXPECT_FALSE(OnlineNames::Ready());
}

TEST_F(Online, OfflineSyncGivesAFinalEmptyPoolAndStoresEvents) {
  km::LogCapture log;
  OnlineNames::SyncAndFetch();
  EXPECT_TRUE(OnlineNames::Ready());
  EXPECT_TRUE(OnlineNames::Pool().empty());
  OnlineNames::PushProfile();  // no database: nothing to upload, nothing fails
  OnlineNames::LogEvent("race_finish", "position", 3);
  OnlineNames::LogEvent("race_start", "bike", 7);
  OnlineNames::SyncAndFetch();  // initialisation runs once per run

  auto events = km::Analytics::ReadEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "app_open");
  EXPECT_EQ(events[0].parameter, "");
  EXPECT_EQ(events[1].name, "race_finish");
  EXPECT_EQ(events[1].parameter, "position");
  EXPECT_EQ(events[1].value, 3);
  EXPECT_EQ(events[2].value, 7);
  EXPECT_TRUE(log.Contains("[Analytics] race_finish position=3"));
  EXPECT_EQ(log.Count("no online database configured"), 1);
}

TEST_F(Online, TheDatabaseAddressIsNeverLogged) {
  ::setenv("KOTAMOTO_DB_URL", "https://rider:s3cret@db.example/?auth=t0ken", 1);
  km::LogCapture log;
  OnlineNames::SyncAndFetch();
  ::unsetenv("KOTAMOTO_DB_URL");
  EXPECT_TRUE(OnlineNames::Ready());
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.text.find("s3cret"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("t0ken"), std::string::npos) << line.text;
  }
}

TEST_F(Online, TopPlayersCallbackRunsOnceWithAnEmptyList) {
  int calls = 0;
  size_t size = 99;
  OnlineNames::FetchTopPlayers(0, [&](std::vector<OnlineNames::PlayerRank> ranks) {
    ++calls;
    size = ranks.size();
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(size, 0u);
}

TEST_F(Online, UnusableDataDirectoryDisablesAnalyticsWithAWarning) {
  // A data directory that cannot exist: its parent is a plain file (this holds even for root).
  std::ofstream(dataDir / "plain-file") << "x";
  km::Paths::SetDataDir(dataDir / "plain-file" / "data");
  km::LogCapture log;
  OnlineNames::SyncAndFetch();
  EXPECT_TRUE(OnlineNames::Ready());
  EXPECT_TRUE(log.ContainsWarning("[OnlineNames] Dependensi layanan online tidak tersedia: "));
  OnlineNames::LogEvent("race_finish", "position", 1);
  EXPECT_TRUE(km::Analytics::ReadEvents().empty());
  km::Paths::SetDataDir(dataDir);
}

TEST_F(Online, DamagedAnalyticsLinesAreSkipped) {
  OnlineNames::SyncAndFetch();
  OnlineNames::LogEvent("race_finish", "position", 1);
  {
    std::ofstream out(km::Analytics::FilePath(), std::ios::app);
    out << "{\"event\": 3}\nnot json\n";
  }
  OnlineNames::LogEvent("race_finish", "position", 4);
  km::LogCapture log;
  auto events = km::Analytics::ReadEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].value, 4);
  EXPECT_EQ(log.Count("is damaged; skipped"), 2);
}

}  // namespace
