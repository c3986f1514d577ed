#pragma once
// The computer riders of a race scene and the navigation mesh they search their way on.
#include <vector>

#include "content/tracks/TrackData.h"
#include "platform/nav/NavMesh.h"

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
bool BuildRoadNavMesh(World& world, Node* road);

// The rescue of one rider of a race on this track (on the bike's main object, beside its
// participant): off the circuit means past the pavements and a little more.
void AddRescue(Node* bike, const TrackDef& track);

// One opponent on every grid slot but the player's, each riding the race path `path`.
std::vector<Node*> BuildOpponents(World& world, const TrackDef& track, Node* path);

}  // namespace km::content
