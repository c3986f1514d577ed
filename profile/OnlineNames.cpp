#include "profile/OnlineNames.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <random>
#include <unordered_set>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/online/AnalyticsLog.h"
#include "platform/online/AnalyticsUpload.h"
#include "platform/online/Database.h"
#include "platform/online/DbPath.h"
#include "platform/online/Leaderboard.h"
#include "platform/online/NameFilter.h"
#include "platform/online/Secret.h"
#include "profile/GameProgress.h"
#include "profile/GameSettings.h"
#include "profile/PlayerProfile.h"

namespace {

using json = nlohmann::json;
using km::online::Database;
using km::online::DbResult;

struct State {
  bool ready = false;
  std::vector<std::string> pool;
  bool initStarted = false;
  bool initDone = false;
  bool initOk = false;
  std::unique_ptr<Database> root;
  std::unique_ptr<km::online::AnalyticsUploader> uploader;
  bool skipFailed = false;  // the earlier events could not be set aside: none may go this run
  std::vector<std::function<void()>> pending;
};

// Built on first use. The exit hook in FinishInit is registered after that, so it runs before this
// object is destroyed and can still use root.
State& S() {
  static State state;
  return state;
}

// FinishInit compares against this text; any other status is taken as the reason for a failure.
constexpr const char* kAvailable = "Available";

std::string DeviceSecret() { return km::online::InstallationSecret(); }

// The record under "events" for this installation. The device identifier alone is not enough:
// a reinstall (or a second copy of the game on one computer) keeps the identifier but makes a
// new secret, and the record of the first one would refuse it. A little of the secret's digest
// tells installations apart and gives nothing of the secret away.
std::string EventsKey() {
  return PlayerProfile::DeviceId() + "-" + km::online::Sha256Hex(DeviceSecret()).substr(0, 12);
}

// What a pool fetch makes of the "users" node on the worker thread, so that the main thread
// only swaps the finished list in.
struct PoolCandidates {
  std::vector<std::string> names;
  int malformed = 0;    // names that held broken text
  std::string failure;  // a walk that stopped early
};

// Accepts a JSON true or a text that reads "true" in any letter case, such as "TRUE". A missing
// child or any other text means not named.
bool CountsAsNamed(const km::online::DbSnapshot& record) {
  if (!record.HasChild("named")) return false;
  // Held by name: a reference into the temporary child would dangle at the end of the line.
  const km::online::DbSnapshot child = record.Child("named");
  const json& named = child.Value();
  if (named.is_boolean()) return named.get<bool>();
  std::string text = child.Text();
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text == "true";
}

PoolCandidates WalkPool(const km::online::DbSnapshot& users, const std::string& ownKey) {
  PoolCandidates out;
  std::unordered_set<std::string> seen;
  try {
    for (const auto& record : users.Children()) {
      if (record.Key() == ownKey || !CountsAsNamed(record) || !record.HasChild("name")) continue;
      std::string raw = record.Child("name").Text();
      if (raw.empty() || raw.rfind("player", 0) == 0) continue;
      bool broken = false;
      std::string name = OnlineNames::CleanPoolNameQuiet(raw, broken);
      out.malformed += broken ? 1 : 0;
      // A database that does not check names may still hold one unfit to show.
      if (name.empty() || !km::online::IsNameFitToShow(name) || !seen.insert(name).second) continue;
      out.names.push_back(std::move(name));
    }
  } catch (const std::exception& e) {
    out.failure = e.what();
  }
  if (out.names.size() > OnlineNames::MaxPoolNames) {
    // A fair sample, in delivered order, so that names late in key order get their turn too.
    std::mt19937 rng(std::random_device{}());
    std::vector<size_t> picks(out.names.size());
    for (size_t i = 0; i < picks.size(); ++i) picks[i] = i;
    std::shuffle(picks.begin(), picks.end(), rng);
    picks.resize(OnlineNames::MaxPoolNames);
    std::sort(picks.begin(), picks.end());
    std::vector<std::string> sample;
    for (size_t i : picks) sample.push_back(std::move(out.names[i]));
    out.names = std::move(sample);
  }
  return out;
}

struct TopWalk {
  std::vector<OnlineNames::PlayerRank> ranks;
  std::string failure;
};

// Keeps the delivered order, lowest race count first; FetchTopPlayers turns it round.
TopWalk WalkTop(const km::online::DbSnapshot& users) {
  TopWalk out;
  try {
    for (const auto& record : users.Children()) {
      OnlineNames::PlayerRank rank;
      rank.key = record.Key();
      rank.name = record.HasChild("name") ? record.Child("name").Text() : record.Key();
      std::string races = record.Child("races").Text();
      char* end = nullptr;
      // strtoll sets errno only on failure, so an old value has to be cleared first.
      errno = 0;
      long long n = std::strtoll(races.c_str(), &end, 10);
      // The whole text must be a number in range: "12" gives 12, while "12a", an empty text or an
      // overflow gives 0.
      rank.races = (!races.empty() && *end == '\0' && errno == 0) ? n : 0;
      out.ranks.push_back(std::move(rank));
    }
  } catch (const std::exception& e) {
    out.failure = e.what();
  }
  return out;
}

}  // namespace

std::string OnlineNames::EventsRecordKey() { return EventsKey(); }

std::string OnlineNames::DB_URL() { return km::online::LoadDatabaseSettings().url; }

bool OnlineNames::Ready() { return S().ready; }
// Hands out the live list. A finished fetch clears and replaces it, so references to its names
// must not be kept across frames.
std::vector<std::string>& OnlineNames::Pool() { return S().pool; }
int OnlineNames::RequestsInFlight() { return S().root ? S().root->Outstanding() : 0; }

std::string OnlineNames::CleanPoolName(const std::string& raw) {
  bool malformed = false;
  return CleanPoolNameQuiet(raw, malformed);
}

std::string OnlineNames::CleanPoolNameQuiet(const std::string& raw, bool& malformed) {
  // The racing-name rules drop the C0 controls; a name from the network loses DEL and the C1
  // controls (U+0080..U+009F) as well, which no one types but anyone can send.
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(raw[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    text.push_back(raw[i]);
  }
  return PlayerProfile::CleanNameQuiet(text, malformed);
}

namespace {
// Events are stored only once the online service is up; a run without it keeps none, and says so
// once, so that a gap in the analytics (a full disk at start) can be told from a quiet player.
void AnalyticsOffForTheRun(const std::string& why) {
  km::LogWarning("[Analytics] off for this run, no event is kept: " + why);
}

void EventNotStored(const std::string& name, const char* why) {
  static bool said = false;
  if (said) return;
  said = true;
  km::LogWarning(km::Str("[Analytics] the event \"", name, "\" could not be stored (", why,
                         "); later events are tried again, and this is said only once"));
}
}  // namespace

// The callback runs before this returns, both on the first call, which finishes initialisation on
// the spot, and on later ones. Only a call made while initialisation is under way is left in the
// pending list.
void OnlineNames::EnsureInit(std::function<void()> callback) {
  State& s = S();
  if (s.initDone) {
    if (callback) callback();
    return;
  }
  // Queued before the start check, so the request that triggers initialisation is served by
  // FinishInit like the others.
  if (callback) s.pending.push_back(std::move(callback));
  if (s.initStarted) return;
  s.initStarted = true;
  // The dependency check is local (can the data directory hold the records and events?), so
  // its answer is known at once.
  auto reason = km::Analytics::Unavailable();
  FinishInit(reason ? *reason : kAvailable);
}

void OnlineNames::FinishInit(const std::string& dependencyStatus) {
  State& s = S();
  s.initDone = true;
  if (dependencyStatus != kAvailable) {
    km::LogWarning("[OnlineNames] Dependensi layanan online tidak tersedia: " + dependencyStatus);
    AnalyticsOffForTheRun(dependencyStatus);
  } else {
    km::online::DatabaseSettings settings = km::online::LoadDatabaseSettings();
    std::string error;
    std::unique_ptr<km::online::DbBackend> backend;
    if (settings.url.empty()) {
      km::Log("[OnlineNames] no online database configured; the profile stays on this device");
      backend = km::online::MakeEmbeddedBackend((km::Paths::DataDir() / "online.db").string(), DeviceSecret(), error);
    } else {
      // The address may carry credentials, so it is never written to the log.
      backend = km::online::MakeRestBackend(settings, DeviceSecret(), error);
    }
    if (!backend) {
      km::LogWarning("[OnlineNames] init DB gagal: " + error);
      AnalyticsOffForTheRun(error);
    } else {
      s.root = std::make_unique<Database>(std::move(backend));
      s.initOk = true;
      // A run that ends right after a race still sends the profile it just pushed.
      static bool exitHook = false;
      if (!exitHook) {
        exitHook = true;
        std::atexit([] {
          if (S().root) S().root->FinishWithin(1.5);
        });
      }
      try {
        km::Analytics::SetCollectionEnabled(true);
        km::Analytics::LogEvent("app_open");
      } catch (const std::exception& e) {
        km::LogWarning(std::string("[Analytics] init: ") + e.what());
      }
      StartUploads();
    }
  }
  std::vector<std::function<void()>> callbacks;
  callbacks.swap(s.pending);
  for (auto& callback : callbacks) {
    try {
      callback();
    } catch (...) {
      // One failing request must not keep the later ones from running.
    }
  }
}

// Events reach a server only when there is one (the embedded database has no use for them) and
// only once the player has said yes.
void OnlineNames::StartUploads() {
  State& s = S();
  if (s.uploader || !s.initOk || GameSettings::Analytics() != AnalyticsConsent::Yes || s.skipFailed) return;
  km::online::DatabaseSettings settings = km::online::LoadDatabaseSettings();
  if (settings.url.empty()) return;
  std::string error;
  if (auto backend = km::online::MakeRestBackend(settings, DeviceSecret(), error))
    s.uploader = std::make_unique<km::online::AnalyticsUploader>(std::move(backend),
                                                                 std::vector<std::string>{EVENTS_NODE, EventsKey()});
  else
    km::LogWarning("[Analytics] uploads off for this run: " + error);
}

void OnlineNames::SetAnalyticsConsent(bool yes) {
  State& s = S();
  const bool was = GameSettings::Analytics() == AnalyticsConsent::Yes;
  GameSettings::SetAnalytics(yes ? AnalyticsConsent::Yes : AnalyticsConsent::No);
  km::Log(std::string("[Analytics] uploads ") + (yes ? "allowed" : "not allowed") + " by the player");
  if (!yes) {
    s.uploader.reset();  // a batch under way is cut off; what it held stays in the local log
    return;
  }
  // What was logged before the yes was not the player's to give: it never leaves the device.
  if (!was && !km::online::AnalyticsUploader::SkipLogged()) s.skipFailed = true;
  StartUploads();
}

bool OnlineNames::Uploading() { return S().uploader != nullptr; }

void OnlineNames::UploadProfile() {
  State& s = S();
  try {
    json owned = json::object();
    for (int bike : PlayerProfile::OwnedBikes()) owned[std::to_string(bike)] = true;
    json usage = json::object();
    for (int bike = 1; bike <= PlayerProfile::BikeCount; ++bike)
      if (int uses = PlayerProfile::BikeUsage(bike); uses > 0) usage[std::to_string(bike)] = uses;
    json bikes = {{"owned", owned}, {"usage", usage}, {"mostUsed", PlayerProfile::MostUsedBike()}};
    json update = {{"name", PlayerProfile::UploadName()},
                   {"named", PlayerProfile::HasPublicName()},
                   {"deviceId", PlayerProfile::DeviceId()},
                   {"unlocked", GameProgress::UnlockedLevels()},
                   {"bikes", bikes},
                   {"races", PlayerProfile::RaceCount()},
                   {"ts", {{".sv", "timestamp"}}}};
    std::string key = PlayerProfile::RtdbKey();
    std::string problem = km::online::KeyProblem(key);
    if (!problem.empty()) throw std::runtime_error("record key refused (" + problem + ")");
    // Not awaited; a refusal is worth a line in the log, success is not.
    s.root->Patch({NODE, key}, std::move(update), [](const DbResult& r) {
      if (!r.ok) km::LogWarning("[OnlineNames] upload profil gagal: " + r.error);
    });
  } catch (const std::exception& e) {
    km::LogWarning(std::string("[OnlineNames] upload profil gagal: ") + e.what());
  }
}

void OnlineNames::FetchPool() {
  std::string ownKey = PlayerProfile::RtdbKey();
  km::online::DbQuery recent;
  recent.orderBy = "ts";
  recent.limitToLast = PoolQueryRecords;
  S().root->Get(
      {NODE}, recent,
      [ownKey](DbResult& r) {
        if (r.ok && r.snapshot.Exists()) r.prepared = WalkPool(r.snapshot, ownKey);
        r.snapshot = {};  // every record is freed here, not on the main thread
      },
      [](DbResult r) {
        State& s = S();
        s.pool.clear();
        if (!r.ok) km::LogWarning("[OnlineNames] baca pool gagal: " + r.error);
        if (auto* found = std::any_cast<PoolCandidates>(&r.prepared)) {
          s.pool = std::move(found->names);
          if (found->malformed > 0)
            km::LogWarning(km::Str("[OnlineNames] ", found->malformed,
                                   " pool names held malformed text; the broken bytes were dropped"));
          if (!found->failure.empty()) km::LogWarning("[OnlineNames] parse pool gagal: " + found->failure);
        }
        s.ready = true;
        km::Log("[OnlineNames] pool nama siap: " + std::to_string(s.pool.size()));
      });
}

void OnlineNames::SyncAndFetch() {
  EnsureInit([] {
    State& s = S();
    if (s.initOk && s.root) {
      UploadProfile();
      FetchPool();
    } else {
      // Without a database no fetch will follow, so the pool is declared final as it stands.
      s.ready = true;
    }
  });
}

// Leaves the pool and ready alone, unlike SyncAndFetch.
void OnlineNames::PushProfile() {
  EnsureInit([] {
    if (S().initOk && S().root) UploadProfile();
  });
}

void OnlineNames::FetchTopPlayers(int limit, std::function<void(std::vector<PlayerRank>)> callback) {
  EnsureInit([limit, callback = std::move(callback)] {
    State& s = S();
    if (!s.initOk || !s.root) {
      if (callback) callback({});
      return;
    }
    km::online::DbQuery query;
    query.orderBy = "races";
    // Results are ordered by rising race count, so the last entries are the most active players. A
    // limit of zero or less sets no bound.
    if (limit > 0) query.limitToLast = limit;
    s.root->Get(
        {NODE}, query,
        [](DbResult& r) {
          if (r.ok && r.snapshot.Exists()) r.prepared = WalkTop(r.snapshot);
          r.snapshot = {};
        },
        [callback](DbResult r) {
          std::vector<PlayerRank> ranks;
          if (auto* walk = std::any_cast<TopWalk>(&r.prepared)) {
            // A walk that stopped early still delivers the ranks it had read.
            ranks = std::move(walk->ranks);
            if (!walk->failure.empty()) km::LogWarning("[OnlineNames] fetch top gagal: " + walk->failure);
          }
          // For counts 2, 5 and 9 with limit 2, the query delivers 5, 9 and the caller gets 9, 5.
          std::reverse(ranks.begin(), ranks.end());
          // Also reached after a failed request, with an empty list, so the caller gets an answer
          // either way.
          if (callback) callback(std::move(ranks));
        });
  });
}

void OnlineNames::UploadTrackBests(int track, int64_t lapMs, int64_t raceMs) {
  EnsureInit([track, lapMs, raceMs] {
    State& s = S();
    if (!s.initOk || !s.root || km::online::LeaderboardTrack(km::online::LeaderboardNode(track)) == 0) return;
    if (lapMs <= 0 && raceMs <= 0) return;
    // The server refuses a time no bike could ride; such a time is a fault here, not worth a trip.
    if ((lapMs > 0 && lapMs < km::online::FastestLapMs(track)) ||
        (raceMs > 0 && raceMs < km::online::FastestRaceMs(track))) {
      km::LogWarning(km::Str("[OnlineNames] track ", track, " times ", lapMs, " / ", raceMs,
                             " ms are faster than any bike can ride there; not sent"));
      return;
    }
    // Other players see the racing name; a player without one (or with one stored before names
    // were checked, which the server would refuse with the times) is listed without it, and a
    // name sent earlier goes.
    json update = {{"ts", {{".sv", "timestamp"}}},
                   {"name", PlayerProfile::HasPublicName() ? json(PlayerProfile::Name()) : json(nullptr)}};
    if (lapMs > 0) update["lapMs"] = lapMs;
    if (raceMs > 0) update["raceMs"] = raceMs;
    s.root->Patch({km::online::LeaderboardNode(track), EventsKey()}, std::move(update), [track](DbResult r) {
      if (!r.ok) km::LogWarning(km::Str("[OnlineNames] track ", track, " times not stored: ", r.error));
    });
  });
}

namespace {
// One record of a leaderboard reply; false for one that is not a record with a whole positive lap.
bool ReadTrackTime(const km::online::DbSnapshot& record, const std::string& ownKey, OnlineNames::TrackTime& t) {
  const json& value = record.Value();
  if (!value.is_object()) return false;
  auto lap = value.find("lapMs");
  if (lap == value.end() || !lap->is_number_integer() || lap->get<int64_t>() <= 0) return false;
  t.lapMs = lap->get<int64_t>();
  auto race = value.find("raceMs");
  t.raceMs = race != value.end() && race->is_number_integer() && race->get<int64_t>() > 0 ? race->get<int64_t>() : 0;
  auto name = value.find("name");
  t.name = name != value.end() && name->is_string() ? OnlineNames::CleanPoolName(name->get<std::string>()) : "";
  if (!km::online::IsNameFitToShow(t.name)) t.name.clear();
  t.own = record.Key() == ownKey;
  return true;
}

OnlineNames::TrackBoard WalkBoard(const km::online::DbSnapshot& node, const std::string& ownKey) {
  OnlineNames::TrackBoard board;
  board.reached = true;
  if (!node.Exists()) return board;  // nobody has a time here yet
  if (!node.Value().is_object()) {
    board.malformed = 1;
    return board;
  }
  for (const auto& record : node.Children()) {
    OnlineNames::TrackTime t;
    // A rider with a race time but no lap yet is no entry; anything else unreadable is counted.
    if (ReadTrackTime(record, ownKey, t)) board.times.push_back(std::move(t));
    else if (!record.Value().is_object() || record.Value().contains("lapMs")) ++board.malformed;
  }
  // Fastest first whatever order the reply came in; equal laps keep it, and share a rank.
  std::stable_sort(board.times.begin(), board.times.end(),
                   [](const auto& a, const auto& b) { return a.lapMs < b.lapMs; });
  for (size_t i = 0; i < board.times.size(); ++i)
    board.times[i].rank = i > 0 && board.times[i].lapMs == board.times[i - 1].lapMs ? board.times[i - 1].rank
                                                                                    : static_cast<int64_t>(i) + 1;
  return board;
}
}  // namespace

void OnlineNames::FetchTrackTop(int track, int count, std::function<void(std::vector<TrackTime>)> callback) {
  FetchTrackBoard(track, count, [callback = std::move(callback)](TrackBoard board) {
    if (callback) callback(std::move(board.times));
  });
}

void OnlineNames::FetchTrackBoard(int track, int count, std::function<void(TrackBoard)> callback) {
  EnsureInit([track, count, callback = std::move(callback)] {
    State& s = S();
    if (!s.initOk || !s.root || km::online::LeaderboardTrack(km::online::LeaderboardNode(track)) == 0) {
      if (callback) callback({});
      return;
    }
    // Ordered by the indexed lap time and limited: the server answers from its index, and the
    // reply costs the same with ten riders on the track as with a million.
    km::online::DbQuery fastest("lapMs");
    fastest.startAt = 1;  // riders with a race time alone have no lap and no place here
    fastest.limitToFirst = std::clamp(count, 1, 100);
    std::string ownKey = EventsKey();
    s.root->Get(
        {km::online::LeaderboardNode(track)}, fastest,
        [ownKey](DbResult& r) {
          if (r.ok) r.prepared = WalkBoard(r.snapshot, ownKey);
          r.snapshot = {};
        },
        [track, callback](DbResult r) {
          TrackBoard board;
          if (auto* found = std::any_cast<TrackBoard>(&r.prepared)) board = std::move(*found);
          if (!r.ok) km::LogWarning(km::Str("[OnlineNames] leaderboard of track ", track, " not read: ", r.error));
          if (board.malformed > 0)
            km::LogWarning(km::Str("[OnlineNames] leaderboard of track ", track, ": ", board.malformed,
                                   " malformed entries were left out"));
          if (callback) callback(std::move(board));
        });
  });
}

namespace {
void RankNotRead(int track, const std::string& why) {
  km::LogWarning(km::Str("[OnlineNames] rank on track ", track, " not read: ", why));
}

// The riders with a faster lap than lapMs on the track, counted by the server.
void CountFaster(Database& root, int track, int64_t lapMs, std::function<void(OnlineNames::TrackRank)> callback) {
  km::online::DbQuery faster("lapMs");
  faster.count = true;
  faster.startAt = 1;  // laps only: a rider with a race time alone has none
  faster.endBefore = lapMs;
  root.Get({km::online::LeaderboardNode(track)}, faster, nullptr, [track, lapMs, callback](DbResult r) {
    OnlineNames::TrackRank rank;
    const json& n = r.snapshot.Value();
    if (!r.ok) {
      RankNotRead(track, r.error);
    } else if (!n.is_number_integer() || n.get<int64_t>() < 0 || n.get<int64_t>() >= INT64_MAX - 1) {
      RankNotRead(track, "the count in the reply is no whole number of riders");
    } else {
      rank = {true, n.get<int64_t>() + 1, lapMs};
    }
    if (callback) callback(rank);
  });
}
}  // namespace

void OnlineNames::FetchTrackRank(int track, std::function<void(TrackRank)> callback) {
  EnsureInit([track, callback = std::move(callback)] {
    State& s = S();
    if (!s.initOk || !s.root || km::online::LeaderboardTrack(km::online::LeaderboardNode(track)) == 0) {
      if (callback) callback({});
      return;
    }
    // The lap the server holds, which is what the other riders are ranked by: the one on this
    // device may not have reached it (yet).
    s.root->Get({km::online::LeaderboardNode(track), EventsKey(), "lapMs"}, {}, nullptr, [track, callback](DbResult r) {
      const json& lap = r.snapshot.Value();
      if (!r.ok) {
        RankNotRead(track, r.error);
      } else if (lap.is_null()) {
        if (callback) callback({true, 0, 0});  // no lap of the player's there yet
        return;
      } else if (!lap.is_number_integer() || lap.get<int64_t>() <= 0) {
        RankNotRead(track, "the stored lap in the reply is no whole number of milliseconds");
      } else if (State& now = S(); now.root) {
        CountFaster(*now.root, track, lap.get<int64_t>(), callback);
        return;
      }
      if (callback) callback({});
    });
  });
}

void OnlineNames::LogEvent(const std::string& name) {
  if (!S().initOk) return;
  try {
    km::Analytics::LogEvent(name);
    if (S().uploader) S().uploader->Notify();
  } catch (const std::exception& e) {
    EventNotStored(name, e.what());
  }
}

void OnlineNames::LogEvent(const std::string& name, const std::string& parameter, int64_t value) {
  if (!S().initOk) return;
  try {
    km::Analytics::LogEvent(name, parameter, value);
    if (S().uploader) S().uploader->Notify();
  } catch (const std::exception& e) {
    EventNotStored(name, e.what());
  }
}

void OnlineNames::FinishWithin(double seconds) {
  if (S().root) S().root->FinishWithin(seconds);
}

void OnlineNames::ResetForTests() {
  State& s = S();
  s.uploader.reset();
  s.root.reset();
  // Replacing the state also drops queued requests without running their callbacks. The uploader
  // and the database are released before this, in that order.
  s = State{};
  km::Analytics::ResetForTests();
}
