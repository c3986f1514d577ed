// kotamoto-server over SQLite, spoken to by the game's REST client and by raw HTTP: the
// protocol's reads, merges and queries, the owner check, and hostile paths and bodies.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>

#include "platform/online/Database.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using json = nlohmann::json;
using km::online::DbQuery;

// Runs a fresh server process for each test and talks to it both through the game's backend and
// through plain HTTP. SetUp starts the server on a directory below dataDir, and a failed start
// ends the test with the server's log. Client makes a backend bound to one device secret, so two
// secrets act as two devices; Raw sends just the headers it is given. Both take the address from
// the running server, and TearDown ends that server before the base class cleans up.
class Server : public km::test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    server = std::make_unique<km::test::ServerProcess>(dataDir / "server");
    ASSERT_TRUE(server->Start()) << server->Log();
  }
  void TearDown() override {
    server.reset();
    HeadlessWorld::TearDown();
  }

  // The check is an EXPECT because gtest's ASSERT macros can only stand in functions returning
  // void.
  std::unique_ptr<km::online::DbBackend> Client(const std::string& secret) {
    km::online::DatabaseSettings s;
    s.url = server->Url();
    std::string error;
    auto backend = km::online::MakeRestBackend(s, secret, error);
    EXPECT_TRUE(backend) << error;
    return backend;
  }

  httplib::Client Raw() { return httplib::Client("127.0.0.1", server->Port()); }

  std::unique_ptr<km::test::ServerProcess> server;
};

// Wall clock time since the epoch, since it is compared with a stamp made in another process; a
// steady clock has no common zero to compare against.
int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TEST_F(Server, PatchMergesChildrenStampsTheTimeAndSurvivesARestart) {
  auto device = Client("secret-of-device-one");
  int64_t before = NowMillis();
  // The ts child is a placeholder object, not a value to keep: the server must replace it with its
  // own time, which is read back below as an integer.
  auto written = device->Patch({"users", "Ayu_dev1"}, {{"name", "Ayu"}, {"named", true}, {"races", 3},
                                                     {"bikes", {{"owned", {{"1", true}, {"4", true}}}}},
                                                     {"ts", {{".sv", "timestamp"}}}});
  ASSERT_TRUE(written.ok) << written.error;
  // A second write replaces the children it names whole and leaves the others.
  ASSERT_TRUE(device->Patch({"users", "Ayu_dev1"}, {{"races", 4}, {"bikes", {{"mostUsed", 4}}}}).ok);

  server->Stop();
  ASSERT_TRUE(server->Start()) << server->Log();
  // The backend is built again from the restarted server's Url(), with the same secret, so what it
  // reads can only have come from disk.
  device = Client("secret-of-device-one");
  auto read = device->Get({"users", "Ayu_dev1"}, {});
  ASSERT_TRUE(read.ok) << read.error;
  const json& record = read.snapshot.Value();
  EXPECT_EQ(record["name"], "Ayu");
  EXPECT_EQ(record["races"], 4);
  // The merge is one level deep. The first write gave bikes an owned map with 1 and 4; the second
  // names bikes, so owned is gone and only mostUsed is left, while name, not mentioned, stays.
  EXPECT_EQ(record["bikes"], json({{"mostUsed", 4}}));
  ASSERT_TRUE(record["ts"].is_number_integer());
  // A second of slack on either side allows for small differences between the two clock readings.
  EXPECT_GE(record["ts"].get<int64_t>(), before - 1000);
  EXPECT_LE(record["ts"].get<int64_t>(), NowMillis() + 1000);
  EXPECT_EQ(device->Get({"users", "Ayu_dev1", "name"}, {}).snapshot.Text(), "Ayu");
  EXPECT_FALSE(device->Get({"users", "nobody_here"}, {}).snapshot.Exists());
}

// Ownership limits writes only: the second device is refused with 401 yet still reads the name,
// and the owner can go on writing afterwards. The closing scan covers the write-ahead log too,
// because in that mode SQLite can hold fresh writes there before they reach the main file.
TEST_F(Server, ARecordBelongsToTheFirstDeviceThatWroteIt) {
  auto owner = Client("secret-owner");
  auto other = Client("secret-other");
  ASSERT_TRUE(owner->Patch({"users", "Rossa_dev7"}, {{"name", "Rossa"}}).ok);
  auto refused = other->Patch({"users", "Rossa_dev7"}, {{"name", "Hijacked"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(other->Get({"users", "Rossa_dev7", "name"}, {}).snapshot.Text(), "Rossa");
  EXPECT_TRUE(owner->Patch({"users", "Rossa_dev7"}, {{"name", "Rossa2"}}).ok);
  // No secret at all is no owner either.
  auto anonymous = Raw().Patch("/users/Rossa_dev7.json", R"({"name":"x"})", "application/json");
  // An httplib result is false when no reply came at all, so this must hold before the status is
  // read.
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
  // The server keeps a digest, never the secret itself.
  for (const char* file : {"records.db", "records.db-wal"})
    EXPECT_EQ(km::test::ReadAll(dataDir / "server" / file).find("secret-owner"), std::string::npos) << file;
}

// The browser build's page is of another origin than the server: the browser asks before a
// write with the device's header, and shows the page no reply without the allowing header.
TEST_F(Server, PagesOfOtherOriginsMayAskWriteAndReadWhyAWriteWasRefused) {
  httplib::Headers origin = {{"Origin", "http://127.0.0.1:8029"}};
  auto preflight = Raw().Options("/users/Ayu_dev1.json",
                                 {{"Origin", "http://127.0.0.1:8029"}, {"Access-Control-Request-Method", "PATCH"},
                                  {"Access-Control-Request-Headers", "content-type,x-device-secret"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("PATCH"), std::string::npos);
  // The search is case-sensitive, so it fixes the spelling of the reply even though the request
  // asked in lower case.
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("X-Device-Secret"), std::string::npos);

  // The first write to this record, so s1 becomes its owner and the next write, with s2, has to
  // fail.
  auto write = Raw().Patch("/users/Ayu_dev1.json", {{"Origin", "http://127.0.0.1:8029"}, {"X-Device-Secret", "s1"}},
                           R"({"name":"Ayu"})", "application/json");
  ASSERT_TRUE(write);
  EXPECT_EQ(write->status, 200);
  EXPECT_EQ(write->get_header_value("Access-Control-Allow-Origin"), "*");
  auto refused = Raw().Patch("/users/Ayu_dev1.json", {{"Origin", "http://127.0.0.1:8029"}, {"X-Device-Secret", "s2"}},
                             R"({"name":"x"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "*");
  auto read = Raw().Get("/users/Ayu_dev1/name.json", origin);
  ASSERT_TRUE(read);
  // A single field comes back as JSON text, so the quotes are part of the body.
  EXPECT_EQ(read->body, "\"Ayu\"");
  EXPECT_EQ(read->get_header_value("Access-Control-Allow-Origin"), "*");
}

TEST_F(Server, OrderByAndLimitToLastGiveTheMostRacesInOrder) {
  auto device = Client("s-order");
  const std::pair<const char*, int> players[] = {{"a", 7}, {"b", 2}, {"c", 9}, {"d", 5}, {"e", 1}};
  for (auto& [key, races] : players) ASSERT_TRUE(device->Patch({"users", key}, {{"races", races}}).ok);
  ASSERT_TRUE(device->Patch({"users", "f"}, {{"name", "no races"}}).ok);

  // The sort is ascending and the limit keeps its end: 1, 2, 5, 7, 9 leaves 5, 7, 9, which is d,
  // a, c with the highest last. Sorting by key would have given d, e, f.
  DbQuery top3{"races", 3};
  std::vector<std::string> keys;
  for (auto& child : device->Get({"users"}, top3).snapshot.Children()) keys.push_back(child.Key());
  EXPECT_EQ(keys, (std::vector<std::string>{"d", "a", "c"}));

  keys.clear();
  // A limit of 0 means no limit, so all six records return, including f.
  for (auto& child : device->Get({"users"}, DbQuery{"races", 0}).snapshot.Children()) keys.push_back(child.Key());
  EXPECT_EQ(keys, (std::vector<std::string>{"f", "e", "b", "d", "a", "c"})) << "no races sorts first";
}

TEST_F(Server, HostileNamesAreDataAndNeverChangeThePath) {
  auto device = Client("s-hostile");
  // Keys that the protocol allows are stored and read back exactly, whatever they look like.
  const char* storable[] = {"%2F", "Robert'); DROP TABLE records;--", "\"quoted\"", "a b&c=d?e", "\xC3\x89lise_dev1"};
  for (const char* key : storable) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(device->Patch({"users", key}, {{"name", key}}).ok);
    EXPECT_EQ(device->Get({"users", key, "name"}, {}).snapshot.Text(), key);
  }
  auto all = device->Get({"users"}, {});
  EXPECT_EQ(all.snapshot.Children().size(), std::size(storable));

  // Paths that try to leave their record, as raw requests.
  httplib::Client raw = Raw();
  httplib::Headers secret = {{"X-Device-Secret", "s-hostile"}};
  const char* targets[] = {"/users/a%2Fb.json", "/users/..%2F..%2Fetc.json", "/users/../x.json",
                           "/users/a.b.json",   "/users/%00x.json",          "/users/a%2.json",
                           "/users/a%5Bb%5D.json", "/.json",                 "/users/x"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    auto get = raw.Get(target);
    ASSERT_TRUE(get);
    EXPECT_TRUE(get->status == 400 || get->status == 404) << get->status << " " << get->body;
    // Sent with a secret of its own, so a refusal must be about the path; a 401 would fail the
    // check.
    auto patch = raw.Patch(target, secret, R"({"name":"x"})", "application/json");
    ASSERT_TRUE(patch);
    EXPECT_TRUE(patch->status == 400 || patch->status == 404) << patch->status;
  }
  EXPECT_EQ(device->Get({"users"}, {}).snapshot.Children().size(), std::size(storable)) << "nothing was added";
}

TEST_F(Server, MalformedAndOversizeRequestsGet400Or413) {
  httplib::Client raw = Raw();
  httplib::Headers secret = {{"X-Device-Secret", "s-bad"}};
  std::string deep = std::string(100, '[') + std::string(100, ']');
  std::string nested = "{\"a\":" + std::string(40, '{') + std::string(40, '}') + "}";
  // The 400 cases cover bad syntax, roots that are not objects, forbidden characters in keys at
  // either depth, arrays as values, and targets above or below a whole record. The last body is
  // valid JSON, but its name alone is 71,680 characters, so it gets 413.
  const struct { std::string target, body; int status; } cases[] = {
      {"/users/k.json", "{bad json", 400},
      {"/users/k.json", "[1,2]", 400},
      {"/users/k.json", "\"text\"", 400},
      {"/users/k.json", deep, 400},
      {"/users/k.json", nested, 400},
      {"/users/k.json", R"({"a.b": 1})", 400},
      {"/users/k.json", R"({"bikes": {"x/y": 1}})", 400},
      {"/users/k.json", R"({"list": [1, 2]})", 400},
      {"/users.json", R"({"k": {"name": "x"}})", 400},
      {"/users/k/name.json", R"({"x": 1})", 400},
      {"/users/k.json", "{\"name\":\"" + std::string(70 * 1024, 'x') + "\"}", 413},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters so that the oversize body does not flood the failure output.
    SCOPED_TRACE(c.body.substr(0, 40));
    auto reply = raw.Patch(c.target, secret, c.body, "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << reply->body;
  }
  // orderBy must be a quoted JSON string, so bare races is refused; the last target decodes to
  // "a/b", properly quoted but with a slash in the key.
  for (const char* target : {"/users.json?limitToLast=-3", "/users.json?limitToLast=abc", "/users.json?orderBy=races",
                             "/users.json?orderBy=%22a%2Fb%22"}) {
    auto reply = raw.Get(target);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400) << target;
  }
  // A missing record reads as JSON null, so this shows that k was never created by the cases
  // above.
  auto read = raw.Get("/users/k.json");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body, "null") << "no refused write left anything behind";
}

}  // namespace
