#pragma once
// Places the world of a track from its file: traffic cars on their loops, railways with their
// trains and level crossings, the sky and rain choice with the rain zones and the rain that falls
// round the camera, and the lamps' light after dark. Called once by the track scene, after the
// road, the scenery, the bikes and the cameras exist.
#include <string>
#include <vector>

#include "content/tracks/TrackData.h"
#include "platform/core/Math.h"

class TrackAmbianceRandomizer;

namespace km {
class World;
class Node;
}  // namespace km

namespace km::content {

struct TrackWorldParts {
  std::vector<Node*> cars;
  std::vector<Node*> trains;
  std::vector<Node*> crossings;
  Node* rain = nullptr;
  Node* ambience = nullptr;
};

TrackWorldParts BuildTrackWorld(World& world, const TrackDef& track);

// The track's skies and rain chance, or the one sky `forcedSky` names; rain falls only from an
// overcast or a dusk sky.
void ConfigureAmbience(TrackAmbianceRandomizer& ambience, const TrackDef& track, const std::string& forcedSky);

// A traffic car of `model` standing at `position`, nose along `heading` (degrees), driving `route`.
Node* BuildCar(World& world, Node* parent, CarModel model, const std::vector<Node*>& route, int startIndex);

// Where a railway's line (sampled points, closed when `loop`) crosses the race road's centre line.
struct RailCrossing {
  vec3 point{0};
  float railDistance = 0;  // world units along the line
  vec3 railDirection{0, 0, 1};
  vec3 roadDirection{0, 0, 1};
};
std::vector<RailCrossing> FindCrossings(const std::vector<vec3>& rail, bool loop, const std::vector<vec3>& roadCentre);

// Scenery (children of the scene's other roots, as the city's blocks and the street lamps are)
// standing within `halfWidth` of a railway's line is switched off, so trains never run through
// buildings. The road, the ground and the race's own objects are left alone. Returns how many.
int ClearRailCorridor(World& world, const std::vector<vec3>& rail, float halfWidth);

}  // namespace km::content
