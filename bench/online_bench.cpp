// The online service: kotamoto-server's throughput on loopback over SQLite and PostgreSQL
// (small GETs of one record, PATCHes of a device's own record, 16 client threads through the
// game's REST client), one request's round trip through the asynchronous client, and what a
// name-pool refresh costs the main thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/online/Database.h"
#include "platform/online/MainThread.h"
#include "platform/online/RecordStore.h"
#include "profile/OnlineNames.h"
#include "profile/PlayerProfile.h"
#include "tests/platform/online/OnlineFixture.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Kept alive to the very end: the servers' teardown at exit removes it.
const fs::path& BenchDir() {
  static const fs::path* dir = [] {
    auto* d = new fs::path(fs::temp_directory_path() / ("kotamoto-online-bench-" + std::to_string(::getpid())));
    fs::remove_all(*d);
    fs::create_directories(*d);
    return d;
  }();
  return *dir;
}

// Sixteen clients, each as fast as it can, from one address: what is measured is the server's
// throughput, not its request limits.
const std::vector<std::string> kNoRequestLimits = {"--address-rate", "0", "--device-rate", "0"};

// One server per store for the whole run, stopped (and its folder removed) at exit.
struct Servers {
  std::unique_ptr<km::test::PostgresCluster> cluster;
  std::unique_ptr<km::test::ServerProcess> sqlite, postgres;
  std::string postgresProblem;
  ~Servers() {
    sqlite.reset();
    postgres.reset();
    cluster.reset();
    fs::remove_all(BenchDir());
  }
};

Servers& S() {
  static Servers servers;
  return servers;
}

km::test::ServerProcess* Server(const std::string& store) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  Servers& s = S();
  if (store == "sqlite") {
    if (!s.sqlite) {
      s.sqlite = std::make_unique<km::test::ServerProcess>(BenchDir() / "sqlite", "", 0, false);
      s.sqlite->extraArgs = kNoRequestLimits;
      if (!s.sqlite->Start()) s.sqlite.reset();
    }
    return s.sqlite.get();
  }
  if (!s.postgres && s.postgresProblem.empty()) {
    s.cluster = std::make_unique<km::test::PostgresCluster>(BenchDir() / "pg");
    if (!s.cluster->Start(s.postgresProblem)) return nullptr;
    s.postgres = std::make_unique<km::test::ServerProcess>(BenchDir() / "pgserver", s.cluster->Url(), 0, false);
    s.postgres->extraArgs = kNoRequestLimits;
    if (!s.postgres->Start()) s.postgres.reset(), s.postgresProblem = "the server did not start";
  }
  return s.postgres.get();
}

std::unique_ptr<km::online::DbBackend> Client(km::test::ServerProcess* server, const std::string& secret) {
  km::online::DatabaseSettings settings;
  settings.url = server->Url();
  std::string error;
  return km::online::MakeRestBackend(settings, secret, error);
}

const json kProfile = json::parse(R"({"name": "Rossa", "named": true, "deviceId": "dev123456", "unlocked": 4,
  "bikes": {"owned": {"1": true, "3": true}, "usage": {"3": 12}, "mostUsed": 3}, "races": 12,
  "ts": {".sv": "timestamp"}})");

void ServerGets(benchmark::State& state, const std::string& store) {
  km::test::ServerProcess* server = Server(store);
  if (!server) return state.SkipWithError(("no server: " + S().postgresProblem).c_str());
  std::string key = "get" + std::to_string(state.thread_index());
  auto client = Client(server, "bench-get-" + key);
  if (!client->Patch({"users", key}, kProfile).ok) return state.SkipWithError("seeding failed");
  int64_t failures = 0;
  for (auto _ : state) failures += client->Get({"users", key}, {}).ok ? 0 : 1;
  state.SetItemsProcessed(state.iterations());
  state.counters["failures"] = static_cast<double>(failures);
}

void ServerPatches(benchmark::State& state, const std::string& store) {
  km::test::ServerProcess* server = Server(store);
  if (!server) return state.SkipWithError(("no server: " + S().postgresProblem).c_str());
  std::string key = "patch" + std::to_string(state.thread_index());
  auto client = Client(server, "bench-patch-" + key);
  json update = kProfile;
  int64_t failures = 0, n = 0;
  for (auto _ : state) {
    update["races"] = ++n;
    failures += client->Patch({"users", key}, update).ok ? 0 : 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failures"] = static_cast<double>(failures);
}

// Requests per second, 16 client threads: items_per_second is the figure.
BENCHMARK_CAPTURE(ServerGets, sqlite, std::string("sqlite"))->Threads(16)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(ServerPatches, sqlite, std::string("sqlite"))->Threads(16)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(ServerGets, postgres, std::string("postgres"))->Threads(16)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(ServerPatches, postgres, std::string("postgres"))->Threads(16)->UseRealTime()->MinTime(1.0);

// One GET through the asynchronous client: queued on the main thread, sent by the worker,
// handed back and run on the main thread.
void ClientRoundTrip(benchmark::State& state) {
  km::test::ServerProcess* server = Server("sqlite");
  if (!server) return state.SkipWithError("no server");
  km::online::Database db(Client(server, "bench-roundtrip"));
  bool seeded = false;
  db.Patch({"users", "roundtrip"}, kProfile, [&](const km::online::DbResult& r) { seeded = r.ok; });
  km::test::PumpUntil([&] { return db.Outstanding() == 0; });
  if (!seeded) return state.SkipWithError("seeding failed");
  for (auto _ : state) {
    bool done = false;
    db.Get({"users", "roundtrip"}, {}, nullptr, [&](const km::online::DbResult&) { done = true; });
    while (!done) km::online::RunMainThreadCompletions();
  }
}
BENCHMARK(ClientRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The main thread's share of a pool refresh against 1,000 named players in the embedded
// database: the completion that swaps the finished pool in (the walk runs on the worker).
// Goal: well under 0.1 ms, so a refresh never costs a frame anything noticeable.
void PoolRefreshMainThread(benchmark::State& state) {
  km::SetLogEcho(false);
  fs::path dir = BenchDir() / "pool";
  fs::create_directories(dir);
  km::Paths::SetDataDir(dir);
  km::Prefs::Reload();
  OnlineNames::ResetForTests();
  {
    km::online::SqliteRecordStore store((dir / "online.db").string());
    json record = kProfile;
    for (int i = 0; i < 1000; ++i) {
      record["name"] = "Rider" + std::to_string(i);
      store.MergeRecord("users", "r" + std::to_string(i), "someone", record);
    }
  }
  PlayerProfile::SaveName("Bench");
  for (auto _ : state) {
    state.PauseTiming();
    OnlineNames::SyncAndFetch();
    while (OnlineNames::RequestsInFlight() > km::online::PendingCompletions()) std::this_thread::yield();
    state.ResumeTiming();
    km::online::RunMainThreadCompletions();
  }
  state.counters["pool"] = static_cast<double>(OnlineNames::Pool().size());
  OnlineNames::ResetForTests();
}
BENCHMARK(PoolRefreshMainThread)->Unit(benchmark::kMicrosecond)->Iterations(3000);  // each also waits for a real fetch

// What SyncAndFetch itself costs the caller: the profile read from the store, the record built
// and both requests queued.
void SyncAndFetchCall(benchmark::State& state) {
  km::SetLogEcho(false);
  fs::path dir = BenchDir() / "sync";
  fs::create_directories(dir);
  km::Paths::SetDataDir(dir);
  km::Prefs::Reload();
  OnlineNames::ResetForTests();
  PlayerProfile::SaveName("Bench");
  OnlineNames::SyncAndFetch();
  km::test::PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; });
  for (auto _ : state) {
    OnlineNames::SyncAndFetch();
    state.PauseTiming();
    km::test::PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; });
    state.ResumeTiming();
  }
  OnlineNames::ResetForTests();
}
BENCHMARK(SyncAndFetchCall)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
