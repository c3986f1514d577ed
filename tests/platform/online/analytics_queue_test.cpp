// The upload queue's bookkeeping, against the real record store behind an HTTP front whose answers
// a test can script: a refused batch is skipped rather than blocking the queue, a confirmed batch
// moves the saved offset, a saved offset past the end of a shortened log starts over, the retry
// pause stays under its cap, and an id from the log that is not a valid key is replaced.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/core/Log.h"
#include "platform/online/AnalyticsLog.h"
#include "platform/online/AnalyticsUpload.h"
#include "platform/online/Database.h"
#include "platform/online/DbService.h"
#include "platform/online/RecordStore.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using json = nlohmann::json;
using km::online::AnalyticsUploader;

// The uploader under test talks over real HTTP to front, whose handler either plays a scripted
// status or hands the request to db, which works on store. Handlers run on the server's threads
// while the test body runs on its own, so answers and patches are only touched under mutex.
class UploadQueue : public km::test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    store = std::make_unique<km::online::SqliteRecordStore>((dataDir / "records.db").string(), 2);
    db = std::make_unique<km::online::DbService>(*store);
    // Every PATCH is counted, scripted or not, so Patches() shows attempts rather than successes.
    // One scripted status is used up per request; once the list is empty, requests go through to
    // the store as a 0 would.
    front.Patch(R"(/.*\.json)", [this](const httplib::Request& req, httplib::Response& res) {
      int scripted = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++patches;
        if (!answers.empty()) {
          scripted = answers.front();
          answers.erase(answers.begin());
        }
      }
      if (scripted != 0) {
        res.status = scripted;
        res.set_content(json{{"error", "scripted"}}.dump(), "application/json");
        return;
      }
      auto out = db->HandlePatch(req.target, req.body, req.get_header_value("X-Device-Secret"));
      res.status = out.status;
      res.set_content(out.value.dump(), "application/json");
    });
    // The port is bound before the thread starts, so Client() can build its URL from it as soon as
    // SetUp returns.
    port = front.bind_to_any_port("127.0.0.1");
    serving = std::thread([this] { front.listen_after_bind(); });
    km::Analytics::SetCollectionEnabled(true);
  }
  void TearDown() override {
    // Stopping makes listen_after_bind return, without which the join would wait forever. The
    // thread must be gone before the members are destroyed: its handler uses db and store, and
    // destroying a joinable std::thread ends the process.
    front.stop();
    if (serving.joinable()) serving.join();
    HeadlessWorld::TearDown();
  }

  // The next PATCHes get these statuses instead of reaching the store; 0 lets one through.
  void Script(std::vector<int> statuses) {
    // Replaces whatever is left of an earlier script rather than adding to it.
    std::lock_guard<std::mutex> lock(mutex);
    answers = std::move(statuses);
  }
  int Patches() {
    std::lock_guard<std::mutex> lock(mutex);
    return patches;
  }

  using Tuning = AnalyticsUploader::Tuning;
  // Pauses short enough to sit through in a test. The default batch size takes all of a test's
  // events in one batch; tests about single batches pass 2.
  Tuning FastRetries(size_t batchSize = 100) const {
    Tuning t;
    t.batchSize = batchSize;
    t.firstRetrySeconds = 0.02;
    t.maxRetrySeconds = 0.08;
    return t;
  }

  std::unique_ptr<km::online::DbBackend> Client() {
    km::online::DatabaseSettings s;
    s.url = "http://127.0.0.1:" + std::to_string(port);
    s.totalTimeoutMs = 2000;
    std::string error;
    return km::online::MakeRestBackend(s, "queue-secret", error);
  }

  // Reads the store directly, so looking does not add to Patches(). A device with no record yet
  // gives an empty object, whose size of 0 lets PumpUntil poll before anything has arrived.
  json Stored(const std::string& device) {
    for (auto& record : store->ReadNode("events", 1000))
      if (record.key == device) return record.value;
    return json::object();
  }

  static void LogFinishes(int count) {
    for (int i = 0; i < count; ++i) km::Analytics::LogEvent("race_finish", "position", i);
  }

  // Parsing without exceptions turns a missing or half-written file into a discarded value, which
  // counts as offset 0, so this can be polled while the uploader is writing.
  static uint64_t SavedOffset() {
    std::ifstream in(AnalyticsUploader::SentFilePath());
    json state = json::parse(in, nullptr, false);
    return state.is_object() && state.contains("offset") ? state["offset"].get<uint64_t>() : 0;
  }

  static uint64_t LogSize() { return std::filesystem::file_size(km::Analytics::FilePath()); }

  std::unique_ptr<km::online::SqliteRecordStore> store;
  std::unique_ptr<km::online::DbService> db;
  httplib::Server front;
  std::thread serving;
  int port = 0;
  std::mutex mutex;
  std::vector<int> answers;
  int patches = 0;
};

TEST_F(UploadQueue, ABatchRefusedAsMalformedIsSkippedAndTheRestStillGoes) {
  LogFinishes(5);
  // Five events go as 2, 2 and 1. The 400 takes the first two, leaving 2 + 1 = 3 to be stored.
  Script({400});
  km::LogCapture log;
  AnalyticsUploader uploader(Client(), {"events", "dev400"}, FastRetries(2));
  // Batches of two: the first is refused for good, the other three events arrive.
  ASSERT_TRUE(km::test::PumpUntil([&] { return Stored("dev400").size() == 3; })) << Stored("dev400").dump();
  EXPECT_TRUE(log.Contains("refused a batch as malformed"));
  // The saved offset must pass the refused batch too, or the next run would send it again.
  EXPECT_TRUE(km::test::PumpUntil([&] { return SavedOffset() == LogSize(); }));
}

TEST_F(UploadQueue, ADeviceRecordTheServerHoldsFullIsNotAskedAgain) {
  LogFinishes(5);
  // The zeros after the 413 would let later batches through, so a queue that carried on would show
  // up in both counts below.
  Script({0, 413, 0, 0});
  km::LogCapture log;
  AnalyticsUploader uploader(Client(), {"events", "dev413"}, FastRetries(2));
  // The first batch lands, the second is refused for good: the rest stay in the local log.
  ASSERT_TRUE(km::test::PumpUntil([&] { return log.Contains("keeps no more of this device's events"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several retry pauses
  EXPECT_EQ(Patches(), 2);
  EXPECT_EQ(Stored("dev413").size(), 2u);
  EXPECT_EQ(km::Analytics::ReadEvents().size(), 5u);
}

TEST_F(UploadQueue, AConfirmedBatchIsNotSentAgainByTheNextRun) {
  LogFinishes(3);
  {
    // The block destroys the first uploader before the second starts, as between two runs of the
    // game.
    AnalyticsUploader first(Client(), {"events", "devA"}, FastRetries());
    ASSERT_TRUE(km::test::PumpUntil([&] { return first.Uploaded() == 3; }));
  }
  EXPECT_EQ(SavedOffset(), LogSize()) << "the offset is saved once the server has confirmed";
  int before = Patches();
  LogFinishes(1);
  AnalyticsUploader second(Client(), {"events", "devA"}, FastRetries());
  ASSERT_TRUE(km::test::PumpUntil([&] { return second.Uploaded() == 1; }));
  // Time for a wrongly repeated batch to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Patches() - before, 1) << "only the new event goes";
  EXPECT_EQ(second.Uploaded(), 1u);
}

TEST_F(UploadQueue, AnOffsetPastTheEndOfAShortenedLogStartsOver) {
  LogFinishes(4);
  // Written before the uploader is made, so that it starts from an offset 5000 bytes beyond the
  // log.
  std::ofstream(AnalyticsUploader::SentFilePath()) << json{{"offset", LogSize() + 5000}}.dump() << "\n";
  AnalyticsUploader uploader(Client(), {"events", "devShort"}, FastRetries());
  ASSERT_TRUE(km::test::PumpUntil([&] { return Stored("devShort").size() == 4; })) << Stored("devShort").dump();
}

TEST_F(UploadQueue, TheRetryPauseGrowsToItsCapAndNoFurther) {
  LogFinishes(1);
  // Eight failures give pauses of 0.02, 0.04 and then six of 0.08 s; the ninth request gets
  // through.
  Script(std::vector<int>(8, 503));
  km::LogCapture log;
  AnalyticsUploader uploader(Client(), {"events", "devRetry"}, FastRetries());
  ASSERT_TRUE(km::test::PumpUntil([&] { return uploader.Uploaded() == 1; }));
  std::vector<double> pauses;
  // The pauses are read from the log's wording, so changing that message breaks this test.
  std::regex pause(R"(trying again in ([0-9.]+) s)");
  for (const auto& line : log.Lines()) {
    std::smatch m;
    if (std::regex_search(line.text, m, pause)) pauses.push_back(std::stod(m[1]));
  }
  ASSERT_EQ(pauses.size(), 8u);
  EXPECT_NEAR(pauses.front(), 0.02, 1e-9);
  EXPECT_NEAR(pauses[1], 0.04, 1e-9) << "each failure in a row waits longer";
  for (double p : pauses) EXPECT_LE(p, 0.08 + 1e-9);
  EXPECT_NEAR(pauses.back(), 0.08, 1e-9);
}

TEST_F(UploadQueue, AnIdThatIsNotAValidKeyIsReplacedByItsPlaceInTheLog) {
  // Written straight into the log to choose the ids. Used as a key, the first would climb out of
  // events into users.
  std::ofstream(km::Analytics::FilePath(), std::ios::app)
      << json{{"event", "race_finish"}, {"id", "../users/victim"}, {"t", 1}}.dump() << "\n"
      << json{{"event", "race_start"}, {"id", "ok-id"}, {"t", 2}}.dump() << "\n";
  AnalyticsUploader uploader(Client(), {"events", "devKeys"}, FastRetries());
  ASSERT_TRUE(km::test::PumpUntil([&] { return uploader.Uploaded() == 2; }));
  json events = Stored("devKeys");
  ASSERT_EQ(events.size(), 2u) << events.dump();
  EXPECT_TRUE(events.contains("ok-id"));
  bool replaced = false;
  for (auto& [id, event] : events.items())
    if (event["event"] == "race_finish") replaced = id.rfind("at", 0) == 0;
  EXPECT_TRUE(replaced) << events.dump();
  // Nothing may have been written outside the device's own record.
  EXPECT_TRUE(store->ReadNode("users", 1000).empty());
}

}  // namespace
