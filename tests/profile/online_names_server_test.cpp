// The online service against kotamoto-server: the uploaded record, the name pool's filtering,
// cleaning and limits, a record held by another device, a server that goes away, and two
// players who meet as each other's computer riders, drawn literally in the standings.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/online/Database.h"
#include "platform/ui/UiText.h"
#include "platform/online/AnalyticsLog.h"
#include "profile/GameProgress.h"
#include "profile/GameSettings.h"
#include "profile/OnlineNames.h"
#include "profile/PersonalBests.h"
#include "profile/PlayerProfile.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/race/RaceFixture.h"

namespace {

using json = nlohmann::json;

class OnlineServer : public km::test::RaceArena {
 protected:
  void SetUp() override {
    RaceArena::SetUp();
    server = std::make_unique<km::test::ServerProcess>(dataDir / "server");
    ASSERT_TRUE(server->Start()) << server->Log();
    BecomePlayer(dataDir);
  }
  void TearDown() override {
    server.reset();
    RaceArena::TearDown();
  }

  // Switches this process to the player whose data lives in dir, as a fresh run of the game.
  void BecomePlayer(const std::filesystem::path& dir, int timeoutMs = 10000) {
    OnlineNames::ResetForTests();
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "deployment.json")
        << json{{"database", {{"url", server->Url()}, {"timeoutMs", timeoutMs}}}}.dump();
    km::Paths::SetDataDir(dir);
    km::Prefs::Reload();
  }

  // Another device writing its own record straight to the server (each key its own device
  // unless a secret is given).
  void Seed(const std::string& key, const json& record, const std::string& secret = "") {
    km::online::DatabaseSettings s;
    s.url = server->Url();
    std::string error;
    auto r = km::online::MakeRestBackend(s, secret.empty() ? "device-of-" + key : secret, error)->Patch({"users", key}, record);
    ASSERT_TRUE(r.ok) << r.error;
  }

  // As the operator, who sees a record whole.
  json ReadRecord(const std::string& key) {
    km::online::DatabaseSettings s;
    s.url = server->Url();
    s.authToken = km::test::kOperatorToken;
    std::string error;
    return km::online::MakeRestBackend(s, "reader", error)->Get({"users", key}, {}).snapshot.Value();
  }

  // The analytics events the server holds for this installation, as the operator sees them.
  json ServerEvents() {
    km::online::DatabaseSettings s;
    s.url = server->Url();
    s.authToken = km::test::kOperatorToken;
    std::string error;
    return km::online::MakeRestBackend(s, "reader", error)->Get({"events", OnlineNames::EventsRecordKey()}, {}).snapshot.Value();
  }

  static bool Synced() {
    return km::test::PumpUntil([] { return OnlineNames::Ready() && OnlineNames::RequestsInFlight() == 0; });
  }

  std::unique_ptr<km::test::ServerProcess> server;
};

TEST_F(OnlineServer, TheUploadedRecordCarriesTheWholeProfile) {
  PlayerProfile::SaveName("Rossa");
  PlayerProfile::RecordBikeUse(3);
  PlayerProfile::RecordBikeUse(3);
  PlayerProfile::RecordBikeUse(8);
  PlayerProfile::RecordRace();
  PlayerProfile::AddOwnedBike(6);
  GameProgress::UnlockUpTo(4);
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());

  json record = ReadRecord(PlayerProfile::RtdbKey());
  EXPECT_EQ(record["name"], "Rossa");
  EXPECT_EQ(record["named"], true);
  EXPECT_EQ(record["deviceId"], PlayerProfile::DeviceId());
  EXPECT_EQ(record["unlocked"], 4);
  EXPECT_EQ(record["races"], 1);
  EXPECT_EQ(record["bikes"], json::parse(R"({"owned": {"1": true, "6": true}, "usage": {"3": 2, "8": 1},
                                             "mostUsed": 3})"));
  EXPECT_TRUE(record["ts"].is_number_integer());
  EXPECT_EQ(record.dump().find(km::Prefs::GetString("online_secret")), std::string::npos);

  // A fresh player: "usage" is empty (the protocol stores no empty object) and "owned" holds bike 1.
  BecomePlayer(dataDir / "fresh");
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());
  record = ReadRecord(PlayerProfile::RtdbKey());
  EXPECT_EQ(record["name"], "player" + PlayerProfile::DeviceId());
  EXPECT_EQ(record["bikes"]["owned"], json({{"1", true}}));
  EXPECT_FALSE(record["bikes"].contains("usage"));
}

TEST_F(OnlineServer, ThePoolTakesOnlyOtherNamedPlayersCleanedAndOnce) {
  PlayerProfile::SaveName("Me");
  const struct { const char* key; json record; } others[] = {
      {"a", {{"name", "Ayu"}, {"named", true}}},
      {"b", {{"name", "Budi"}, {"named", "TrUe"}}},                  // text true in any case counts
      {"c", {{"name", "Citra"}, {"named", false}}},
      {"d", {{"name", "Dewi"}}},                                    // never said it is named
      {"e", {{"name", "Eko"}, {"named", "yes"}}},
      {"f", {{"name", "player123456"}, {"named", true}}},           // a default name is no name
      {"g", {{"name", ""}, {"named", true}}},
      {"h", {{"named", true}}},
      {"i", {{"name", "Ayu"}, {"named", true}}},                    // the same name again
      {"j", {{"name", "  \t\x01\x02 "}, {"named", true}}},          // nothing left once cleaned
      {"k", {{"name", "Bad\x1b[2J\xC2\x9Bname\x7f"}, {"named", true}}},
      {"l", {{"name", "<size=300>BIG</size>"}, {"named", true}}},
      {"m", {{"name", "Wahyu Setiawan Pratama"}, {"named", true}}},
      {"n", {{"name", 12345}, {"named", true}}},
      {"o", "not a record"},
  };
  for (const auto& o : others) Seed(o.key, o.record.is_object() ? o.record : json{{"x", o.record}});
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());
  // The pool comes in the order of the players' last visits, which these share to the millisecond.
  std::vector<std::string> pool = OnlineNames::Pool();
  std::sort(pool.begin(), pool.end());
  EXPECT_EQ(pool, (std::vector<std::string>{"12345", "<size=300>", "Ayu", "Bad2Jname", "Budi", "Wahyu Seti"}));
}

TEST_F(OnlineServer, AFullPoolIsAFairSampleOfDistinctNames) {
  for (int i = 0; i < 150; ++i)
    Seed("p" + std::to_string(i), {{"name", "Rider" + std::to_string(i % 100)}, {"named", true}});
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());
  const auto& pool = OnlineNames::Pool();
  EXPECT_EQ(pool.size(), OnlineNames::MaxPoolNames);
  EXPECT_EQ(std::set<std::string>(pool.begin(), pool.end()).size(), pool.size());
}

TEST_F(OnlineServer, TopPlayersComeMostRacesFirstUnderTheirKeyWhenNameless) {
  Seed("a", {{"name", "Ayu"}, {"races", 7}});
  Seed("b", {{"name", "Budi"}, {"races", "12"}});  // a number sent as text still counts
  Seed("c", {{"races", 3}});                       // no name: listed under the key it is shown under
  Seed("d", {{"name", "Dewi"}});                   // no races: 0, sorted first by the database
  Seed("e", {{"name", "Eko"}, {"races", "many"}});
  auto top = [](int limit) {
    std::vector<std::string> listed;
    bool done = false;
    OnlineNames::FetchTopPlayers(limit, [&](const std::vector<OnlineNames::PlayerRank>& ranks) {
      for (auto& r : ranks) listed.push_back(r.key + ":" + r.name + ":" + std::to_string(r.races));
      done = true;
    });
    EXPECT_TRUE(km::test::PumpUntil([&] { return done; }));
    return listed;
  };
  // Another device's key holds its device identifier, so a player is shown a stand-in for it.
  auto named = [](std::vector<std::string> listed) {
    for (std::string& entry : listed) {
      EXPECT_EQ(entry[0], '~') << entry;
      entry = entry.substr(entry.find(':') + 1);
      if (entry[0] == '~') entry = "(key)" + entry.substr(entry.find(':'));
    }
    return listed;
  };
  // The database orders numbers before texts, so the text "12" and "many" come last.
  EXPECT_EQ(named(top(0)), (std::vector<std::string>{"Eko:0", "Budi:12", "Ayu:7", "(key):3", "Dewi:0"}));
  EXPECT_EQ(named(top(2)), (std::vector<std::string>{"Eko:0", "Budi:12"}));
}

TEST_F(OnlineServer, AnotherDevicesRecordIsNotOverwritten) {
  PlayerProfile::SaveName("Rossa");
  std::string key = PlayerProfile::RtdbKey();
  Seed(key, {{"name", "Rossa"}, {"named", true}, {"races", 40}}, "the-first-device");
  km::LogCapture log;
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());
  EXPECT_TRUE(log.ContainsWarning("[OnlineNames] upload profil gagal: HTTP 401"));
  EXPECT_EQ(ReadRecord(key)["races"], 40);
}

TEST_F(OnlineServer, APoolFetchThatFailsAfterAGoodOneLeavesThePoolEmpty) {
  Seed("x", {{"name", "Ayu"}, {"named", true}});
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());
  EXPECT_EQ(OnlineNames::Pool().size(), 1u);

  server->Stop();
  km::LogCapture log;
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(km::test::PumpUntil([&] { return log.Contains("[OnlineNames] pool nama siap: 0"); }));
  EXPECT_TRUE(OnlineNames::Pool().empty());
  EXPECT_TRUE(log.ContainsWarning("[OnlineNames] baca pool gagal: "));
}

TEST_F(OnlineServer, ASlowServerNeverHoldsTheGameUp) {
  // A server that accepts connections and never answers: the kernel queues them, nobody reads.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  OnlineNames::ResetForTests();
  std::ofstream(dataDir / "deployment.json")
      << json{{"database", {{"url", "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port))}, {"timeoutMs", 600}}}}
             .dump();

  OnlineNames::Pool() = {"Earlier"};
  OnlineNames::SyncAndFetch();
  km::test::Plan().riders = 3;
  Load();  // a race starts while the fetch is out: it names its riders from what the pool holds
  Frames(5);
  EXPECT_FALSE(OnlineNames::Ready());
  EXPECT_EQ(OnlineNames::Pool(), std::vector<std::string>{"Earlier"});
  int named = 0;
  for (int i = 1; i < 3; ++i) named += Rider(i)->displayName == "Earlier" ? 1 : 0;
  EXPECT_EQ(named, 1);
  // The time-out ends the fetch: an empty pool, final for now.
  for (int i = 0; i < 2000 && !OnlineNames::Ready(); ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(OnlineNames::Ready());
  EXPECT_TRUE(OnlineNames::Pool().empty());
  ::close(listener);
}

TEST_F(OnlineServer, TwoPlayersRaceAgainstEachOthersNamesDrawnLiterally) {
  BecomePlayer(dataDir / "ayu");
  PlayerProfile::SaveName("<size=99>A");
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());

  BecomePlayer(dataDir / "budi");
  PlayerProfile::SaveName("Budi");
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());
  EXPECT_EQ(OnlineNames::Pool(), std::vector<std::string>{"<size=99>A"});

  km::test::Plan().riders = 2;
  Load();
  ASSERT_EQ(Rider(1)->displayName, "<size=99>A");
  Frames(2);
  // The live standings row shows the name as typed, at the row's own size.
  int rows = 0;
  for (km::UiText* text : world->FindAll<km::UiText>()) {
    if (text->text.find("<size=99>A") == std::string::npos) continue;
    ++rows;
    EXPECT_FALSE(text->richText);
    EXPECT_LT(text->PreferredHeight(), Manager()->lbRowHeight) << text->text;
  }
  EXPECT_GE(rows, 1);

  BecomePlayer(dataDir / "ayu");
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());
  EXPECT_EQ(OnlineNames::Pool(), std::vector<std::string>{"Budi"});
}

TEST_F(OnlineServer, TrackBestsGoToTheLeaderboardAndComeBackFastestFirst) {
  PlayerProfile::SaveName("Rossa");
  OnlineNames::UploadTrackBests(3, 40000, 210000);
  km::LogCapture log;
  OnlineNames::UploadTrackBests(3, 1000, 0);  // no bike laps track 3 in a second: not sent, logged
  EXPECT_TRUE(log.ContainsWarning("faster than any bike"));
  ASSERT_TRUE(km::test::PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; }));
  km::online::DatabaseSettings s;
  s.url = server->Url();
  std::string error;
  ASSERT_TRUE(km::online::MakeRestBackend(s, "other-device", error)
                  ->Patch({"leaderboard3", "other-1"}, {{"name", "Budi"}, {"lapMs", 35000}})
                  .ok);
  std::vector<std::string> listed;
  bool done = false;
  OnlineNames::FetchTrackTop(3, 10, [&](std::vector<OnlineNames::TrackTime> times) {
    for (auto& t : times) listed.push_back(km::Str(t.name, ":", t.lapMs, ":", t.raceMs, t.own ? ":own" : ""));
    done = true;
  });
  ASSERT_TRUE(km::test::PumpUntil([&] { return done; }));
  EXPECT_EQ(listed, (std::vector<std::string>{"Budi:35000:0", "Rossa:40000:210000:own"}));
}

TEST_F(OnlineServer, ANameSavedBeforeNamesWereCheckedStaysOnTheDeviceAndTheCountsStillArrive) {
  // The player's board record from before, under a name they may keep showing.
  PlayerProfile::SaveName("Rossa");
  OnlineNames::UploadTrackBests(3, 45000, 0);
  ASSERT_TRUE(km::test::PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; }));
  // Then a name the check refuses, as an earlier version stored it, and races on top.
  km::Prefs::SetString(PlayerProfile::K_NAME, "k0nt0l");
  km::Prefs::Flush();
  PlayerProfile::RecordRace();
  PlayerProfile::RecordRace();
  PersonalBests::Submit(3, 200.0f, 40.0f);
  BecomePlayer(dataDir);  // the next run of the game
  km::LogCapture log;
  ASSERT_TRUE(PlayerProfile::CheckStoredName());
  OnlineNames::SyncAndFetch();
  OnlineNames::UploadTrackBests(3, 40000, 200000);
  ASSERT_TRUE(Synced());
  ASSERT_TRUE(km::test::PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; }));
  EXPECT_FALSE(log.ContainsWarning("[OnlineNames] upload profil gagal")) << "the upload is not refused";
  EXPECT_FALSE(log.ContainsWarning("not stored"));

  json record = ReadRecord(PlayerProfile::RtdbKey());
  EXPECT_EQ(record["name"], "player" + PlayerProfile::DeviceId());
  EXPECT_EQ(record["named"], false);
  EXPECT_EQ(record["races"], 2);
  km::online::DatabaseSettings s;
  s.url = server->Url();
  s.authToken = km::test::kOperatorToken;
  std::string error;
  json board = km::online::MakeRestBackend(s, "reader", error)->Get({"leaderboard3", OnlineNames::EventsRecordKey()}, {}).snapshot.Value();
  EXPECT_EQ(board, json({{"lapMs", 40000}, {"raceMs", 200000}, {"ts", board["ts"]}})) << "listed without a name";
  // Nothing on the device was lost: the name waits for the prompt, the bests and counts stay.
  EXPECT_EQ(PlayerProfile::Name(), "k0nt0l");
  EXPECT_EQ(PlayerProfile::RaceCount(), 2);
  EXPECT_FLOAT_EQ(PersonalBests::For(3).bestLap, 40.0f);
  EXPECT_FALSE(log.Contains("k0nt0l")) << "the log never repeats the name";
}

TEST_F(OnlineServer, UsageEventsLeaveTheDeviceOnlyAfterThePlayerSaysYes) {
  OnlineNames::SyncAndFetch();  // the service starts before the question is answered: "app_open"
  ASSERT_TRUE(Synced());
  OnlineNames::LogEvent("race_start", "bike", 1);
  OnlineNames::SetAnalyticsConsent(false);
  OnlineNames::LogEvent("race_finish", "position", 4);
  EXPECT_FALSE(OnlineNames::Uploading());

  OnlineNames::SetAnalyticsConsent(true);
  EXPECT_TRUE(OnlineNames::Uploading());
  OnlineNames::LogEvent("race_finish", "position", 1);
  json events;
  ASSERT_TRUE(km::test::PumpUntil([&] { return (events = ServerEvents()).is_object(); }));
  // Only what was logged after the yes; everything stays in the local log.
  ASSERT_EQ(events.size(), 1u) << events.dump();
  EXPECT_EQ(events.begin().value()["params"]["position"], 1);
  EXPECT_EQ(km::Analytics::ReadEvents().size(), 4u);

  // A no stops the uploads at once, and a later run keeps to it.
  OnlineNames::SetAnalyticsConsent(false);
  OnlineNames::LogEvent("race_finish", "position", 2);
  BecomePlayer(dataDir);
  OnlineNames::SyncAndFetch();
  ASSERT_TRUE(Synced());
  EXPECT_EQ(GameSettings::Analytics(), AnalyticsConsent::No);
  EXPECT_FALSE(OnlineNames::Uploading());
  EXPECT_EQ(ServerEvents().size(), 1u);
}

TEST_F(OnlineServer, AFinishedRaceSendsThePlayersBestsOnTheTrackToItsLeaderboard) {
  PlayerProfile::SaveName("Rossa");
  // Bests from earlier races; the laps this test rides in a few frames are faster than any bike
  // and kept by neither the device nor the server.
  PersonalBests::SetFastestPossibleLap(5, 23.4f);
  PersonalBests::Submit(5, 300.0f, 61.25f);
  km::test::Plan().riders = 2;
  Load("GamePlay5");
  RunUntilStarted();
  RideLaps(Rider(0), km::test::Plan().totalLaps);
  Frame();
  ASSERT_TRUE(km::test::PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; }));
  std::vector<std::string> listed;
  bool done = false;
  OnlineNames::FetchTrackTop(5, 10, [&](std::vector<OnlineNames::TrackTime> times) {
    for (auto& t : times) listed.push_back(km::Str(t.name, ":", t.lapMs, ":", t.raceMs, t.own ? ":own" : ""));
    done = true;
  });
  ASSERT_TRUE(km::test::PumpUntil([&] { return done; }));
  EXPECT_EQ(listed, (std::vector<std::string>{"Rossa:61250:300000:own"}));
}

}  // namespace
