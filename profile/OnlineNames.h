#pragma once
// The game's link to the outside world: the player's profile online, the pool of other players'
// racing names for the computer riders, and analytics events. A static class; every operation
// runs on the main thread and nothing the game needs waits for it: requests run on the
// database client's worker thread and their completions come back on the main thread at the
// start of a frame.
//
// Where the records go is a deployment setting (platform/online/Deployment.h): with none, the
// embedded database in the data directory (so a player sees their own earlier names); with an
// address, the hosted database or kotamoto-server. Analytics events go to the durable log in
// the data directory once initialisation has succeeded and, with a server and the player's yes,
// are uploaded from there in batches.
//
// Initialisation: not started -> running (requests wait in the pending list, in order) ->
// finished well (database open, analytics on) or finished badly. Both ends are final for the run.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OnlineNames {
 public:
  static constexpr const char* NODE = "users";
  // Where each device's analytics events are uploaded, one record per device.
  static constexpr const char* EVENTS_NODE = "events";
  // Most names the pool keeps; a race needs a handful, the rest is variety.
  static constexpr size_t MaxPoolNames = 64;
  // Records a pool fetch asks for: the players seen most recently (ordered by "ts"), so that a
  // garage visit costs the same with a hundred players as with a million.
  static constexpr int PoolQueryRecords = 200;

  struct PlayerRank {
    std::string key;
    std::string name;
    int64_t races = 0;
  };

  OnlineNames() = delete;

  // Address of the online database from the deployment settings; empty for the embedded one.
  static std::string DB_URL();

  // Once initialised: uploads the profile and refreshes the pool, or marks the pool final.
  static void SyncAndFetch();
  // Once initialised: uploads the profile when a database is open; otherwise nothing.
  static void PushProfile();
  // The callback runs exactly once, with the most active players first (empty when offline).
  static void FetchTopPlayers(int limit, std::function<void(std::vector<PlayerRank>)> callback);
  // Dropped unless initialisation has succeeded; a failing logger is swallowed.
  static void LogEvent(const std::string& name);
  static void LogEvent(const std::string& name, const std::string& parameter, int64_t value);

  static bool Ready();
  // Racing names of other players, refilled only by a pool fetch: cleaned, distinct, at most
  // MaxPoolNames. Possibly empty, never missing. Names are data: draw them literally.
  static std::vector<std::string>& Pool();

  // A name from the network as the pool keeps it: control characters and malformed text
  // removed, blanks trimmed, cut to the racing-name length. Empty when nothing is left.
  static std::string CleanPoolName(const std::string& raw);
  // The same without a log line, for any thread; malformed tells whether bytes were dropped.
  static std::string CleanPoolNameQuiet(const std::string& raw, bool& malformed);

  // One entry of a track's leaderboard; own is this installation's.
  struct TrackTime {
    std::string name;
    int64_t lapMs = 0;   ///< best lap (ms); 0: none
    int64_t raceMs = 0;  ///< best race (ms); 0: none
    bool own = false;
    int64_t rank = 0;    ///< 1 for the fastest lap; equal laps share a rank (1, 2, 2, 4)
  };
  // Once initialised: stores the player's bests on the track's leaderboard (times in ms; 0 or
  // less: none to give), under the racing name when the player has one fit to show. Refused by
  // the server when faster than the track can be ridden.
  static void UploadTrackBests(int track, int64_t lapMs, int64_t raceMs);
  // The `count` (1..100) fastest laps on the track, fastest first; the callback runs exactly
  // once, on the main thread (with an empty list when offline).
  static void FetchTrackTop(int track, int count, std::function<void(std::vector<TrackTime>)> callback);
  // The same with what became of the read: reached is false when offline or the read failed;
  // malformed counts entries of the reply that were left out (each read logs them once).
  // Names are cleaned and capped; one other players may not see is empty.
  struct TrackBoard {
    bool reached = false;
    std::vector<TrackTime> times;
    int malformed = 0;
  };
  static void FetchTrackBoard(int track, int count, std::function<void(TrackBoard)> callback);
  // Where the player's lap stored on the track's leaderboard stands among every rider's there,
  // however many: 1 + the riders with a faster lap (equal laps share a rank), counted by the
  // server from its index. rank is 0 when the player has no lap stored there, and also when the
  // service is offline or its reply is malformed (reached false; each logged).
  struct TrackRank {
    bool reached = false;
    int64_t rank = 0;
    int64_t lapMs = 0;  ///< the lap the rank is of, as stored online
  };
  static void FetchTrackRank(int track, std::function<void(TrackRank)> callback);

  // The player's answer on sharing usage analytics: stored, and the uploads start or stop at
  // once. Events logged before a yes stay on the device; the local log keeps every event.
  static void SetAnalyticsConsent(bool yes);
  // Whether events are being uploaded now (a yes, a server, the service up).
  static bool Uploading();

  // This installation's record under EVENTS_NODE (and on each leaderboard).
  static std::string EventsRecordKey();
  // Database requests sent and not completed yet (tests and tools wait on this).
  static int RequestsInFlight();
  // Lets the database requests under way finish for at most this long (the game is ending).
  static void FinishWithin(double seconds);
  // Shuts the service down (waits for the worker threads) and forgets everything.
  static void ResetForTests();

 private:
  static void EnsureInit(std::function<void()> callback);
  static void FinishInit(const std::string& dependencyStatus);
  static void UploadProfile();
  static void StartUploads();
  static void FetchPool();
};
