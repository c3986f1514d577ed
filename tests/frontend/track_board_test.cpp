// A track's leaderboard from its card: read from kotamoto-server on loopback through the bounded
// query, filled in when the reply comes, names drawn literally, the player's rank, the board
// offline, and replies that do not hold what a leaderboard holds.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <set>
#include <thread>

#include "app/MenuKeys.h"
#include "frontend/TrackBoardPanel.h"
#include "platform/online/Database.h"
#include "profile/GameProgress.h"
#include "profile/OnlineNames.h"
#include "profile/PersonalBests.h"
#include "tests/frontend/FrontendFixture.h"
#include "tests/platform/online/OnlineFixture.h"
#include "tests/support/ScreenFit.h"

namespace km::test {
namespace {

using json = nlohmann::json;

class TrackBoard : public FrontendWorld {
 protected:
  void SetUp() override {
    FrontendWorld::SetUp();
    server = std::make_unique<ServerProcess>(dataDir / "server");
    ASSERT_TRUE(server->Start()) << server->Log();
    UseServer(server->Url());
    GameProgress::UnlockUpTo(5);
  }
  void TearDown() override {
    OnlineNames::ResetForTests();
    server.reset();
    FrontendWorld::TearDown();
  }
  void UseServer(const std::string& url) {
    OnlineNames::ResetForTests();
    std::ofstream(dataDir / "deployment.json") << json{{"database", {{"url", url}, {"timeoutMs", 3000}}}}.dump();
  }
  // Another rider's times on a track, written by their own device.
  void Seed(int track, const std::string& key, const json& record) {
    online::DatabaseSettings s;
    s.url = server->Url();
    std::string error;
    auto r = online::MakeRestBackend(s, "device-" + key, error)->Patch({"leaderboard" + std::to_string(track), key}, record);
    ASSERT_TRUE(r.ok) << r.error;
  }
  // The track select, and the board of `track` opened by its card's button.
  TrackBoardPanel* OpenBoard(int track) {
    if (!world->LoadSceneNow("TrackSelect")) return nullptr;
    Frame();
    Node* card = Find("Card_" + std::to_string(track));
    Node* top = card ? card->FindChild("Top") : nullptr;
    if (!top) return nullptr;
    TapAt(top->Get<UiRect>()->ScreenBox().Centre());
    TrackBoardPanel* board = TrackBoardPanel::Current();
    if (board) PumpUntil([&] { return !board->Waiting(); });
    Frame();
    return board;
  }
  std::unique_ptr<ServerProcess> server;
};

TEST_F(TrackBoard, TheCardShowsTheTenFastestLapsLiterallyAndThePlayersRank) {
  const char* names[] = {"Ayu", "<b>Bold</b>", "Wahyu Setiawan Pratama", "", "Budi", "Citra",
                         "Dewi", "Eko",          "Fajar",                  "Gita", "Hadi", "Indra"};
  for (int i = 0; i < 12; ++i) {
    json record = {{"lapMs", 30000 + 1000 * i}};
    if (*names[i]) record["name"] = names[i];
    Seed(3, "r" + std::to_string(i), record);
  }
  Seed(3, "noLap", {{"name", "Joko"}, {"raceMs", 150000}});  // a race time but no lap: not on the board
  PlayerProfile::SaveName("Rossa");
  OnlineNames::UploadTrackBests(3, 33500, 0);
  PersonalBests::Submit(3, -1, 33.5f);
  ASSERT_TRUE(PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; }));

  // The card shows the player's rank when its board has been read; a track without a lap of
  // theirs is not read at all.
  auto rankOn = [&](int track) {
    Node* rank = Find("Card_" + std::to_string(track))->FindChild("Rank");
    return rank ? rank->Get<UiText>()->text : "<none>";
  };
  ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
  Frame();
  ASSERT_TRUE(PumpUntil([&] { return rankOn(3) != ""; }));
  EXPECT_EQ(rankOn(3), "RANK\n5");
  EXPECT_EQ(rankOn(1), "");
  UiLayout::UpdateAllNow();
  for (const std::string& misfit : CheckScreen(*world).misfits) ADD_FAILURE() << misfit;
  EXPECT_EQ(OnlineNames::RequestsInFlight(), 0);

  TrackBoardPanel* board = OpenBoard(3);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(world->ActiveSceneName(), "TrackSelect") << "the button opens the board, not the race";
  EXPECT_EQ(board->RowText(1), "1|Ayu|0:30.00");
  EXPECT_EQ(board->RowText(2), "2|<b>Bold<b>|0:31.00");  // as typed, less what names never hold
  EXPECT_EQ(board->RowText(3), "3|Wahyu Seti|0:32.00");
  EXPECT_EQ(board->RowText(4), "4|Racer|0:33.00");
  EXPECT_EQ(board->RowText(5), "5|Rossa|0:33.50");
  EXPECT_EQ(board->RowText(10), "10|Fajar|0:38.00");
  EXPECT_EQ(board->RowText(11), "");
  EXPECT_EQ(board->StatusText(), "YOUR RANK 5  \u00B7  0:33.50");
  for (UiText* t : world->FindAll<UiText>()) EXPECT_FALSE(t->richText) << t->text;
  for (vec2 shape : {vec2(1920, 1080), vec2(2340, 1080), vec2(1440, 1080)}) {
    Screen::SetSize(static_cast<int>(shape.x), static_cast<int>(shape.y));
    UiLayout::UpdateAllNow();
    for (const std::string& misfit : CheckScreen(*world).misfits) ADD_FAILURE() << shape.x << ": " << misfit;
  }
  Screen::SetSize(1280, 720);

  app::HandleBackKey(*world);  // the back key closes the board, and only the board
  Frame();
  EXPECT_EQ(TrackBoardPanel::Current(), nullptr);
  EXPECT_EQ(world->ActiveSceneName(), "TrackSelect");
  // A track nobody has ridden; the cross closes it too.
  board = OpenBoard(4);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->RowText(1), "");
  EXPECT_EQ(board->StatusText(), "No lap times on this track yet");
  ASSERT_TRUE(Tap("Btn_BoardClose"));
  Frame();
  EXPECT_EQ(TrackBoardPanel::Current(), nullptr);
}

TEST_F(TrackBoard, APlayerFarDownTheBoardSeesTheirExactRankSharedWithEqualLaps) {
  // 130 riders a tenth of a second apart, the second and third on the same lap; two more on the
  // player's lap, which 119 riders beat.
  for (int i = 0; i < 130; ++i) Seed(3, "r" + std::to_string(i), {{"name", "R" + std::to_string(i)}, {"lapMs", 30000 + 100 * (i == 2 ? 1 : i)}});
  Seed(3, "tieA", {{"name", "TieA"}, {"lapMs", 41900}});
  Seed(3, "tieB", {{"lapMs", 41900}});
  PlayerProfile::SaveName("Rossa");
  OnlineNames::UploadTrackBests(3, 41900, 0);
  PersonalBests::Submit(3, -1, 41.9f);
  ASSERT_TRUE(PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; }));

  ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
  Frame();
  UiText* rank = Find("Card_3")->FindChild("Rank")->Get<UiText>();
  ASSERT_TRUE(PumpUntil([&] { return rank->text != ""; }));
  EXPECT_EQ(rank->text, "RANK\n120");
  UiLayout::UpdateAllNow();
  for (const std::string& misfit : CheckScreen(*world).misfits) ADD_FAILURE() << misfit;

  TrackBoardPanel* board = OpenBoard(3);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->RowText(1), "1|R0|0:30.00");
  // Equal laps in either order: other riders' keys are not shown, so ties have no order to keep.
  EXPECT_EQ(std::set<std::string>({board->RowText(2), board->RowText(3)}),
            std::set<std::string>({"2|R1|0:30.10", "2|R2|0:30.10"}));
  EXPECT_EQ(board->RowText(4), "4|R3|0:30.30");
  EXPECT_EQ(board->StatusText(), "YOUR RANK 120  \u00B7  0:41.90");
}

TEST_F(TrackBoard, ARankThatCannotBeReadLeavesTheCardQuietAndSaysWhy) {
  // A server that holds the player's lap and answers the count with what each case says.
  const struct { const char* lap; const char* count; const char* card; const char* logged; } cases[] = {
      {"41900", "119", "RANK\n120", nullptr},
      {"41900", "0", "RANK\n1", nullptr},
      {"null", "0", "", nullptr},  // no lap of the player's stored: nothing to rank, nothing wrong
      {"41900", "\"many\"", "", "no whole number of riders"},
      {"41900", "-3", "", "no whole number of riders"},
      {"41900", "12.5", "", "no whole number of riders"},
      {"41900", R"({"a": {"lapMs": 30000}})", "", "no whole number of riders"},
      {"41900", "not json", "", "malformed reply"},
      {"\"fast\"", "0", "", "no whole number of milliseconds"},
  };
  PersonalBests::Submit(3, -1, 41.9f);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lap) + " / " + c.count);
    httplib::Server front;
    front.set_keep_alive_max_count(1);
    front.Get(R"(/leaderboard3/[^/]+/lapMs\.json)", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(c.lap, "application/json");
    });
    front.Get(R"(/leaderboard3\.json)", [&](const httplib::Request& req, httplib::Response& res) {
      bool asked = req.get_param_value("count") == "true" && req.get_param_value("orderBy") == "\"lapMs\"" &&
                   req.get_param_value("startAt") == "1" && req.get_param_value("endBefore") == c.lap;
      res.set_content(asked ? c.count : "{}", "application/json");
    });
    int port = front.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { front.listen_after_bind(); });
    UseServer("http://127.0.0.1:" + std::to_string(port));
    LogCapture log;
    ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
    Frame();
    ASSERT_TRUE(PumpUntil([] { return OnlineNames::RequestsInFlight() == 0; }));
    Frame();
    front.stop();
    serving.join();
    EXPECT_EQ(Find("Card_3")->FindChild("Rank")->Get<UiText>()->text, c.card);
    if (c.logged) {
      EXPECT_TRUE(log.ContainsWarning("rank on track 3 not read")) << c.logged;
      EXPECT_TRUE(log.ContainsWarning(c.logged));
    }
  }
}

TEST_F(TrackBoard, OfflineTheBoardSaysSoQuietlyAndWithoutAServerTheCardsHaveNone) {
  // Every card with its button, the widest numbers and bests included: all of it fits.
  GameProgress::UnlockUpTo(20);
  for (int track = 1; track <= 20; ++track) PersonalBests::Submit(track, 3599.9f, 599.9f);
  ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
  Frame();
  for (int row = 0; row < 4; ++row) {
    UiLayout::UpdateAllNow();
    ScreenCheck check = CheckScreen(*world);
    for (const std::string& misfit : check.misfits) ADD_FAILURE() << misfit;
    world->FindFirst<UiScrollView>()->SetVerticalNormalizedPosition(1 - static_cast<float>(row + 1) / 3.0f);
    Frame();
  }

  server->Stop();
  TrackBoardPanel* board = OpenBoard(2);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->StatusText(), "The leaderboard is offline");
  EXPECT_EQ(board->RowText(1), "");

  OnlineNames::ResetForTests();
  std::filesystem::remove(dataDir / "deployment.json");
  ASSERT_TRUE(world->LoadSceneNow("TrackSelect"));
  Frame();
  EXPECT_EQ(Find("Card_1")->FindChild("Top"), nullptr);
}

TEST_F(TrackBoard, AReplyThatIsNoLeaderboardIsLoggedAndShowsOnlyWhatCanBeRead) {
  const struct { const char* reply; const char* row1; const char* status; int malformed; } cases[] = {
      {R"({"a": "oops", "b": {"lapMs": "fast", "name": "Eko"}, "c": {"lapMs": 35000, "name": "Ok"},
          "d": {"lapMs": 36000, "name": ["x"]}, "e": {"lapMs": -5}})",
       "1|Ok|0:35.00", "Finish a race here to set your time", 3},
      {R"([1, 2, 3])", "", "The leaderboard could not be read", 1},
      {R"({"a": {"lapMs": 1e300}})", "", "The leaderboard could not be read", 1},
      {"not json at all", "", "The leaderboard is offline", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    httplib::Server front;
    front.set_keep_alive_max_count(1);  // so that stopping it waits for no idle connection
    front.Get(R"(/leaderboard3\.json)", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(c.reply, "application/json");
    });
    int port = front.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { front.listen_after_bind(); });
    UseServer("http://127.0.0.1:" + std::to_string(port));
    LogCapture log;
    TrackBoardPanel* board = OpenBoard(3);
    front.stop();
    serving.join();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->RowText(1), c.row1);
    EXPECT_EQ(board->StatusText(), c.status);
    if (c.malformed > 0)
      EXPECT_TRUE(log.ContainsWarning(Str(c.malformed, " malformed entries were left out")));
    else
      EXPECT_TRUE(log.ContainsWarning("leaderboard of track 3 not read"));
  }
}

}  // namespace
}  // namespace km::test
