#pragma once
// The computer riders of a race scene and the navigation mesh they search their way on.
#include <vector>

#include "content/tracks/TrackData.h"
#include "platform/nav/NavMesh.h"
#include "race/RaceDifficulty.h"

namespace km {
class World;
class Node;
}  // namespace km

namespace km::content {

// The settings and the walkable strips (asphalt and kerbs) of a race scene's road mesh.
NavBuildSettings RoadNavSettings();
NavGeometry RoadNavGeometry(Node* road);

// Builds the navigation mesh from the walkable strips under `road` (asphalt and kerbs, not the
// pavements the riders should keep off) and makes it the scene's. Returns false without one.
bool BuildRoadNavMesh(World& world, Node* road, const std::string& label);

// The rescue of one rider of a race on this track (on the bike's main object, beside its
// participant): off the circuit means past the pavements and a little more.
void AddRescue(Node* bike, const TrackDef& track);

// The speed each waypoint's bend allows a bike that `grip` (world units/s² sideways) holds on
// the road: 0 on the straights. The riders' corner markers.
std::vector<float> CornerSpeeds(const std::vector<vec3>& waypoints, float grip);

// The driving of computer rider `number` (1, 2, ...) on this track at this difficulty: the
// track's rider tuning, each next rider a little bolder, and feelers that see bikes and walls.
// `bike` is an opponent bike that carries its BikeAI and has not woken yet.
void TuneRider(Node* bike, const TrackDef& track, int number, Difficulty difficulty);

// One opponent on every grid slot but the player's, each riding the race path `path`.
std::vector<Node*> BuildOpponents(World& world, const TrackDef& track, Node* path,
                                  Difficulty difficulty = Difficulty::Normal);

}  // namespace km::content
