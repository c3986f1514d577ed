// The protocol's limits at their edges: each one is met exactly and then passed by one, over the
// real record store, with small limits so that the edges are cheap to reach. Also what a key may
// hold, the digest comparison byte by byte, and a reply without a length that passes the
// client's cap.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "platform/online/Database.h"
#include "platform/online/DbPath.h"
#include "platform/online/DbService.h"
#include "platform/online/RecordStore.h"
#include "platform/online/Secret.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using json = nlohmann::json;
using namespace km::online;

// Runs the service directly on a real store, without HTTP, so a status here is the service's own
// decision.
class ProtocolLimits : public km::test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    store = std::make_unique<SqliteRecordStore>((dataDir / "records.db").string(), 2);
    DbService::Limits limits;
    limits.maxBodyBytes = 1000;
    limits.maxChildren = 8;
    limits.maxDepth = 4;
    limits.maxLimit = 50;
    db = std::make_unique<DbService>(*store, limits);
  }

  // Every write goes to the same record, and the default secret stays the same, so later writes
  // come from the record's owner and can only fail for the reason under test.
  int Patch(const std::string& body, const std::string& secret = "s3cret") {
    return db->HandlePatch("/users/edge.json", body, secret).status;
  }

  // {"c": {"c": ... 1}} with the written child at level 1 and `levels` objects in all.
  static json Nested(int levels) {
    json v = 1;
    for (int i = 0; i < levels; ++i) v = json{{"c", v}};
    return v;
  }
  // A body of exactly `bytes` bytes: one text child padded to size.
  static std::string BodyOf(size_t bytes) {
    std::string body = json{{"t", ""}}.dump();
    // The empty body {"t":""} is 8 bytes, and the padding goes in before its closing quote and
    // brace: for 1000 bytes, 992 letters. Sizes below 8 would make the subtraction wrap round.
    body.insert(body.size() - 2, std::string(bytes - body.size(), 'x'));
    return body;
  }

  std::unique_ptr<SqliteRecordStore> store;
  // Declared after the store it is built on, so it is destroyed first.
  std::unique_ptr<DbService> db;
};

TEST_F(ProtocolLimits, EachLimitHoldsAtItsEdgeAndRefusesOneMore) {
  const auto& limits = db->GetLimits();
  ASSERT_EQ(BodyOf(limits.maxBodyBytes).size(), limits.maxBodyBytes);
  json most = json::object(), tooMany = json::object();
  for (size_t i = 0; i < limits.maxChildren; ++i) most["k" + std::to_string(i)] = 1;
  tooMany = most;
  tooMany["one_more"] = 1;
  // The rows share one record, which already holds t when the eight k children arrive. That this
  // write still passes shows that the child limit counts what one body brings, not what the record
  // holds. Too many bytes give 413, a wrong shape 400.
  const struct {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"body at the cap", BodyOf(limits.maxBodyBytes), 200},
      {"body one byte over", BodyOf(limits.maxBodyBytes + 1), 413},
      {"children at the cap", most.dump(), 200},
      {"one child more", tooMany.dump(), 400},
      {"nesting at the limit", Nested(limits.maxDepth).dump(), 200},
      {"nesting one deeper", Nested(limits.maxDepth + 1).dump(), 400},
  };
  for (const auto& c : cases) EXPECT_EQ(Patch(c.body), c.status) << c.what;

  const std::string atCap = "/users.json?orderBy=%22races%22&limitToLast=" + std::to_string(limits.maxLimit);
  EXPECT_EQ(db->HandleGet(atCap).status, 200);
  // Appending a digit turns 50 into 501.
  EXPECT_EQ(db->HandleGet(atCap + "1").status, 400) << "ten times the cap";
  EXPECT_EQ(db->HandleGet("/users.json?orderBy=%22races%22&limitToLast=" + std::to_string(limits.maxLimit + 1)).status,
            400);
}

TEST_F(ProtocolLimits, AWriteWithoutASecretIsRefusedEvenWhenTheRecordIsNew) {
  EXPECT_EQ(Patch(R"({"name": "Ayu"})", ""), 401);
  // A null value means that the refused write left no record behind, so the next write is still
  // the one that creates it.
  EXPECT_EQ(db->HandleGet("/users/edge.json").value, json());
  EXPECT_EQ(Patch(R"({"name": "Ayu"})", "s3cret"), 200);
  EXPECT_EQ(Patch(R"({"name": "Budi"})", ""), 401);
  EXPECT_EQ(db->HandleGet("/users/edge/name.json").value, "Ayu");
}

TEST(ProtocolKeys, OnlyLeadBytesOfRealCharactersStartASequence) {
  // F4 8F BF BF is U+10FFFF, the end of Unicode, so leads from F5 up cannot begin a character. C0
  // and C1 could only spell values below 80 hex, which have a one-byte form already.
  const struct {
    const char* what;
    std::string key;
    bool valid;
  } cases[] = {
      {"a four-byte character", "\xF0\x9F\x8F\x8D", true},
      {"the last character there is", "\xF4\x8F\xBF\xBF", true},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"lead F7", "\xF7\xBF\xBF\xBF", false},
      {"lead F8", "\xF8\x88\x80\x80\x80", false},
      {"lead C0 (overlong)", "\xC0\x80", false},
      {"lead C1 (overlong)", "\xC1\xBF", false},
      {"a continuation byte alone", "a\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidKey(c.key), c.valid) << c.what;
}

TEST(ProtocolKeys, DigestsAreComparedByEveryByte) {
  const std::string digest = Sha256Hex("owner-secret");
  // Changes one digit and always to a different one: a 0 becomes 1, anything else becomes 0.
  auto with = [&](size_t at) {
    std::string d = digest;
    d[at] = d[at] == '0' ? '1' : '0';
    return d;
  };
  EXPECT_TRUE(SameDigest(digest, digest));
  // First, middle and last position (0, 32 and 63), so a comparison that stops short or skips an
  // end is caught.
  for (size_t at : {size_t{0}, digest.size() / 2, digest.size() - 1})
    EXPECT_FALSE(SameDigest(digest, with(at))) << "differs at " << at;
  // A digest cut by one digit agrees in all it has, so the lengths must count too.
  EXPECT_FALSE(SameDigest(digest, digest.substr(0, digest.size() - 1)));
  EXPECT_FALSE(SameDigest(digest, ""));
}

TEST(ProtocolReplies, AReplyWithoutALengthThatPassesTheCapIsRefused) {
  httplib::Server server;
  const std::string big = json{{"name", std::string(3000, 'n')}}.dump();
  server.Get(R"(/.*\.json)", [&](const httplib::Request&, httplib::Response& res) {
    // One chunk of the whole reply, with no length said in advance.
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      sink.write(big.data(), big.size());
      sink.done();
      return true;
    });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  // Joins the serving thread even when the ASSERT below leaves the test early; a thread destroyed
  // while joinable would end the process.
  struct Stop {
    httplib::Server& s;
    std::thread& t;
    ~Stop() {
      s.stop();
      t.join();
    }
  } stop{server, serving};

  DatabaseSettings s;
  s.url = "http://127.0.0.1:" + std::to_string(port);
  // The reply is 3011 bytes, 3000 letters and 11 of JSON around them. Without a length header the
  // client can only notice the excess while it reads.
  s.maxResponseBytes = 1000;
  s.totalTimeoutMs = 5000;
  std::string error;
  auto client = MakeRestBackend(s, "secret", error);
  ASSERT_TRUE(client) << error;
  DbResult r = client->Get({"users", "big"}, {});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("larger than"), std::string::npos) << r.error;

  // The same reply fits under 4000, which shows that the cap caused the refusal and not the
  // chunked form.
  s.maxResponseBytes = 4000;
  auto roomy = MakeRestBackend(s, "secret", error);
  DbResult fits = roomy->Get({"users", "big"}, {});
  EXPECT_TRUE(fits.ok) << fits.error;
}

}  // namespace
