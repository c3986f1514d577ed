// The ad network against a real HTTP server on loopback: the game server's ads endpoint serving
// creatives and counting impressions, and servers that fail in the ways networks do.
#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

#include "tests/ads/AdsFixture.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tools/adsroutes/AdsRoutes.h"

namespace km::test {
namespace {

using ads::AdError;
using ads::AdFormat;

// An HTTP server on a free loopback port, answering on its own thread while it lives.
class LoopbackServer {
 public:
  // The port is bound here, before the thread starts, so Url() is right as soon as the constructor
  // returns. listen_after_bind() blocks for as long as the server runs, which is why it has a
  // thread. The constructor then waits for is_running(), so a client can connect at once and the
  // destructor's stop() meets a server that is already listening.
  LoopbackServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes listen_after_bind() return, and only then can the join end. Without the join the
  // std::thread member would be destroyed while still joinable, which ends the process.
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  httplib::Server& Server() { return server_; }
  std::string Url() const { return Str("http://127.0.0.1:", port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class AdsServer : public AdsWorld {
 protected:
  // The order matters: the settings are written first, Reconfigure() picks them up, and only then
  // is the SDK initialised. The two seconds are ample for loopback; the test of failing servers
  // sets its own, shorter times.
  void UseServer(const std::string& url) {
    settings.server = url;
    settings.timeout = 2;
    Reconfigure();
    Sdk().Initialise();
    Simulate(0.5);
  }
  // One load of the interstitial unit; the error it failed with, or none.
  AdError LoadOnce() {
    // A default-made AdError means "no error" and converts to false, so the tests write
    // EXPECT_FALSE(LoadOnce()) for a load that worked.
    AdError failure;
    bool done = false;
    int a = Sdk().Interstitial().Loaded.Add([&] { done = true; });
    int b = Sdk().Interstitial().LoadFailed.Add([&](const AdError& e) {
      failure = e;
      done = true;
    });
    Sdk().Interstitial().Load();
    // The reply comes from a real socket, so the wait is measured on the real clock, while Frame()
    // keeps the game turning so that the result can be delivered. Ten seconds is far above any
    // timeout set here, so reaching it means that neither event came.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Frame();
    }
    // Both handlers hold references to this function's locals, so they must be gone before it
    // returns; a later load would otherwise write into a dead stack frame.
    Sdk().Interstitial().Loaded.Remove(a);
    Sdk().Interstitial().LoadFailed.Remove(b);
    // An EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(done) << "the load never ended";
    return failure;
  }
};

TEST_F(AdsServer, TheEndpointServesCreativesCountsImpressionsAndHearsNoDeviceIdUnderGdpr) {
  // Declared before the server, so it is destroyed after the server's thread has been joined. The
  // routes count into this very object, as the checks on it below show.
  adsroutes::AdCatalogue catalogue;
  for (const ads::AdCreative& c : SmallHouseAds(AdFormat::Interstitial)) ASSERT_TRUE(catalogue.Add(AdFormat::Interstitial, c));
  LoopbackServer server;
  adsroutes::AddAdsRoutes(server.Server(), catalogue);
  UseServer(server.Url());

  // Set before the load, because the request for a creative is the first thing that could carry
  // the device identifier.
  Sdk().SetGdpr(true);
  EXPECT_FALSE(LoadOnce());
  ASSERT_TRUE(Sdk().Interstitial().IsLoaded());
  const ads::AdCreative* creative = Sdk().Interstitial().Creative();
  EXPECT_EQ(creative->id, "interstitial-0");
  EXPECT_EQ(creative->title, "House ad 0");
  ASSERT_TRUE(creative->picture);
  EXPECT_EQ(creative->picture->Width(), 64);
  // Rows arrive the right way up: the top-left pixel is green, as it was painted.
  EXPECT_NEAR(creative->picture->GetPixel(0, 31).g, 31 / 32.0f, 0.01f);

  // Showing the ad is what reports an impression. The report travels over the network, so it has
  // to settle before the server's count is read.
  Sdk().Interstitial().Show();
  SettleNetwork();
  EXPECT_EQ(catalogue.Impressions("interstitial-0"), 1);
  EXPECT_EQ(catalogue.Requests(), 1);
  EXPECT_EQ(catalogue.RequestsWithDevice(), 0);
  EXPECT_EQ(catalogue.ImpressionsWithDevice(), 0) << "the impression must not name the device either";

  // Without the switch the device identifier goes along; the rewarded format has no creatives.
  Sdk().SetGdpr(false);
  Simulate(4);  // the card's countdown
  PressKey(Key::Escape);
  EXPECT_FALSE(LoadOnce());
  // The counts run on through the test: the first load left this at 0 and the second, made without
  // the switch, brings it to 1.
  EXPECT_EQ(catalogue.RequestsWithDevice(), 1);
  EXPECT_EQ(Sdk().Interstitial().Creative()->id, "interstitial-1");  // the next one in turn
  Sdk().Interstitial().Show();
  SettleNetwork();
  EXPECT_EQ(catalogue.ImpressionsWithDevice(), 1);

  httplib::Client client(server.Url());
  auto stats = client.Get("/ads/v1/stats");
  ASSERT_TRUE(stats);
  EXPECT_NE(stats->body.find("\"interstitial-0\":1"), std::string::npos) << stats->body;
  // A known format with nothing to serve is answered 204, while a format the endpoint does not
  // know is a bad request, 400.
  EXPECT_EQ(client.Get("/ads/v1/creative?format=rewarded")->status, 204);
  EXPECT_EQ(client.Get("/ads/v1/creative?format=banner")->status, 400);
  // Well-formed JSON is not enough: an impression for an id that is not in the catalogue is
  // refused, and the count read below shows that it left no trace.
  EXPECT_EQ(client.Post("/ads/v1/impression", "{\"id\": \"nope\", \"format\": \"rewarded\"}", "application/json")->status, 400);
  EXPECT_EQ(client.Post("/ads/v1/impression", "garbage", "application/json")->status, 400);
  EXPECT_EQ(catalogue.Impressions("nope"), 0);
}

TEST_F(AdsServer, ServersThatFailGiveLoadErrorsAndTheGameGoesOn) {
  LoopbackServer server;
  // Atomic because the handler runs on the server's threads, not on the test's.
  std::atomic<int> calls{0};
  server.Server().Get("/ads/v1/creative", [&calls](const httplib::Request&, httplib::Response& res) {
    // The number of the request picks the failure: the first sees 0, the second 1, and so on. The
    // table of cases below must therefore stay in the same order, with one load to each entry.
    switch (calls++) {
      case 0: res.set_content("<html>500 lines of a proxy page</html>", "text/html"); break;
      case 1: res.status = 503; break;
      // This reply passes as JSON and has the fields of a creative, so it fails one step later
      // than the proxy page: BadCreative for the picture, not BadReply.
      case 2: res.set_content(R"({"id": "x", "title": "T", "cta": "GO", "image": "aGVsbG8gd29ybGQ="})", "application/json"); break;
      case 3: res.status = 204; break;
      default: std::this_thread::sleep_for(std::chrono::milliseconds(700)); res.status = 204; break;
    }
  });
  struct Case {
    AdError::Code code;
    const char* text;
  } cases[] = {{AdError::BadReply, "not JSON"},
               {AdError::BadReply, "answered 503"},
               {AdError::BadCreative, "not an image"},
               {AdError::NoFill, "no fill"},
               {AdError::Timeout, "no answer within"}};
  settings.timeout = 0.5f;
  settings.server = server.Url();
  Reconfigure();
  Sdk().Initialise();
  Simulate(0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The handler sleeps 700 ms before its answer, so a limit of 0.3 s runs out well before it.
    // With a limit above 0.7 s the same request would end as 204, "no fill", instead.
    if (c.code == AdError::Timeout) {
      settings.timeout = 0.3f;
      Reconfigure();
    }
    AdError e = LoadOnce();
    EXPECT_EQ(e.code, c.code) << e.ToString();
    EXPECT_NE(e.ToString().find(c.text), std::string::npos) << e.ToString();
    EXPECT_FALSE(Sdk().Interstitial().IsLoaded());
  }

  // A server that is not there at all.
  settings.server = "http://127.0.0.1:1";
  Reconfigure();
  // Nothing is expected to listen on that port, so the connection itself fails, and that is told
  // apart from a server that is merely slow.
  AdError down = LoadOnce();
  EXPECT_EQ(down.code, AdError::Network) << down.ToString();
}

TEST_F(AdsServer, TheGameServerServesTheGamesOwnPostersWrittenByTheHouseAdsTool) {
  auto dir = FreshDataDir("ads-game-server");
  ASSERT_EQ(std::system((std::string(KM_HOUSEADS_BIN) + " --out " + (dir / "creatives").string() + " > /dev/null 2>&1").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "creatives" / "interstitial" / "track-1.json"));
  ::setenv("KOTAMOTO_ADS_DIR", (dir / "creatives").c_str(), 1);
  ::setenv("KOTAMOTO_ADS_DB", (dir / "ads.db").c_str(), 1);
  ServerProcess server(dir / "server");
  // The server process takes its environment from this one when it starts, so the variables are
  // set before. They are removed again before the result is asserted, since a failed ASSERT leaves
  // the test at once and would leave them set for later tests.
  bool started = server.Start();
  ::unsetenv("KOTAMOTO_ADS_DIR");
  ::unsetenv("KOTAMOTO_ADS_DB");
  ASSERT_TRUE(started) << server.Log();

  UseServer(server.Url());
  EXPECT_FALSE(LoadOnce());
  ASSERT_TRUE(Sdk().Interstitial().IsLoaded());
  std::string id = Sdk().Interstitial().Creative()->id;  // the folder's first, in name order
  EXPECT_EQ(Sdk().Interstitial().Creative()->title, "Twenty city tracks to unlock");
  EXPECT_EQ(Sdk().Interstitial().Creative()->picture->Width(), 960);
  Sdk().Interstitial().Show();
  SettleNetwork();
  httplib::Client client(server.Url());
  auto stats = client.Get("/ads/v1/stats");
  ASSERT_TRUE(stats);
  EXPECT_NE(stats->body.find("\"" + id + "\":1"), std::string::npos) << stats->body;
  // A creative that was not shown is listed too, with a count of 0, so the impression went to the
  // one on screen alone.
  EXPECT_NE(stats->body.find("\"track-1\":0"), std::string::npos) << stats->body;
  // The server's folder and its ads database lie inside dir, so the process is stopped before they
  // are deleted.
  server.Stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace km::test
