// Analytics reaching the server: batches from the durable log, retries while the server is
// away, the capped offline queue, and a game killed in the middle of an upload that loses
// nothing and counts nothing twice.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/online/AnalyticsLog.h"
#include "platform/online/AnalyticsUpload.h"
#include "platform/online/Database.h"
#include "profile/GameSettings.h"
#include "profile/OnlineNames.h"
#include "profile/PlayerProfile.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using json = nlohmann::json;

// Each test decides when the server begins to run: SetUp picks a free port and builds the
// ServerProcess but does not start it. Url() is therefore right from the outset, and an uploader
// can be pointed at a server that is not answering yet.
class Upload : public km::test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    port = km::test::FreeLoopbackPort();
    server = std::make_unique<km::test::ServerProcess>(dataDir / "server", "", port);
  }
  void TearDown() override {
    // The server keeps its files under dataDir, so it goes before the base class takes its world
    // down.
    server.reset();
    HeadlessWorld::TearDown();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }

  // As the operator: nobody else reads the events.
  std::unique_ptr<km::online::DbBackend> Client() {
    km::online::DatabaseSettings s;
    s.url = Url();
    s.authToken = km::test::kOperatorToken;
    s.totalTimeoutMs = 2000;
    std::string error;
    return km::online::MakeRestBackend(s, "device-secret", error);
  }

  // The events the server holds for a device, by id.
  json ServerEvents(const std::string& device) {
    return Client()->Get({OnlineNames::EVENTS_NODE, device}, {}).snapshot.Value();
  }

  // Positions count up from firstPosition, so every event can be told apart on the server: 250
  // events from 0 carry 0 to 249. Collection is switched on first because these tests do not go
  // through the player's consent.
  void LogRaceFinishes(int count, int firstPosition = 0) {
    km::Analytics::SetCollectionEnabled(true);
    for (int i = 0; i < count; ++i) km::Analytics::LogEvent("race_finish", "position", firstPosition + i);
  }

  int port = 0;
  std::unique_ptr<km::test::ServerProcess> server;
};

TEST_F(Upload, TheGameSendsItsEventsToTheServer) {
  ASSERT_TRUE(server->Start()) << server->Log();
  // The address has to be in place before SyncAndFetch. The stream is a temporary, so the file is
  // flushed and closed by the end of this statement.
  std::ofstream(dataDir / "deployment.json") << json{{"database", {{"url", Url()}, {"timeoutMs", 5000}}}}.dump();
  GameSettings::SetAnalytics(AnalyticsConsent::Yes);  // a player who said yes in an earlier run
  OnlineNames::SyncAndFetch();
  OnlineNames::LogEvent("race_start", "bike", 4);
  OnlineNames::LogEvent("race_finish", "position", 2);
  std::string device = OnlineNames::EventsRecordKey();
  EXPECT_EQ(device.rfind(PlayerProfile::DeviceId() + "-", 0), 0u);
  // Three events, though the test logs two: the game adds an app_open of its own.
  ASSERT_TRUE(km::test::PumpUntil([&] { return ServerEvents(device).size() == 3; }));
  std::multiset<std::string> names;
  json events = ServerEvents(device);
  for (auto& [id, event] : events.items()) {
    names.insert(event["event"].get<std::string>());
    if (event["event"] == "race_start") {
      EXPECT_EQ(event["params"], json({{"bike", 4}}));
    }
  }
  // A multiset keeps repeats, so an event stored twice under different ids would show here, while
  // the order of arrival does not matter.
  EXPECT_EQ(names, (std::multiset<std::string>{"app_open", "race_finish", "race_start"}));
}

TEST_F(Upload, EventsWaitForAnAbsentServerAndArriveInBatches) {
  LogRaceFinishes(250);
  km::LogCapture log;
  km::online::AnalyticsUploader::Tuning tuning;
  tuning.firstRetrySeconds = 0.05;
  tuning.maxRetrySeconds = 0.2;
  // The server has not been started, so the first attempts must fail. The backlog is taken up
  // without a call to Notify.
  km::online::AnalyticsUploader uploader(Client(), {"events", "dev42"}, tuning);
  ASSERT_TRUE(km::test::PumpUntil([&] { return log.Contains("[Analytics] upload failed"); }));
  // A failed attempt must not count as uploaded; the waits below rely on this number meaning
  // events that arrived.
  EXPECT_EQ(uploader.Uploaded(), 0u);

  ASSERT_TRUE(server->Start()) << server->Log();
  ASSERT_TRUE(km::test::PumpUntil([&] { return uploader.Uploaded() == 250; }));
  json events = ServerEvents("dev42");
  ASSERT_EQ(events.size(), 250u);
  // 250 ids on the server could still hide one event sent twice and another lost. 250 different
  // positions with 249 as the highest rule that out.
  std::set<int64_t> positions;
  for (auto& [id, event] : events.items()) positions.insert(event["params"]["position"].get<int64_t>());
  EXPECT_EQ(positions.size(), 250u);
  EXPECT_EQ(*positions.rbegin(), 249);

  LogRaceFinishes(1, 1000);  // a later event goes when told, not at the next retry
  uploader.Notify();
  ASSERT_TRUE(km::test::PumpUntil([&] { return uploader.Uploaded() == 251; }));
}

TEST_F(Upload, ALongTimeOfflineKeepsOnlyTheNewestEventsForUpload) {
  LogRaceFinishes(25);
  km::LogCapture log;
  km::online::AnalyticsUploader::Tuning tuning;
  // With 25 events logged and room for 10, the 15 oldest (positions 0 to 14) are dropped from the
  // upload and 15 to 24 remain.
  tuning.maxQueued = 10;
  tuning.firstRetrySeconds = 0.05;
  tuning.maxRetrySeconds = 0.1;
  km::online::AnalyticsUploader uploader(Client(), {"events", "dev7"}, tuning);
  ASSERT_TRUE(km::test::PumpUntil([&] { return log.Contains("offline queue full: the 15 oldest events"); }));
  // Started only after the drop has been reported; a server present earlier could have received
  // the oldest events before the cap was applied.
  ASSERT_TRUE(server->Start()) << server->Log();
  ASSERT_TRUE(km::test::PumpUntil([&] { return uploader.Uploaded() == 10; }));
  std::set<int64_t> positions;
  json events = ServerEvents("dev7");
  for (auto& [id, event] : events.items()) positions.insert(event["params"]["position"].get<int64_t>());
  EXPECT_EQ(positions, (std::set<int64_t>{15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
  EXPECT_EQ(km::Analytics::ReadEvents().size(), 25u) << "the local log keeps every event";
}

TEST_F(Upload, AGameKilledDuringAnUploadLosesNothingAndCountsNothingTwice) {
  // The database the real server keeps, behind an HTTP front that kills the game the moment
  // its first batch of events has been stored, before the game hears back.
  km::online::SqliteRecordStore store((dataDir / "records.db").string(), 4);
  km::online::DbService db(store);
  // Both values are atomic because the HTTP server runs its handlers on threads of its own while
  // the test thread sets the pid and reads the flag.
  std::atomic<pid_t> game{0};
  std::atomic<bool> killed{false};
  httplib::Server front;
  front.Get(R"(/.*\.json)", [&](const httplib::Request& req, httplib::Response& res) {
    auto out = db.HandleGet(req.target);
    res.status = out.status;
    res.set_content(out.value.dump(), "application/json");
  });
  front.Patch(R"(/.*\.json)", [&](const httplib::Request& req, httplib::Response& res) {
    auto out = db.HandlePatch(req.target, req.body, req.get_header_value("X-Device-Secret"));
    // The batch is already in the store when this is checked. The exchange stands last, so writes
    // to other nodes and refused writes do not use up the one kill, and the second run's batches
    // pass untouched.
    if (req.target.rfind("/events/", 0) == 0 && out.status == 200 && !killed.exchange(true)) {
      ::kill(game.load(), SIGKILL);
      // Holds the reply back while the signal takes effect, so that the game dies without having
      // heard that its batch was stored.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    res.status = out.status;
    res.set_content(out.value.dump(), "application/json");
  });
  int frontPort = front.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { front.listen_after_bind(); });
  // A failed ASSERT returns from the test early, and destroying a thread that is still joinable
  // ends the whole process. Declared after the server and the thread, this guard is destroyed
  // before them and so stops and joins first.
  struct StopFront {
    httplib::Server& server;
    std::thread& thread;
    ~StopFront() {
      server.stop();
      if (thread.joinable()) thread.join();
    }
  } stopFront{front, serving};

  // A backlog of 300 events in the game's data directory, waiting from earlier runs.
  auto gameDir = dataDir / "game";
  std::filesystem::create_directories(gameDir);
  std::ofstream(gameDir / "deployment.json")
      << json{{"database", {{"url", "http://127.0.0.1:" + std::to_string(frontPort)}}}}.dump();
  // From here until the directory is set back, this process writes as if it were the game: the
  // backlog and the consent both land in gameDir, where the spawned game finds them.
  km::Paths::SetDataDir(gameDir);
  LogRaceFinishes(300);
  km::Analytics::ResetForTests();
  km::Prefs::Reload();
  GameSettings::SetAnalytics(AnalyticsConsent::Yes);  // the player said yes back then
  km::Paths::SetDataDir(dataDir);
  km::Prefs::Reload();

  // Adds up the children of all records under events, straight from the store, so the total does
  // not depend on which record key a run writes to.
  auto count = [&] {
    size_t n = 0;
    for (auto& record : store.ReadNode("events", 1000)) n += record.value.size();
    return n;
  };
  // The frame count is far more than the test needs, so that a run ends by the signal and not by
  // itself.
  std::vector<std::string> argv = {KM_KOTAMOTO_BIN, "--headless", "--scene", "GamePlay1", "--frames", "100000",
                                   "--data-dir", gameDir.string()};
  std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  game = km::test::Spawn(argv, "", (gameDir / "run1.log").string(), env);
  // A death by signal is reported as 128 plus the signal number, here 128 + 9 = 137; a normal exit
  // would mean the kill never struck.
  int status = km::test::WaitExit(game);
  EXPECT_EQ(status, 128 + SIGKILL);
  ASSERT_TRUE(killed.load()) << km::test::ReadAll(gameDir / "run1.log");
  size_t afterKill = count();
  EXPECT_GT(afterKill, 0u);
  // The first run has 301 events to send, the backlog and its own app_open. Fewer than that on the
  // server proves the kill came in mid-upload, with something left for the next run.
  EXPECT_LT(afterKill, 301u);

  // The next run sends the unconfirmed batch again and the rest: 300 + one app_open per run.
  game = km::test::Spawn(argv, "", (gameDir / "run2.log").string(), env);
  // The wait ends at 302 or more, so that a double count also gets through to the exact comparison
  // below instead of timing out.
  bool all = km::test::PumpUntil([&] { return count() >= 302; }, 30);
  ::kill(game.load(), SIGKILL);
  // The game is gone before the final count, so no late write can change it.
  km::test::WaitExit(game);
  ASSERT_TRUE(all) << count() << "\n" << km::test::ReadAll(gameDir / "run2.log");
  EXPECT_EQ(count(), 302u);

  // The log must agree with the server: sending a batch again may not write its events to the log
  // a second time.
  km::Paths::SetDataDir(gameDir);
  auto logged = km::Analytics::ReadEvents();
  km::Paths::SetDataDir(dataDir);
  EXPECT_EQ(logged.size(), 302u);
}

}  // namespace
