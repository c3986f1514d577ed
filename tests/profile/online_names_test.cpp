// Online names and analytics with no online database configured: the embedded database keeps
// this device's records, events are dropped before initialisation and stored durably after it.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/online/AnalyticsLog.h"
#include "profile/OnlineNames.h"
#include "platform/core/Prefs.h"
#include "profile/PlayerProfile.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace {

class Online : public km::test::HeadlessWorld {};

TEST_F(Online, EventsBeforeInitialisationAreLost) {
  OnlineNames::LogEvent("race_finish", "position", 2);
  EXPECT_TRUE(km::Analytics::ReadEvents().empty());
  EXPECT_FALSE(OnlineNames::Ready());
}

bool PoolReady() {
  return km::test::PumpUntil([] { return OnlineNames::Ready() && OnlineNames::RequestsInFlight() == 0; });
}

TEST_F(Online, WithoutSettingsTheEmbeddedDatabaseServesAndEventsAreStored) {
  km::LogCapture log;
  OnlineNames::SyncAndFetch();
  EXPECT_FALSE(OnlineNames::Ready()) << "the pool comes back on a later frame, never inside the call";
  ASSERT_TRUE(PoolReady());
  EXPECT_TRUE(OnlineNames::Pool().empty()) << "the player's own record is not in the pool";
  EXPECT_TRUE(std::filesystem::exists(dataDir / "online.db"));
  OnlineNames::PushProfile();
  OnlineNames::LogEvent("race_finish", "position", 3);
  OnlineNames::LogEvent("race_start", "bike", 7);
  OnlineNames::SyncAndFetch();  // initialisation runs once per run
  ASSERT_TRUE(PoolReady());

  auto events = km::Analytics::ReadEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "app_open");
  EXPECT_EQ(events[0].parameter, "");
  EXPECT_EQ(events[1].name, "race_finish");
  EXPECT_EQ(events[1].parameter, "position");
  EXPECT_EQ(events[1].value, 3);
  EXPECT_EQ(events[2].value, 7);
  EXPECT_NE(events[1].id, events[2].id);
  EXPECT_TRUE(log.Contains("[Analytics] race_finish position=3"));
  EXPECT_EQ(log.Count("no online database configured"), 1);
  EXPECT_EQ(log.Count("[OnlineNames] pool nama siap: 0"), 2);
}

TEST_F(Online, TheEmbeddedDatabaseRemembersThisDevicesEarlierNames) {
  PlayerProfile::SaveName("Ayu");
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(PoolReady());
  EXPECT_TRUE(OnlineNames::Pool().empty());

  PlayerProfile::SaveName("Budi");  // a new name is a new record; the old one stays
  OnlineNames::ResetForTests();     // the next run of the game
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(PoolReady());
  EXPECT_EQ(OnlineNames::Pool(), std::vector<std::string>{"Ayu"});
}

// Damaged twice: the second copy set aside does not replace the first.
TEST_F(Online, ADamagedEmbeddedDatabaseIsKeptAsideAndANewOneServes) {
  const std::string damage[] = {"this is no database, just some bytes that are long enough to look at",
                                "nor is this one, a second damaged file that must be kept beside the first"};
  const std::filesystem::path aside[] = {dataDir / "online.db.damaged", dataDir / "online.db.damaged-2"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    OnlineNames::ResetForTests();
    std::filesystem::remove(dataDir / "analytics.jsonl");
    std::ofstream(dataDir / "online.db", std::ios::trunc) << damage[i];
    km::LogCapture log;
    OnlineNames::SyncAndFetch();
    ASSERT_TRUE(PoolReady());
    EXPECT_TRUE(log.ContainsWarning("is not a database"));
    EXPECT_TRUE(log.ContainsWarning("kept as " + aside[i].string()));
    OnlineNames::LogEvent("race_finish", "position", 1);
    EXPECT_EQ(km::Analytics::ReadEvents().size(), 2u) << "the service still works";
  }
  for (int i = 0; i < 2; ++i) {
    std::ifstream in(aside[i]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damage[i]);
  }
}

TEST_F(Online, CredentialsAndTheDeviceSecretAreNeverLogged) {
  // An address nobody answers at, so every request fails and logs what it logs.
  int port = km::test::FreeLoopbackPort();
  std::ofstream(dataDir / "deployment.json")
      << R"({"database": {"url": "http://rider:s3cret@127.0.0.1:)" << port << R"(/", "auth": "t0ken"}})";
  km::LogCapture log;
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(PoolReady());
  EXPECT_TRUE(OnlineNames::Pool().empty());
  OnlineNames::PushProfile();
  km::test::PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; });
  std::string secret = km::Prefs::GetString("online_secret");
  ASSERT_GE(secret.size(), 32u);
  EXPECT_TRUE(log.ContainsWarning("[OnlineNames] upload profil gagal: "));
  for (const auto& line : log.Lines()) {
    for (const std::string& hidden : {std::string("s3cret"), std::string("t0ken"), secret})
      EXPECT_EQ(line.text.find(hidden), std::string::npos) << line.text;
  }
}

TEST_F(Online, ADamagedSettingsFileIsReportedAndTheEmbeddedDatabaseServes) {
  std::ofstream(dataDir / "deployment.json") << "{\"database\": ";
  km::LogCapture log;
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(PoolReady());
  EXPECT_TRUE(log.ContainsWarning("deployment.json is damaged"));
  EXPECT_TRUE(std::filesystem::exists(dataDir / "online.db"));
}

TEST_F(Online, TopPlayersCallbackRunsOnceWithTheMostRacesFirst) {
  int calls = 0;
  std::vector<OnlineNames::PlayerRank> ranks;
  PlayerProfile::SaveName("Sari");
  PlayerProfile::RecordRace();
  OnlineNames::PushProfile();
  OnlineNames::FetchTopPlayers(0, [&](std::vector<OnlineNames::PlayerRank> r) {
    ++calls;
    ranks = std::move(r);
  });
  ASSERT_TRUE(km::test::PumpUntil([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(ranks.size(), 1u);
  EXPECT_EQ(ranks[0].name, "Sari");
  EXPECT_EQ(ranks[0].races, 1);
  EXPECT_EQ(ranks[0].key, PlayerProfile::RtdbKey());
}

TEST_F(Online, UnusableDataDirectoryDisablesAnalyticsWithAWarning) {
  // A data directory that cannot exist: its parent is a plain file (this holds even for root).
  std::ofstream(dataDir / "plain-file") << "x";
  km::Paths::SetDataDir(dataDir / "plain-file" / "data");
  km::LogCapture log;
  OnlineNames::SyncAndFetch();
  EXPECT_TRUE(OnlineNames::Ready());
  EXPECT_TRUE(log.ContainsWarning("[OnlineNames] Dependensi layanan online tidak tersedia: "));
  EXPECT_TRUE(log.ContainsWarning("[Analytics] off for this run"));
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
