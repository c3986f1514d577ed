// kotamoto-server's connection layer on loopback: idle and slow clients beside a client that
// wants answers, the caps on a request's head, the request limits per address and per device,
// and the operators' figures.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/online/Database.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using json = nlohmann::json;

// Each test starts its own server process with the flags it needs, then talks to it in one of
// three ways: through the game's database client, through a plain HTTP client, or through bare
// sockets that can stop halfway through a request.
class Connections : public km::test::HeadlessWorld {
 protected:
  // The server works in a folder under dataDir, so it is ended before the base class tears the
  // world down.
  void TearDown() override {
    server.reset();
    HeadlessWorld::TearDown();
  }

  // The flags must be in place before the process starts. A failed ASSERT here leaves just this
  // helper, not the test that called it.
  void Start(std::vector<std::string> flags = {}) {
    server = std::make_unique<km::test::ServerProcess>(dataDir / "server");
    server->extraArgs = std::move(flags);
    ASSERT_TRUE(server->Start()) << server->Log();
  }

  std::unique_ptr<km::online::DbBackend> Client(const std::string& secret) {
    km::online::DatabaseSettings s;
    s.url = server->Url();
    s.totalTimeoutMs = 5000;
    std::string error;
    return km::online::MakeRestBackend(s, secret, error);
  }

  // A bare socket, because an HTTP client would send a whole request and these tests need
  // connections that send nothing or only part of one. The caller closes it.
  int Connect() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(server->Port()));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }

  // Whether the server has closed the socket within the time (reads end or fail).
  static bool ClosedWithin(int fd, int ms) {
    // Polling in steps of 100 ms brings the loop back to its clock even when nothing arrives, so
    // it overruns the given time by one step at most.
    pollfd p{fd, POLLIN, 0};
    char buffer[512];
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (::poll(&p, 1, 100) > 0) {
        // Zero is an orderly close and a negative value a reset, and both count as closed. Bytes
        // that do arrive, such as an error reply sent before the close, are read away and the wait
        // goes on.
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return true;
      }
    }
    return false;
  }

  std::unique_ptr<km::test::ServerProcess> server;
};

TEST_F(Connections, IdleAndSlowClientsNeitherStopOthersNorStayForever) {
  Start({"--request-deadline", "2"});
  std::vector<int> idle, slow;
  for (int i = 0; i < 300; ++i) idle.push_back(Connect());
  for (int i = 0; i < 40; ++i) {
    slow.push_back(Connect());
    // The request line and one header, without the blank line that ends a head, so the server has
    // to keep waiting for the rest.
    const char* start = "PATCH /users/k.json HTTP/1.1\r\nHost: x\r\n";
    ASSERT_GT(::send(slow.back(), start, std::strlen(start), MSG_NOSIGNAL), 0);
  }
  // One header byte every 100 ms from each slow client while the probe is served.
  std::atomic<bool> dripping{true};
  // A byte every 100 ms means that a limit on silence alone would not run out. Only a deadline on
  // the request as a whole, two seconds here, gets rid of these clients.
  std::thread drip([&] {
    while (dripping) {
      // The result is ignored because the server is expected to close these sockets while the loop
      // runs. MSG_NOSIGNAL turns a write to a closed socket into an error instead of a signal that
      // would kill the test.
      for (int fd : slow) ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  auto probe = Client("probe-device");
  // Even rounds write and odd ones read, so round 0 has made the record before round 1 asks for
  // it.
  for (int i = 0; i < 30; ++i) {
    auto r = i % 2 ? probe->Get({"users", "probe"}, {}) : probe->Patch({"users", "probe"}, {{"races", i}});
    EXPECT_TRUE(r.ok) << i << ": " << r.error;
  }
  // Past the deadline every slow client has been shown the door, however it keeps dripping.
  for (int fd : slow) EXPECT_TRUE(ClosedWithin(fd, 6000)) << "a slow client outlived the request deadline";
  // The thread is stopped and joined before the sockets are closed: a closed descriptor's number
  // can be given out again, and the drip would then write into something else.
  dripping = false;
  drip.join();
  for (int fd : idle) EXPECT_TRUE(ClosedWithin(fd, 3000)) << "an idle client outlived the request deadline";
  for (int fd : idle) ::close(fd);
  for (int fd : slow) ::close(fd);
  EXPECT_TRUE(probe->Get({"users", "probe"}, {}).ok);
}

TEST_F(Connections, AnOverlongHeadIsRefused) {
  Start();
  httplib::Client raw("127.0.0.1", server->Port());
  // Two ways to be too long: many small headers, where the number counts, and a single one of
  // 20,000 characters, where the size does.
  httplib::Headers many;
  for (int i = 0; i < 100; ++i) many.emplace("X-Filler-" + std::to_string(i), "1");
  httplib::Headers huge = {{"X-Filler", std::string(20000, 'x')}};
  for (const auto* headers : {&many, &huge}) {
    auto reply = raw.Get("/users.json", *headers);
    // Refused with 431, or the connection dropped: either way the request never reaches a route.
    if (reply) {
      EXPECT_EQ(reply->status, 431) << reply->body;
    }
  }
  // The same client with an ordinary head is served, so the refusal was about the request and not
  // about who sent it.
  auto fine = raw.Get("/users.json");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 200);
}

TEST_F(Connections, RequestsPerAddressAndPerDeviceAreLimited) {
  // One limit at a time: 0 switches the other off, so the reason in the reply shows which of the
  // two refused.
  const struct {
    std::vector<std::string> flags;
    const char* reason;
  } cases[] = {
      {{"--address-rate", "5", "--device-rate", "0"}, "this address"},
      {{"--address-rate", "0", "--device-rate", "3"}, "this device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Start(c.flags);
    auto device = Client("busy");
    int refused = 0;
    km::online::DbResult last;
    for (int i = 0; i < 40; ++i) {
      km::online::DbResult r = device->Patch({"users", "busy"}, {{"races", i}});
      if (r.status == 429) ++refused, last = r;
    }
    // Not all 40 need be refused: some pass before the limit bites, and more is allowed as time
    // goes by. Over 20 leaves room for both.
    EXPECT_GT(refused, 20);
    EXPECT_NE(last.error.find(c.reason), std::string::npos) << last.error;
    // The next round starts a server in the same folder, so this one has to be gone first.
    server.reset();
  }
  // The reply says when to come back.
  Start({"--address-rate", "1"});
  httplib::Client raw("127.0.0.1", server->Port());
  // With one request allowed per second, these use up whatever may come in a burst, so that the
  // fifth is refused.
  for (int i = 0; i < 4; ++i) raw.Get("/users.json");
  auto reply = raw.Get("/users.json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 429);
  EXPECT_EQ(reply->get_header_value("Retry-After"), "1");
}

TEST_F(Connections, TheOperatorsFiguresNeedTheOperator) {
  Start();
  ASSERT_TRUE(Client("a")->Patch({"users", "Ayu_a"}, {{"name", "Ayu"}}).ok);
  ASSERT_TRUE(Client("a")->Patch({"leaderboard2", "a-1"}, {{"lapMs", 40000}}).ok);
  httplib::Client raw("127.0.0.1", server->Port());
  auto anonymous = raw.Get("/ops/v1/stats");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
  auto stats = raw.Get("/ops/v1/stats", {{"Authorization", std::string("Bearer ") + km::test::kOperatorToken}});
  ASSERT_TRUE(stats);
  ASSERT_EQ(stats->status, 200) << stats->body;
  json figures = json::parse(stats->body);
  EXPECT_EQ(figures["players"], 1);
  // The track's number is the end of the node's name: the lap stored under leaderboard2 counts for
  // track "2".
  EXPECT_EQ(figures["ridersPerTrack"]["2"], 1);
  EXPECT_EQ(figures["racesUploaded"]["2"], 1);
  // A lower bound, because the two writes above are certain to count and the reads of the figures
  // may be counted as well.
  EXPECT_GE(figures["requests"].get<int>(), 2);

  // The same for a person at a terminal.
  auto out = dataDir / "stats.txt";
  // The token goes in through the environment, not as an argument of the command.
  pid_t pid = km::test::Spawn({KM_SERVER_BIN, "--stats", server->Url()}, "", out.string(),
                              {std::string("KOTAMOTO_OPERATOR_TOKEN=") + km::test::kOperatorToken});
  EXPECT_EQ(km::test::WaitExit(pid), 0);
  std::string text = km::test::ReadAll(out);
  EXPECT_NE(text.find("players             1"), std::string::npos) << text;
}

}  // namespace
