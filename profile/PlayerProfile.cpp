#include "profile/PlayerProfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/core/Random.h"
#include "platform/online/NameFilter.h"
#include "platform/online/Secret.h"

namespace {

// Only exactly 1 counts as set; a missing key or another number reads as false.
bool Flag(const char* key) { return km::Prefs::GetInt(key, 0) == 1; }

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string Trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && IsBlank(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(begin, end - begin);
}

// Length in bytes of the UTF-8 sequence starting with this lead byte; 0 when it cannot lead.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong forms, and nothing above F4 leads a valid character;
  // continuation bytes 80..BF end up at 0 too.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Keeps the first maxUnits UTF-16 units of a UTF-8 text. A character outside the basic plane
// takes two units; one that would be cut in half is dropped whole rather than stored broken.
// Malformed bytes are dropped too, so a name from outside always stores as valid text.
std::string FirstUtf16Units(const std::string& s, int maxUnits, bool& malformed) {
  std::string out;
  int units = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = SequenceLength(static_cast<unsigned char>(s[i]));
    bool ok = len > 0 && i + len <= s.size();
    // Continuation bytes have the bit pattern 10xxxxxx, which the mask C0 and value 80 test.
    for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      malformed = true;
      // Skips one byte, not the announced length, so a good character after a bad lead survives:
      // C3 41 loses C3 and keeps "A".
      ++i;
      continue;
    }
    int need = len == 4 ? 2 : 1;
    // With a limit of 10 and 9 units used, a four-byte character would make 11, so the text ends
    // there. Malformed bytes beyond the cut aren't looked at or reported.
    if (units + need > maxUnits) break;
    units += need;
    out.append(s, i, len);
    i += len;
  }
  return out;
}

bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number, so "3x" is refused. errno tells an overflow from a real limit
  // value.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE) return false;
  // long is wider than int on some platforms, so the range is checked before the cast.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

// Counters stop at the largest value instead of wrapping round to negative.
int Incremented(int count) { return count == std::numeric_limits<int>::max() ? count : count + 1; }

}  // namespace

bool PlayerProfile::HasPrompted() { return Flag(K_PROMPTED); }
bool PlayerProfile::IsNamed() { return Flag(K_NAMED); }
std::string PlayerProfile::Name() { return km::Prefs::GetString(K_NAME, ""); }
std::string PlayerProfile::RaceDisplayName() { return IsNamed() ? Name() : "You"; }
bool PlayerProfile::NameRefused() { return IsNamed() && !km::online::IsNameFitToShow(Name()); }
bool PlayerProfile::HasPublicName() { return IsNamed() && !NameRefused(); }
std::string PlayerProfile::UploadName() { return HasPublicName() ? Name() : "player" + DeviceId(); }

bool PlayerProfile::CheckStoredName() {
  if (!NameRefused()) return false;
  // Not the name itself: people read the log too.
  km::LogWarning("[PlayerProfile] the stored racing name may not be shown to other players; it stays on this "
                 "device, the profile goes online without it, and the name prompt asks for another");
  return true;
}
std::string PlayerProfile::RtdbKey() { return Sanitize(UploadName()) + "_" + DeviceId(); }
// A counter below zero can only come from a damaged store; it reads as no use at all.
int PlayerProfile::BikeUsage(int id) { return std::max(0, km::Prefs::GetInt(UseKey(id), 0)); }
int PlayerProfile::RaceCount() { return std::max(0, km::Prefs::GetInt(K_RACES, 0)); }
std::string PlayerProfile::UseKey(int n) { return "pp_use_" + std::to_string(n); }

std::string PlayerProfile::DeviceId() {
  std::string stored = km::Prefs::GetString(K_DEVICE, "");
  if (!stored.empty()) return stored;
  std::string id = Sanitize(km::Device::Id());
  if (id.empty() || id == "nadefault") id = "dev" + std::to_string(km::Random::Range(100000, 999999));
  // The platform's identifier is shared by every installation on the device (a reinstall, a
  // second user of one computer) and guessable; a tag of this installation's secret makes the
  // record keys this installation will use its own, so nobody can take one before it does.
  id += "-" + km::online::InstallationTag();
  km::Prefs::SetString(K_DEVICE, id);
  km::Prefs::Flush();
  return id;
}

std::vector<int> PlayerProfile::OwnedBikes() {
  std::string stored = km::Prefs::GetString(K_OWNED, "1");
  std::vector<int> bikes;
  size_t start = 0;
  while (true) {
    size_t comma = stored.find(',', start);
    // Entries are trimmed and checked one by one, and bad or repeated ones are skipped: "1, x,1"
    // gives just bike 1.
    std::string piece = Trim(stored.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    int bike = 0;
    if (ParseInt(piece, bike) && bike >= 1 && bike <= BikeCount &&
        std::find(bikes.begin(), bikes.end(), bike) == bikes.end())
      bikes.push_back(bike);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The list is never empty: bike 1 is the fallback when nothing stored is usable.
  if (bikes.empty()) bikes.push_back(1);
  return bikes;
}

int PlayerProfile::MostUsedBike() {
  int best = -1, bestBike = 1;
  for (int bike = 1; bike <= BikeCount; ++bike) {
    int uses = BikeUsage(bike);
    // Starting at -1 lets bike 1 win when nothing has been used, and the strict comparison gives
    // ties to the lowest number.
    if (uses > best) {
      best = uses;
      bestBike = bike;
    }
  }
  return bestBike;
}

void PlayerProfile::SaveName(const std::string& raw) {
  std::string name = CleanName(raw);
  // A name that cleans away to nothing is stored as unnamed, so the player races as "You".
  km::Prefs::SetInt(K_NAMED, name.empty() ? 0 : 1);
  km::Prefs::SetString(K_NAME, name);
  km::Prefs::SetInt(K_PROMPTED, 1);
  km::Prefs::Flush();
}

void PlayerProfile::SaveSkipped() {
  km::Prefs::SetInt(K_NAMED, 0);
  km::Prefs::SetString(K_NAME, "");
  km::Prefs::SetInt(K_PROMPTED, 1);
  km::Prefs::Flush();
}

void PlayerProfile::AddOwnedBike(int bikeId) {
  // Starts from the checked list, so adding a bike also rewrites the stored text without its bad
  // entries.
  std::vector<int> owned = OwnedBikes();
  if (std::find(owned.begin(), owned.end(), bikeId) != owned.end()) return;
  owned.push_back(bikeId);
  std::string joined;
  for (size_t i = 0; i < owned.size(); ++i) {
    if (i) joined.push_back(',');
    joined += std::to_string(owned[i]);
  }
  km::Prefs::SetString(K_OWNED, joined);
  km::Prefs::Flush();
}

void PlayerProfile::RecordBikeUse(int bikeId) {
  if (bikeId < 1 || bikeId > BikeCount) return;
  // BikeUsage reads a negative counter as 0, so a damaged one restarts at 1.
  km::Prefs::SetInt(UseKey(bikeId), Incremented(BikeUsage(bikeId)));
  km::Prefs::Flush();
}

void PlayerProfile::RecordRace() {
  km::Prefs::SetInt(K_RACES, Incremented(RaceCount()));
  km::Prefs::Flush();
}

std::string PlayerProfile::Sanitize(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Testing the unsigned value keeps bytes from 80 up, so UTF-8 letters pass through.
    if (c < 32) continue;
    // These characters aren't allowed in the online database's keys, and the slash would split a
    // path.
    if (ch == '.' || ch == '$' || ch == '#' || ch == '[' || ch == ']' || ch == '/') continue;
    out.push_back(ch);
  }
  return out;
}

std::string PlayerProfile::CleanNameQuiet(const std::string& raw, bool& malformed) {
  // Reset here because FirstUtf16Units only ever sets it to true.
  malformed = false;
  if (raw.empty()) return "";
  // The first trim keeps leading blanks from using up the length; the last removes a blank left at
  // the cut. With a limit of 10, "abcdefghi jk" is cut to "abcdefghi " and ends as "abcdefghi".
  return Trim(FirstUtf16Units(Sanitize(Trim(raw)), MaxNameLength, malformed));
}

std::string PlayerProfile::CleanName(const std::string& raw) {
  bool malformed = false;
  std::string name = CleanNameQuiet(raw, malformed);
  if (malformed) km::LogWarning("[PlayerProfile] racing name held malformed text; the broken bytes were dropped");
  return name;
}
