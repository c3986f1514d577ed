#include "platform/online/Leaderboard.h"

#include <cmath>
#include <cstdlib>

namespace km::online {
namespace {

// The race path of each packaged track, rounded down to whole units (a test holds this table
// to the track files, so a track that changes shape cannot leave it behind).
constexpr TrackBound kTracks[kLeaderboardTracks] = {
    {956, 5},  {1002, 5}, {1008, 5}, {1252, 5}, {1869, 3}, {1322, 4}, {1129, 5}, {1218, 5}, {1206, 4}, {1322, 5},
    {1480, 4}, {1470, 4}, {1196, 5}, {1917, 4}, {1372, 5}, {1486, 4}, {1110, 5}, {1965, 3}, {1156, 5}, {2026, 3}};

constexpr const char* kPrefix = "leaderboard";

}  // namespace

std::string LeaderboardNode(int track) { return kPrefix + std::to_string(track); }

int LeaderboardTrack(const std::string& node) {
  const std::string prefix = kPrefix;
  if (node.size() <= prefix.size() || node.size() > prefix.size() + 2 || node.compare(0, prefix.size(), prefix) != 0)
    return 0;
  std::string digits = node.substr(prefix.size());
  if (digits[0] == '0') return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  int track = std::atoi(digits.c_str());
  return track >= 1 && track <= kLeaderboardTracks ? track : 0;
}

TrackBound LeaderboardTrackBound(int track) {
  return track >= 1 && track <= kLeaderboardTracks ? kTracks[track - 1] : TrackBound{};
}

int64_t FastestLapMs(int track) {
  TrackBound b = LeaderboardTrackBound(track);
  return static_cast<int64_t>(std::floor(kLapLimitShare * b.lapLength / kFastestBikeSpeed * 1000.0));
}

int64_t FastestRaceMs(int track) { return FastestLapMs(track) * LeaderboardTrackBound(track).laps; }

}  // namespace km::online
