// kotamoto-server under load, over SQLite and over a real PostgreSQL cluster: 100 clients of
// 100 requests each with two game processes syncing in the middle of it, then every write
// checked. Also the protocol's rules over PostgreSQL, which has a merge of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/online/Database.h"
#include "profile/PlayerProfile.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using json = nlohmann::json;

class Storage : public km::test::HeadlessWorld, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    std::string url;
    if (GetParam() == "postgres") {
      cluster = std::make_unique<km::test::PostgresCluster>(dataDir / "pg");
      std::string why;
      ASSERT_TRUE(cluster->Start(why)) << why;
      url = cluster->Url();
    }
    server = std::make_unique<km::test::ServerProcess>(dataDir / "server", url);
    ASSERT_TRUE(server->Start()) << server->Log();
  }
  void TearDown() override {
    server.reset();
    cluster.reset();
    HeadlessWorld::TearDown();
  }

  std::unique_ptr<km::online::DbBackend> Client(const std::string& secret) {
    km::online::DatabaseSettings s;
    s.url = server->Url();
    // On a loaded two-core machine a request can wait long for a free server thread; a wait is
    // no lost write, so only a client that hears nothing for two minutes counts as a failure.
    s.totalTimeoutMs = 120000;
    std::string error;
    return km::online::MakeRestBackend(s, secret, error);
  }

  // A data directory for a game process: a named player pointed at the server.
  std::filesystem::path GameDataDir(const std::string& name) {
    auto dir = dataDir / ("game-" + name);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "deployment.json") << json{{"database", {{"url", server->Url()}}}}.dump();
    km::Paths::SetDataDir(dir);
    km::Prefs::Reload();
    PlayerProfile::SaveName(name);
    std::string key = PlayerProfile::RtdbKey();
    km::Paths::SetDataDir(dataDir);
    km::Prefs::Reload();
    keys[name] = key;
    return dir;
  }

  std::unique_ptr<km::test::PostgresCluster> cluster;
  std::unique_ptr<km::test::ServerProcess> server;
  std::map<std::string, std::string> keys;
};

TEST_P(Storage, MergesOwnershipOrderAndHostileKeys) {
  auto owner = Client("owner-secret");
  auto other = Client("other-secret");
  ASSERT_TRUE(owner->Patch({"users", "k1"}, {{"name", "Ayu"}, {"races", 2}, {"bikes", {{"owned", {{"1", true}}}}},
                                            {"ts", {{".sv", "timestamp"}}}})
                  .ok);
  ASSERT_TRUE(owner->Patch({"users", "k1"}, {{"races", 5}, {"bikes", {{"mostUsed", 1}, {"usage", json::object()}}}}).ok);
  EXPECT_EQ(other->Patch({"users", "k1"}, {{"races", 99}}).status, 401);
  json record = owner->Get({"users", "k1"}, {}).snapshot.Value();
  EXPECT_EQ(record["name"], "Ayu");
  EXPECT_EQ(record["races"], 5);
  EXPECT_EQ(record["bikes"], json({{"mostUsed", 1}}));
  EXPECT_TRUE(record["ts"].is_number_integer());
  ASSERT_TRUE(owner->Patch({"users", "k1"}, {{"name", nullptr}}).ok);  // null removes a child
  EXPECT_FALSE(owner->Get({"users", "k1", "name"}, {}).snapshot.Exists());

  const std::string sql = "x'); DELETE FROM records; --";
  ASSERT_TRUE(other->Patch({"users", sql}, {{"name", sql}, {"races", 1}}).ok);
  ASSERT_TRUE(other->Patch({"users", "k3"}, {{"races", 3}}).ok);
  std::vector<std::string> order;
  for (auto& child : owner->Get({"users"}, km::online::DbQuery{"races", 2}).snapshot.Children())
    order.push_back(child.Key());
  EXPECT_EQ(order, (std::vector<std::string>{"k3", "k1"}));
  EXPECT_EQ(owner->Get({"users", sql, "name"}, {}).snapshot.Text(), sql);
}

TEST_P(Storage, HundredClientsAndTwoGamesLoseNoWrite) {
  // Two game processes, each a named player syncing from its own data directory.
  std::vector<std::pair<std::string, pid_t>> games;
  for (const char* name : {"Ayu", "Budi"}) {
    auto dir = GameDataDir(name);
    std::vector<std::string> argv = {KM_KOTAMOTO_BIN, "--headless", "--scene", "GamePlay1", "--frames", "600",
                                     "--data-dir", dir.string()};
    games.emplace_back(name, km::test::Spawn(argv, "", (dir / "run.log").string(),
                                             {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}));
  }

  constexpr int kClients = 100, kRequests = 100;
  std::atomic<int> failures{0};
  std::vector<std::string> firstErrors(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      auto client = Client("load-secret-" + std::to_string(c));
      std::string key = "load" + std::to_string(c);
      for (int i = 0; i < kRequests; ++i) {
        // Every other request writes one more child; the rest read, now our own record, now a neighbour's.
        km::online::DbResult r = i % 2 == 0
            ? client->Patch({"users", key}, {{"w" + std::to_string(i / 2), i}, {"races", i}})
            : client->Get({"users", i % 4 == 1 ? key : "load" + std::to_string((c + 1) % kClients)}, {});
        if (!r.ok && failures.fetch_add(1) == 0) firstErrors[c] = r.error;
      }
    });
  }
  for (auto& t : clients) t.join();
  for (auto& [name, pid] : games) EXPECT_EQ(km::test::WaitExit(pid), 0) << name;

  EXPECT_EQ(failures.load(), 0) << [&] {
    for (auto& e : firstErrors)
      if (!e.empty()) return e;
    return std::string();
  }();
  auto reader = Client("reader");
  auto users = reader->Get({"users"}, {});
  ASSERT_TRUE(users.ok) << users.error;
  ASSERT_TRUE(users.snapshot.Value().is_object()) << users.snapshot.Value().dump().substr(0, 300);
  for (int c = 0; c < kClients; ++c) {
    json record = users.snapshot.Child("load" + std::to_string(c)).Value();
    ASSERT_TRUE(record.is_object()) << c;
    EXPECT_EQ(record.size(), 1u + kRequests / 2) << "client " << c << " lost a write";
    EXPECT_EQ(record["races"], kRequests - 2);
  }
  for (auto& [name, key] : keys) {
    json record = users.snapshot.Child(key).Value();
    ASSERT_TRUE(record.is_object()) << name << " never synced:\n"
                                    << km::test::ReadAll(dataDir / ("game-" + name) / "run.log");
    EXPECT_EQ(record["name"], name) << key;
    EXPECT_EQ(record["named"], true);
  }
}

INSTANTIATE_TEST_SUITE_P(Server, Storage, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
