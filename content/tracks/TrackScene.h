#pragma once
// Builds a race scene ("GamePlay" followed by the track number) from its track file: the race
// path, the road with kerbs and pavements, the ground and the city around it, the start line,
// the player's bike, the race and fly-over cameras, and the race's own objects (manager,
// direction guide, racing line, results log). The same builder serves every track.
#include <string>

#include "content/tracks/TrackData.h"

namespace km {
class World;
class Node;
}  // namespace km

namespace km::content {

// Builds the scene of a loaded track. Returns false (and builds nothing) for an unusable one.
bool BuildTrackScene(World& world, const TrackDef& track);
// Loads track `number` and builds it; a missing or damaged file leaves an empty scene and a log line.
bool BuildTrackSceneFromFile(World& world, int number);
// Registers "GamePlay" + `number` when its packaged file loads, so a missing or damaged track
// never becomes a race the track select can start (the file's fault is in the log). Returns
// whether it did.
bool RegisterTrackScene(int number);
// The fastest lap the track can physically give: a personal best below it is no real time.
inline constexpr float kFasterThanAnyBike = 100.0f;  ///< world units/s (360 km/h), well above every motor's top speed
float FastestPossibleLap(const TrackDef& track);

// Names of the objects other code looks up.
inline constexpr const char* kRacePathName = "RacePath";
inline constexpr const char* kPlayerBikeName = "PlayerBike";
// The race and fly-over cameras' far plane: the distant skyline stands within it from anywhere
// on the track (everything of the track itself is fogged out well before).
inline constexpr float kRaceCameraFarClip = 2000.0f;

}  // namespace km::content
