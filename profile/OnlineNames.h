#pragma once
// The game's link to the outside world: the player's profile online, the pool of other players'
// racing names for the computer riders, and analytics events. A static class; every operation
// runs on the main thread and nothing the game needs waits for it. Without an online database
// (none is configured in this build) uploads are skipped and the pool stays empty; analytics
// events still go to the durable log in the data directory once initialisation has succeeded.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OnlineNames {
 public:
  static constexpr const char* NODE = "users";

  struct PlayerRank {
    std::string key;
    std::string name;
    int64_t races = 0;
  };

  OnlineNames() = delete;

  // Address of the hosted database: a deployment setting (KOTAMOTO_DB_URL), empty when none.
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
  // Racing names of other players, refilled only by a pool fetch. Possibly empty, never missing.
  static std::vector<std::string>& Pool();

  static void ResetForTests();

 private:
  static void EnsureInit(std::function<void()> callback);
  static void FinishInit(const std::string& dependencyStatus);
};
