// The REST client against a hostile network: a server that is down, fails, stalls past the
// time-out, answers nonsense or too much, or shows a certificate nobody vouches for. Every
// failure comes back as a failed result with a reason that holds no credential.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "platform/online/Database.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using json = nlohmann::json;

// A real HTTP server on loopback that misbehaves on purpose, one way per path.
class BadServer {
 public:
  // Binds in the constructor and accepts on a separate thread, so `port` is already final when a
  // test builds its URL.
  BadServer() {
    server.Get("/fail.json", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(R"({"error":"internal"})", "application/json");
    });
    server.Get("/slow.json", [](const httplib::Request&, httplib::Response& res) {
      // Three times the client's 500 ms limit, so the client has to give up first. The handler
      // sleeps on regardless.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("{}", "application/json");
    });
    server.Get("/garbage.json", [](const httplib::Request&, httplib::Response& res) {
      // Breaks off after the comma but keeps the default status 200, so only parsing the body can
      // reveal the failure.
      res.set_content("{\"name\": \"Ayu\", ", "application/json");
    });
    server.Get("/huge.json", [](const httplib::Request&, httplib::Response& res) {
      // 65,536 characters plus two quotes, four times the 16,384 byte cap. It is valid JSON, so
      // size alone must make it fail.
      res.set_content("\"" + std::string(64 * 1024, 'x') + "\"", "application/json");
    });
    server.Get("/echo.json", [](const httplib::Request& req, httplib::Response& res) {
      // Echoes what the client sent, credentials included, as a careless server might.
      res.status = 403;
      res.set_content(json{{"error", req.target + " " + req.get_header_value("X-Device-Secret")}}.dump(),
                      "application/json");
    });
    server.Get("/redirect.json", [](const httplib::Request&, httplib::Response& res) {
      // A client that followed this would end at another address and could not report the 302 the
      // test expects.
      res.set_redirect("http://127.0.0.1:1/elsewhere.json");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  // `stop()` makes `listen_after_bind` return, which lets the join finish. Destroying a thread
  // that is still joinable would terminate the process.
  ~BadServer() {
    server.stop();
    thread.join();
  }
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

using RestClient = km::test::HeadlessWorld;

TEST_F(RestClient, EveryKindOfBadReplyIsAFailureWithAReason) {
  BadServer bad;
  km::online::DatabaseSettings s;
  s.url = "http://127.0.0.1:" + std::to_string(bad.port);
  s.authToken = "t0ken-value";
  s.totalTimeoutMs = 500;
  s.maxResponseBytes = 16 * 1024;
  std::string error;
  auto client = km::online::MakeRestBackend(s, "device-secret-value", error);
  ASSERT_TRUE(client) << error;

  // Status 0 means no HTTP reply arrived. "garbage" and "huge" keep their 200 and still fail, so
  // callers must test `ok`, not the status. Reasons are matched as substrings.
  const struct { const char* node; int status; const char* reason; } cases[] = {
      {"fail", 500, "HTTP 500: internal"},
      {"slow", 0, "Timeout"},
      {"garbage", 200, "malformed reply"},
      {"huge", 200, "reply larger than 16384 bytes"},
      {"echo", 403, "HTTP 403"},
      {"redirect", 302, "HTTP 302"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    // The node name becomes the path: "fail" is answered by the `/fail.json` handler.
    auto r = client->Get({c.node}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    // Matters most for "echo", whose reply carries the request target and the secret header back
    // in its error text.
    EXPECT_EQ(r.error.find("t0ken-value"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("device-secret-value"), std::string::npos) << r.error;
  }

  // Nobody listening at all.
  s.url = "http://127.0.0.1:" + std::to_string(km::test::FreeLoopbackPort());
  // Uses `Patch`, so a write is also seen to report a dead server as a failed result with status
  // 0.
  auto down = km::online::MakeRestBackend(s, "device-secret-value", error)->Patch({"users", "k"}, {{"a", 1}});
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.status, 0);
  EXPECT_FALSE(down.error.empty());
}

TEST_F(RestClient, AddressesThatAreNotHttpAreRefused) {
  // Wrong schemes, no scheme, no host, and a space in the host.
  for (const char* url : {"ftp://host/db", "file:///etc/passwd", "host:8787", "http://", "https://a b", ""}) {
    km::online::DatabaseSettings s;
    s.url = url;
    std::string error;
    // The refusal comes from the factory itself, before any request: a null client and a filled
    // `error`.
    EXPECT_FALSE(km::online::MakeRestBackend(s, "secret", error)) << url;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(RestClient, ACertificateNobodyVouchesForIsRefused) {
  // A self-signed certificate served by the TLS test server of the openssl tool.
  auto dir = dataDir / "tls";
  std::filesystem::create_directories(dir);
  std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  // Has to finish first, since the server started below reads both files.
  ASSERT_EQ(km::test::WaitExit(km::test::Spawn({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"},
                                               "", (dir / "req.log").string())),
            0)
      << km::test::ReadAll(dir / "req.log");
  int port = km::test::FreeLoopbackPort();
  pid_t tls = km::test::Spawn({"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                               cert, "-key", key, "-www", "-quiet"},
                              "", (dir / "s_server.log").string());
  km::online::DatabaseSettings s;
  s.url = "https://127.0.0.1:" + std::to_string(port);
  s.totalTimeoutMs = 3000;
  std::string error;
  auto client = km::online::MakeRestBackend(s, "secret", error);
  km::online::DbResult r;
  // Retries only while the connection is refused, with at most 100 pauses of 20 ms, about 2
  // seconds. Any other outcome, such as a failed handshake, ends the loop.
  for (int attempt = 0; attempt < 100; ++attempt) {  // the TLS server takes a moment to listen
    r = client->Get({"users"}, {});
    if (r.error.find("Couldn't connect") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(tls, SIGTERM);
  // Reaps the server before the checks, so none of them can leave it running.
  km::test::WaitExit(tls);
  EXPECT_FALSE(r.ok);
  // Asks for the word itself, so a server that never came up cannot pass as a refused certificate.
  EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
}

}  // namespace
