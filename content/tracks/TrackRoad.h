#pragma once
// The road of a race scene, in three dimensions: the carriageway, kerbs, edge lines and
// pavements follow the race path's heights and lean into its bends; a barrier closes both sides
// all the way round, so no bike can leave the circuit whatever stands (or does not) behind it;
// bridges stand on piers, open underneath. What the bikes ride on gets a triangle collider of
// the road layer, the barriers one of the obstacle layer.
#include <vector>

#include "content/tracks/TrackData.h"

namespace km {
class World;
class Node;
}  // namespace km

namespace km::content {

// One cross-section of the road at a point of its smoothed centre line.
struct RoadFrame {
  vec3 centre{0};
  vec3 forward{0, 0, 1};  // horizontal, unit
  vec3 right{1, 0, 0};    // horizontal, unit
  float bank = 0;         // radians; positive lowers the right-hand side
  float along = 0;        // world units from the start of the line
  bool bridge = false;    // this stretch stands on piers
  // The point `offset` to the right of the centre (negative: left) on the banked surface.
  vec3 At(float offset, float lift = 0) const;
};

// The cross-sections along a closed centre line (without its repeated closing point).
// `samplesPerWaypoint` says how many centre points each waypoint leg has.
std::vector<RoadFrame> RoadFrames(const std::vector<vec3>& closedCentre, const TrackDef& track,
                                  int samplesPerWaypoint);

// Half the width from the centre to the inner face of the barriers.
float RoadClearance(const TrackDef& track);

// Builds "Road" (asphalt, kerbs, lines, pavements, the surface collider) and "Barriers", and
// the bridges. Returns the "Road" node, whose asphalt and kerbs the navigation mesh is built on.
Node* BuildRoad3D(World& world, const TrackDef& track, const std::vector<RoadFrame>& frames);

}  // namespace km::content
