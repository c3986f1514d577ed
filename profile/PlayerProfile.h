#pragma once
// The player's identity and statistics on this device: racing name, device identifier, owned
// bikes, bike use and race count. A static face over the preference store with no cache: every
// read goes to the store and every change is flushed before it returns.
#include <string>
#include <vector>

class PlayerProfile {
 public:
  static constexpr const char* K_NAME = "pp_name";
  static constexpr const char* K_NAMED = "pp_named";
  static constexpr const char* K_PROMPTED = "pp_prompted";
  static constexpr const char* K_DEVICE = "pp_device";
  static constexpr const char* K_OWNED = "pp_owned";
  static constexpr const char* K_RACES = "pp_races";
  static constexpr int MaxNameLength = 10;  ///< longest racing name, in UTF-16 units
  static constexpr int BikeCount = 10;      ///< bikes are numbered 1..BikeCount

  PlayerProfile() = delete;

  // --- reads ---------------------------------------------------------------------
  static bool HasPrompted();
  static bool IsNamed();
  static std::string Name();
  // How the player is listed in the race standings: the racing name, or "You".
  static std::string RaceDisplayName();
  // The racing name when the player has one that other players may be shown; a name saved
  // before names were checked that fails the check now is not one (see NameRefused).
  static bool HasPublicName();
  // A name is stored but other players may not be shown it: it stays on this device (the race
  // standings show it to the player), the uploads go without it, and the name prompt asks for
  // another at the next garage visit.
  static bool NameRefused();
  // At start: says in the log once when the stored name is refused. Returns NameRefused.
  static bool CheckStoredName();
  // The public name, or "player" followed by the device identifier.
  static std::string UploadName();
  static std::string DeviceId();
  static std::string RtdbKey();
  static std::vector<int> OwnedBikes();  // never empty; a fresh list on every call
  static int BikeUsage(int id);
  static int MostUsedBike();
  static int RaceCount();

  // --- changes (each flushes) ------------------------------------------------------
  static void SaveName(const std::string& raw);
  static void SaveSkipped();
  static void AddOwnedBike(int bikeId);
  static void RecordBikeUse(int bikeId);
  static void RecordRace();

  // --- text ------------------------------------------------------------------------
  // Drops control characters and the characters the online database refuses in keys (. $ # [ ] /).
  static std::string Sanitize(const std::string& text);
  static std::string CleanName(const std::string& raw);
  // CleanName without its log line, safe on any thread; malformed tells whether broken bytes
  // were dropped.
  static std::string CleanNameQuiet(const std::string& raw, bool& malformed);

 private:
  static std::string UseKey(int n);
};
