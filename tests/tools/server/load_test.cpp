// kotamoto-server under load, over SQLite and over a real PostgreSQL cluster: 100 clients of
// 100 requests each with two game processes syncing in the middle of it, then every write
// checked. Also the protocol's rules over PostgreSQL, which has a merge of its own.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/online/Database.h"
#include "profile/PlayerProfile.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using json = nlohmann::json;

// Every test here runs twice, once for each storage. In both cases a real server process stands
// between the clients and the data; for PostgreSQL a cluster of its own runs behind it. The
// cluster pointer stays null for SQLite, and that is how a test tells which storage it has.
class Storage : public km::test::HeadlessWorld, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    std::string url;
    if (GetParam() == "postgres") {
      // The cluster has to be running before the server is made, because its URL is one of the
      // server's arguments.
      cluster = std::make_unique<km::test::PostgresCluster>(dataDir / "pg");
      std::string why;
      ASSERT_TRUE(cluster->Start(why)) << why;
      url = cluster->Url();
    }
    server = std::make_unique<km::test::ServerProcess>(dataDir / "server", url);
    // Hundreds of clients on one address, each as fast as it can: the request limits would be
    // the subject of every test here (they have tests of their own).
    server->extraArgs = {"--address-rate", "0", "--device-rate", "0"};
    ASSERT_TRUE(server->Start()) << server->Log();
  }
  // The reverse of the start: the server goes first, while its database is still there, then the
  // cluster. For SQLite the second reset does nothing.
  void TearDown() override {
    server.reset();
    cluster.reset();
    HeadlessWorld::TearDown();
  }

  // The secret stands for a device: two clients with the same secret are the same owner to the
  // server, and different secrets are strangers. The token is given for the operator alone.
  std::unique_ptr<km::online::DbBackend> Client(const std::string& secret, const std::string& auth = "") {
    km::online::DatabaseSettings s;
    s.url = server->Url();
    // On a loaded two-core machine a request can wait long for a free server thread; a wait is
    // no lost write, so only a client that hears nothing for two minutes counts as a failure.
    s.totalTimeoutMs = 120000;
    s.authToken = auth;
    std::string error;
    return km::online::MakeRestBackend(s, secret, error);
  }
  // Reads every record whole, under its own key.
  std::unique_ptr<km::online::DbBackend> Operator() { return Client("operator", km::test::kOperatorToken); }

  // A data directory for a game process: a named player pointed at the server.
  std::filesystem::path GameDataDir(const std::string& name) {
    auto dir = dataDir / ("game-" + name);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "deployment.json") << json{{"database", {{"url", server->Url()}}}}.dump();
    // The profile and the preferences work on the process's current data directory, so the test
    // steps into the game's folder for a moment. Preferences are reloaded after each switch;
    // otherwise the values of the folder just left would still be in memory.
    km::Paths::SetDataDir(dir);
    km::Prefs::Reload();
    PlayerProfile::SaveName(name);
    std::string key = PlayerProfile::RtdbKey();
    km::Paths::SetDataDir(dataDir);
    km::Prefs::Reload();
    // Kept so that the test can find the record this player's game process writes on the server.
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
  // The map with ".sv" asks the server to put in its own time; the check below that ts is an
  // integer shows that the map itself was not stored.
  ASSERT_TRUE(owner->Patch({"users", "k1"}, {{"name", "Ayu"}, {"races", 2}, {"bikes", {{"owned", {{"1", true}}}}},
                                            {"ts", {{".sv", "timestamp"}}}})
                  .ok);
  // A patch merges at the top level only. "name" is not mentioned and stays, "races" goes from 2
  // to 5, and "bikes" is replaced whole: "owned" is gone, and the empty "usage" is not kept, which
  // leaves just mostUsed.
  ASSERT_TRUE(owner->Patch({"users", "k1"}, {{"races", 5}, {"bikes", {{"mostUsed", 1}, {"usage", json::object()}}}}).ok);
  // A record belongs to the device that made it. The races read next are 5, not 99, so the refused
  // write changed nothing.
  EXPECT_EQ(other->Patch({"users", "k1"}, {{"races", 99}}).status, 401);
  json record = owner->Get({"users", "k1"}, {}).snapshot.Value();
  EXPECT_EQ(record["name"], "Ayu");
  EXPECT_EQ(record["races"], 5);
  EXPECT_EQ(record["bikes"], json({{"mostUsed", 1}}));
  EXPECT_TRUE(record["ts"].is_number_integer());
  ASSERT_TRUE(owner->Patch({"users", "k1"}, {{"name", nullptr}}).ok);  // null removes a child
  EXPECT_FALSE(owner->Get({"users", "k1", "name"}, {}).snapshot.Exists());

  // Text that would end a quoted SQL string early, used both as a key and as a value. It must be
  // stored as plain text and come back letter for letter, with the other records still there.
  const std::string sql = "x'); DELETE FROM records; --";
  ASSERT_TRUE(other->Patch({"users", sql}, {{"name", sql}, {"races", 1}}).ok);
  ASSERT_TRUE(other->Patch({"users", "k3"}, {{"races", 3}}).ok);
  std::vector<std::string> order;
  for (auto& child : Operator()->Get({"users"}, km::online::DbQuery{"races", 2}).snapshot.Children())
    order.push_back(child.Key());
  // By races the three records stand as 1, 3 and 5. The last two are k3 and k1, and they come in
  // rising order, not largest first.
  EXPECT_EQ(order, (std::vector<std::string>{"k3", "k1"}));
  EXPECT_EQ(owner->Get({"users", sql, "name"}, {}).snapshot.Text(), sql);
}

TEST_P(Storage, HundredClientsAndTwoGamesLoseNoWrite) {
  // Two game processes, each a named player syncing from its own data directory.
  std::vector<std::pair<std::string, pid_t>> games;
  // The games are started before the clients, so that their syncing falls into the load.
  for (const char* name : {"Ayu", "Budi"}) {
    auto dir = GameDataDir(name);
    std::vector<std::string> argv = {KM_KOTAMOTO_BIN, "--headless", "--scene", "GamePlay1", "--frames", "600",
                                     "--data-dir", dir.string()};
    // SDL is told to use its offscreen and dummy drivers, so the game needs neither a display nor
    // a sound device. Its output goes to run.log, which is shown if the player's record is
    // missing.
    games.emplace_back(name, km::test::Spawn(argv, "", (dir / "run.log").string(),
                                             {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}));
  }

  constexpr int kClients = 100, kRequests = 100;
  std::atomic<int> failures{0};
  // One slot per client, so no two threads write the same string. fetch_add returns 0 for a single
  // caller, so just the first failure of the whole run leaves its text.
  std::vector<std::string> firstErrors(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // c is captured by value, because the loop moves on while the thread is still running.
    clients.emplace_back([&, c] {
      auto client = Client("load-secret-" + std::to_string(c));
      std::string key = "load" + std::to_string(c);
      // Even rounds write: i = 0 adds w0, i = 2 adds w1, and i = 98 adds w49. Odd rounds read: i =
      // 1, 5, 9 the client's own record, i = 3, 7, 11 the next client's, with client 99 wrapping
      // round to load0.
      for (int i = 0; i < kRequests; ++i) {
        // Every other request writes one more child; the rest read, now our own record, now a neighbour's.
        km::online::DbResult r = i % 2 == 0
            ? client->Patch({"users", key}, {{"w" + std::to_string(i / 2), i}, {"races", i}})
            : client->Get({"users", i % 4 == 1 ? key : "load" + std::to_string((c + 1) % kClients)}, {});
        if (!r.ok && failures.fetch_add(1) == 0) firstErrors[c] = r.error;
      }
    });
  }
  // All writers, threads and game processes alike, have ended before anything is checked, so a
  // missing child is a lost write and not a late one.
  for (auto& t : clients) t.join();
  for (auto& [name, pid] : games) EXPECT_EQ(km::test::WaitExit(pid), 0) << name;

  // The lambda after << runs only if the check fails, and by then the threads have been joined, so
  // the texts can be read without a lock.
  EXPECT_EQ(failures.load(), 0) << [&] {
    for (auto& e : firstErrors)
      if (!e.empty()) return e;
    return std::string();
  }();
  auto reader = Operator();
  auto users = reader->Get({"users"}, {});
  ASSERT_TRUE(users.ok) << users.error;
  ASSERT_TRUE(users.snapshot.Value().is_object()) << users.snapshot.Value().dump().substr(0, 300);
  for (int c = 0; c < kClients; ++c) {
    json record = users.snapshot.Child("load" + std::to_string(c)).Value();
    ASSERT_TRUE(record.is_object()) << c;
    // 50 children w0 to w49 and the one "races" make 51. The last write was round 98, so races
    // must end at 100 - 2 = 98; a lower value would mean that an older write had won.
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

TEST_P(Storage, LargeNodesAreReadBounded) {
  // More players than a whole read may return, each its own device, with the last visit's time
  // as a number; two with no time and one with a text stand at the ends of the order.
  constexpr int kPlayers = 1100;
  // 7919 shares no factor with 1100, so the times are a shuffle of 0 to 1099 with each value used
  // once. For i = 221 the product is 1,750,099, which leaves 1099, the latest; i = 442 leaves
  // 1098. Each record has its own device because one device may make only a few records in a node.
  for (int i = 0; i < kPlayers; ++i)
    ASSERT_TRUE(Client("p" + std::to_string(i))->Patch({"users", km::Str("p", 10000 + i)},
                                                      {{"name", "P"}, {"named", true}, {"ts", (i * 7919) % kPlayers}})
                    .ok);
  ASSERT_TRUE(Client("no-ts-1")->Patch({"users", "zz1"}, {{"name", "None"}}).ok);
  ASSERT_TRUE(Client("no-ts-2")->Patch({"users", "zz2"}, {{"name", "None"}}).ok);
  ASSERT_TRUE(Client("text-ts")->Patch({"users", "aa"}, {{"name", "Text"}, {"ts", "later"}}).ok);

  // A read without a limit is refused instead of being cut short without a word, and the message
  // names the parameter that helps.
  auto whole = Operator()->Get({"users"}, {});
  EXPECT_EQ(whole.status, 400);
  EXPECT_NE(whole.error.find("limitToLast"), std::string::npos) << whole.error;

  // Gives each record as key=time in the order it arrived; a record with no time leaves nothing
  // after the equals sign.
  auto timesOf = [&](const km::online::DbQuery& query) {
    auto read = Operator()->Get({"users"}, query);
    EXPECT_TRUE(read.ok) << read.error;
    std::vector<std::string> out;
    for (auto& child : read.snapshot.Children()) out.push_back(child.Key() + "=" + child.Child("ts").Text());
    return out;
  };
  // Numbers come before texts, so "later" stands behind the highest number, 1099, and is the last
  // of the three.
  km::online::DbQuery last("ts", 3);
  EXPECT_EQ(timesOf(last), (std::vector<std::string>{"p10442=1098", "p10221=1099", "aa=later"}));
  // Records without the child come before all numbers, and between themselves they go by key: zz1,
  // zz2, then the time 0.
  km::online::DbQuery first("ts");
  first.limitToFirst = 3;
  EXPECT_EQ(timesOf(first), (std::vector<std::string>{"zz1=", "zz2=", "p10000=0"}));
  // Ordered by key the times play no part: aa comes first, then the players, and the two zz
  // records end the list.
  km::online::DbQuery byKey("$key", 2);
  EXPECT_EQ(timesOf(byKey), (std::vector<std::string>{"zz1=", "zz2="}));
}

TEST_P(Storage, OthersSeeNoDeviceId) {
  auto owner = Client("owner-secret");
  // The device id stands in two places, in the field and inside the record's own key, so hiding
  // the field alone would not be enough.
  ASSERT_TRUE(owner->Patch({"users", "Ayu_dev4242"}, {{"name", "Ayu"}, {"named", true}, {"deviceId", "dev4242"},
                                                     {"races", 3}, {"ts", 5}})
                  .ok);
  ASSERT_TRUE(owner->Patch({"events", "dev4242-abc"}, {{"e1", {{"event", "app_open"}}}}).ok);

  auto stranger = Client("stranger-secret");
  // The plain read and the ordered one are both tried, since each has to hide the id.
  for (const km::online::DbQuery& query : {km::online::DbQuery(), km::online::DbQuery("ts", 10)}) {
    auto node = stranger->Get({"users"}, query);
    ASSERT_TRUE(node.ok) << node.error;
    // The search covers the whole reply as text, so it finds the id in keys as well as in values.
    EXPECT_EQ(node.snapshot.Value().dump().find("4242"), std::string::npos) << node.snapshot.Value().dump();
    ASSERT_EQ(node.snapshot.Children().size(), 1u);
    // An exact comparison: everything but the deviceId is still there, so the hiding takes away no
    // more than it should.
    EXPECT_EQ(node.snapshot.Children()[0].Value(), json({{"name", "Ayu"}, {"named", true}, {"races", 3}, {"ts", 5}}));
  }
  EXPECT_FALSE(stranger->Get({"users", "Ayu_dev4242", "deviceId"}, {}).snapshot.Exists());
  EXPECT_EQ(stranger->Get({"users", "Ayu_dev4242"}, {}).snapshot.Child("name").Text(), "Ayu");
  // Events are closed to strangers altogether, the node as well as a single record whose key is
  // known: a refusal, not an answer with parts left out.
  for (auto path : {std::vector<std::string>{"events"}, std::vector<std::string>{"events", "dev4242-abc"}})
    EXPECT_EQ(stranger->Get(path, {}).status, 401);

  // The owner and the operator see the record whole, under its own key.
  EXPECT_EQ(owner->Get({"users"}, {}).snapshot.Child("Ayu_dev4242").Child("deviceId").Text(), "dev4242");
  EXPECT_EQ(Operator()->Get({"events", "dev4242-abc", "e1", "event"}, {}).snapshot.Text(), "app_open");
}

TEST_P(Storage, SameRefusalsEverywhere) {
  auto device = Client("device-a");
  // This first record ties the ending "_devA" to device-a. A later case tries a new name with the
  // same ending from device-b and gets 401, and device-a then makes that very record with 200, so
  // the refusal must come before the success in the table.
  ASSERT_TRUE(device->Patch({"users", "Ayu_devA"}, {{"name", "Ayu"}}).ok);
  // 5000 characters in one text are enough to take the record over its cap.
  std::string big(5000, 'x');
  // Each row is one write from one device and the status it must get, the same over both storages.
  // Texts with a NUL are built with an explicit length, because a plain literal would end at the
  // NUL. The last two rows are accepted, to show that the rules beside them do not refuse too
  // much.
  const struct {
    const char* why;
    std::string secret;
    std::vector<std::string> path;
    json children;
    int status;
  } cases[] = {
      {"a NUL in a text", "device-a", {"users", "Ayu_devA"}, {{"name", std::string("A\0b", 3)}}, 400},
      {"a NUL deep inside", "device-a", {"users", "Ayu_devA"}, {{"bikes", {{"x", std::string("\0", 1)}}}}, 400},
      {"a record over its cap", "device-a", {"users", "Ayu_devA"}, {{"note", big}}, 413},
      {"a new name on another's device", "device-b", {"users", "Alpha2_devA"}, {{"name", "Alpha2"}}, 401},
      {"an offensive name", "device-c", {"users", "x_devC"}, {{"name", "k0nt0l"}, {"named", true}}, 400},
      {"a lap no bike can ride", "device-a", {"leaderboard3", "devA-1"}, {{"name", "Ayu"}, {"lapMs", 1000}}, 400},
      {"a race no bike can ride", "device-a", {"leaderboard3", "devA-1"}, {{"raceMs", 60000}}, 400},
      {"a time that is no number", "device-a", {"leaderboard3", "devA-1"}, {{"lapMs", "fast"}}, 400},
      {"the owner moving to a new name", "device-a", {"users", "Alpha2_devA"}, {{"name", "Alpha2"}}, 200},
      {"a lap that can be ridden", "device-a", {"leaderboard3", "devA-1"}, {{"name", "Ayu"}, {"lapMs", 31000}}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto r = Client(c.secret)->Patch(c.path, c.children);
    EXPECT_EQ(r.status, c.status) << r.error;
    // A refusal must also say something, not just carry a status.
    if (c.status != 200) {
      EXPECT_FALSE(r.error.empty());
    }
  }
  // Five of the refused writes aimed at this record or its device's names; it still holds just its
  // first name, so none was stored in part.
  EXPECT_EQ(Operator()->Get({"users", "Ayu_devA"}, {}).snapshot.Value(), json({{"name", "Ayu"}})) << "refusals change nothing";

  // One device makes only so many records in a node.
  auto maker = Client("busy-device");
  // Writes n0, n1 and so on until the first refusal. n0 to n31 are accepted and n32 is not, so
  // made ends at 32. The request limits are off in this fixture, so this 429 comes from the number
  // of records.
  int made = 0;
  km::online::DbResult r;
  while ((r = maker->Patch({"users", "n" + std::to_string(made)}, {{"races", 1}})).ok) ++made;
  EXPECT_EQ(r.status, 429) << r.error;
  EXPECT_EQ(made, 32);
}

TEST_P(Storage, ADownDatabaseSaysNothing) {
  if (!cluster) GTEST_SKIP() << "a SQLite file does not stop";
  auto device = Client("device-a");
  // Written while the database still runs, so the failures below are not about a record or a
  // device that was never known.
  ASSERT_TRUE(device->Patch({"users", "Ayu_devA"}, {{"name", "Ayu"}}).ok);
  cluster->Stop();
  for (int i = 0; i < 50; ++i) {
    auto read = device->Get({"users", "Ayu_devA"}, {});
    auto write = device->Patch({"users", "Ayu_devA"}, {{"races", i}});
    for (const auto* r : {&read, &write}) {
      ASSERT_EQ(r->status, 503) << r->error;
      // Words that would tell a player what runs behind the service, or where. The reply has to
      // say that it failed without any of them.
      for (const char* internal : {"127.0.0.1", "PostgreSQL", "postgres", "connection", "server"})
        EXPECT_EQ(r->error.find(internal), std::string::npos) << r->error;
    }
  }
  // A hundred failures in a moment are a line or two in the log, with their count.
  std::string log = server->Log();
  size_t lines = 0;
  // Stepping one past each hit keeps the search from finding the same one again.
  for (size_t at = 0; (at = log.find("storage failed", at)) != std::string::npos; ++at) ++lines;
  // At least one line, so the failure is not hidden from the operator, and at most three for the
  // hundred requests, so a long outage does not flood the log.
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 3u) << log;
}

TEST_P(Storage, CountsARangeWithTiesAndChanges) {
  // Every kind of value the order knows, ties among the numbers, and two records without one.
  const json races[] = {nullptr, nullptr, false, true, 1, 2, 2, 2, 3.5, 7, "12", {{"x", 1}}};
  // The index gives the key, and the table is already in the server's order: c0 and c1 have no
  // races, c2 is false, c3 true, c4 is 1, c5 to c7 are 2, c8 is 3.5, c9 is 7, c10 the text "12"
  // and c11 the object. The expected counts and keys below can be read off this list.
  for (size_t i = 0; i < std::size(races); ++i) {
    json record = {{"name", "P"}};
    if (!races[i].is_null()) record["races"] = races[i];
    ASSERT_TRUE(Client(km::Str("c", i))->Patch({"users", km::Str("c", i)}, record).ok);
  }
  // Plain HTTP, so that the exact parameters can be written out, broken ones included. The %22 are
  // the quotes that the order's name needs.
  auto count = [&](const std::string& params, const std::string& node = "users") {
    httplib::Client http("127.0.0.1", server->Port());
    auto reply = http.Get("/" + node + ".json?orderBy=%22races%22&count=true" + params);
    return reply ? std::to_string(reply->status) + " " + reply->body : std::string("no reply");
  };
  // Numbers, texts and objects have one common order. From 100 on there are still two records, the
  // text and the object, but an upper bound that is a number shuts both out: after 2 and before 7
  // only 3.5 is left. A range whose ends are the wrong way round is empty, not an error.
  const struct { const char* params; const char* answer; } cases[] = {
      {"", "200 12"},
      {"&endBefore=2", "200 5"},  // the records without races, false and true come first
      {"&startAt=1&endBefore=2", "200 1"},
      {"&startAt=2&endAt=2", "200 3"},
      {"&startAfter=2", "200 4"},  // numbers, then the text and the object
      {"&startAfter=2&endBefore=7", "200 1"},
      {"&startAt=3.5&endAt=3.5", "200 1"},
      {"&startAt=100", "200 2"},
      {"&startAt=1e300", "200 2"},
      {"&startAt=8&endAt=1", "200 0"},
      {"&startAt=%22a%22", "400 "},
      {"&startAt=1&startAfter=1", "400 "},
      {"&limitToFirst=3", "400 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    std::string answer = count(c.params);
    // The start of the answer is compared, so "400 " stands for any refusal whatever its message
    // says.
    EXPECT_EQ(answer.substr(0, std::string(c.answer).size()), c.answer) << answer;
    if (c.answer[0] == '4') {
      EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;
    }
  }
  httplib::Client http("127.0.0.1", server->Port());
  // A count works on races alone, on a whole node, and with a value for count that can be
  // understood. A range without count is a read and needs a limit.
  for (const char* refused : {"/users.json?orderBy=%22name%22&count=true", "/users.json?orderBy=%22ts%22&count=true",
                              "/users/c4.json?orderBy=%22races%22&count=true",
                              "/users.json?orderBy=%22races%22&endAt=3", "/users.json?count=maybe"}) {
    auto reply = http.Get(refused);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400) << refused << " " << reply->body;
  }
  EXPECT_EQ(count("", "events").substr(0, 3), "401") << "a count reads no more than the records may be";

  // The same bounds start a read: the first records from there on, in the order's order.
  auto keysFrom = [&](const std::string& params) {
    auto reply = http.Get("/users.json?orderBy=%22races%22" + params + "&auth=" + km::test::kOperatorToken);
    if (!reply || reply->status != 200) return std::string(reply ? std::to_string(reply->status) : "no reply");
    km::online::DbQuery query("races");
    query.limitToFirst = 1000;
    std::string keys;
    // A JSON object keeps no order of its own; parsed, c10 would stand before c2. The keys are
    // therefore put back in order here, with a limit of 1000 so that this step cuts nothing off.
    for (const std::string& key : km::online::OrderedKeys(json::parse(reply->body), query)) keys += key + " ";
    return keys;
  };
  // The three ties at 2 go by key, then comes 3.5. The limit counts records, not different values.
  EXPECT_EQ(keysFrom("&startAt=2&limitToFirst=4"), "c5 c6 c7 c8 ");
  // Fewer records than the limit allows: after 7 there are just the text and the object.
  EXPECT_EQ(keysFrom("&startAfter=7&limitToFirst=5"), "c10 c11 ");
  EXPECT_EQ(keysFrom("&startAt=1&limitToFirst=1"), "c4 ");
  // A start needs a limitToFirst beside it. Without a limit, with limitToLast or with an end
  // instead of a start, the read is refused.
  for (const char* refused : {"&startAt=2", "&startAt=2&limitToLast=2", "&endAt=2&limitToFirst=2"})
    EXPECT_EQ(keysFrom(refused), "400") << refused;

  // The count follows every write: a change, a removed child, a new record.
  ASSERT_TRUE(Client("c5")->Patch({"users", "c5"}, {{"races", 20}}).ok);
  ASSERT_TRUE(Client("c6")->Patch({"users", "c6"}, {{"races", nullptr}}).ok);
  ASSERT_TRUE(Client("c12")->Patch({"users", "c12"}, {{"races", 2}}).ok);
  // c5 has gone to 20 and c6 has lost its value, which leaves c7 and the new c12 at 2. Before 0
  // there are now c0, c1 and c6 without races, plus false and true: five. Between 8 and 100 there
  // is c5 alone.
  EXPECT_EQ(count("&startAt=2&endAt=2"), "200 2");
  EXPECT_EQ(count("&endBefore=0"), "200 5");
  EXPECT_EQ(count("&startAt=8&endBefore=100"), "200 1");
}

TEST_P(Storage, AnUncheckedNameReachesNoOne) {
  // Three players: one whose name is spoilt below, one whose name is fine and must stay visible,
  // and one who has not chosen a name and still has a made-up one with the device id in it.
  const struct { std::vector<std::string> path; json record; } players[] = {
      {{"users", "Bad_devB"}, {{"name", "Budi"}, {"named", true}, {"deviceId", "devB"}, {"races", 3}, {"ts", 5}}},
      {{"users", "Okta_devO"}, {{"name", "Okta"}, {"named", true}, {"deviceId", "devO"}, {"races", 4}, {"ts", 6}}},
      {{"users", "playerdevP_devP"}, {{"name", "playerdevP"}, {"named", false}, {"deviceId", "devP"}, {"races", 1}}},
      {{"leaderboard3", "devB-1"}, {{"name", "Budi"}, {"lapMs", 40000}, {"ts", 5}}},
      {{"leaderboard3", "devO-1"}, {{"name", "Okta"}, {"lapMs", 41000}, {"ts", 6}}},
  };
  // The secret is made from the last four characters of the key, so the player Bad_devB belongs to
  // "secret-devB", which is used again at the end to read as its owner.
  for (const auto& p : players) ASSERT_TRUE(Client("secret-" + p.path[1].substr(p.path[1].size() - 4))->Patch(p.path, p.record).ok);
  // As a server that did not check names kept them.
  const char* rename = "UPDATE records SET value = %s WHERE key IN ('Bad_devB', 'devB-1')";
  // The server would refuse such a name, so it is written straight into the storage behind the
  // server's back. Both storages run the same UPDATE; just the function that changes one field
  // inside the JSON differs.
  if (cluster) {
    std::string sql = km::Str(rename);
    sql.replace(sql.find("%s"), 2, "jsonb_set(value, '{name}', '\"k0nt0l\"')");
    ASSERT_EQ(km::test::WaitExit(km::test::Spawn({km::test::PostgresCluster::BinDir() + "/psql", cluster->Url(), "-c", sql})), 0);
  } else {
    std::string sql = km::Str(rename);
    sql.replace(sql.find("%s"), 2, "json_set(value, '$.name', 'k0nt0l')");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir / "server" / "records.db").c_str(), &db), SQLITE_OK);
    // The server has the same file open, so the write waits up to five seconds for a lock instead
    // of failing at once.
    sqlite3_busy_timeout(db, 5000);
    // An EXPECT, so that the database is closed even if the statement fails.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // Shows that the name really is in the storage and that the server reads it from there. Without
  // this, the checks that it is absent could pass for no reason.
  ASSERT_EQ(Operator()->Get({"users", "Bad_devB", "name"}, {}).snapshot.Text(), "k0nt0l");

  // Every read another player can make: the names others may see, and neither of the others.
  httplib::Client http("127.0.0.1", server->Port());
  for (const char* read : {"/users.json", "/users.json?orderBy=%22ts%22&limitToLast=10",
                           "/users.json?orderBy=%22races%22&limitToFirst=10",
                           "/users.json?orderBy=%22races%22&startAt=0&limitToFirst=10", "/users/Bad_devB.json",
                           "/users/Bad_devB/name.json", "/users/playerdevP_devP.json", "/leaderboard3.json",
                           "/leaderboard3.json?orderBy=%22lapMs%22&startAt=1&limitToFirst=10",
                           "/leaderboard3/devB-1.json", "/leaderboard3/devB-1/name.json"}) {
    SCOPED_TRACE(read);
    auto reply = http.Get(read);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->body.find("k0nt0l"), std::string::npos) << reply->body;
    // One search covers both the key and the made-up name, as each of them contains the device id.
    EXPECT_EQ(reply->body.find("devP"), std::string::npos) << reply->body;
    // Reads of a whole node, which have either a query or no second slash in the path, must still
    // show Okta. Otherwise a server that answered with nothing at all would pass.
    if (std::string(read).find(".json?") != std::string::npos || std::string(read).find("/", 1) == std::string::npos) {
      EXPECT_NE(reply->body.find("Okta"), std::string::npos) << reply->body;
    }
  }
  // Its owner still reads the record whole.
  EXPECT_EQ(Client("secret-devB")->Get({"users", "Bad_devB", "name"}, {}).snapshot.Text(), "k0nt0l");
}

// The parameter becomes the end of the test's name, as in
// Server/Storage.OthersSeeNoDeviceId/sqlite, so one storage can be picked with a filter.
// GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Server, Storage, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
