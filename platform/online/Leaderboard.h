#pragma once
// Per-track leaderboards, shared by the game and kotamoto-server: the node of each track and
// the fastest times any bike could ride there, below which a time is refused.
//
// Node "leaderboard<N>" for track N (1..kLeaderboardTracks) holds one record per installation
// (the key comes from the device's secret, like the analytics record) with the children
// "name" (racing name), "lapMs" (best lap, ms), "raceMs" (best whole race, ms) and "ts".
// Both times are indexed, so the top ten and a player's neighbours are bounded reads.
#include <cstdint>
#include <string>

namespace km::online {

inline constexpr int kLeaderboardTracks = 20;
// World units per second: the top speed of the fastest motor in the garage.
inline constexpr double kFastestBikeSpeed = 40.0;
// A lap can be ridden no faster than this share of its centre line at the fastest bike's top
// speed: riders cut every bend inside the road and reach a waypoint from its arrive radius.
inline constexpr double kLapLimitShare = 0.5;

struct TrackBound {
  double lapLength = 0;  ///< world units round the race path's centre line
  int laps = 0;          ///< laps of one race
};

// "leaderboard7" for track 7.
std::string LeaderboardNode(int track);
// The track a node is the leaderboard of; 0 when it is none.
int LeaderboardTrack(const std::string& node);
// The centre line and laps of track 1..kLeaderboardTracks; zeros for any other number.
TrackBound LeaderboardTrackBound(int track);
// The fastest lap and race that could be ridden on the track (ms); 0 for an unknown track.
int64_t FastestLapMs(int track);
int64_t FastestRaceMs(int track);

}  // namespace km::online
