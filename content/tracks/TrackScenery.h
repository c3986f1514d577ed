#pragma once
// What stands around a race scene's road, from the track's own generators: buildings in their
// district's style (shop-houses with awnings, towers, low houses with tiled roofs, warehouses),
// street lamps, trees and palms, billboards at the bends and the track's landmarks (a mosque's
// domes, a monument, a tower, a gate over the road...). All of it sits on the terrain and is
// merged into a few meshes per ground tile, so a whole district costs a handful of draws.
// Wherever a look out past the barriers would still end on bare ground, more of the city (or
// a stand of trees) fills it.
#include <random>
#include <vector>

#include "content/tracks/TrackData.h"
#include "content/tracks/TrackRoad.h"
#include "content/tracks/TrackTerrain.h"

namespace km {
class World;
}

namespace km::content {

struct SceneryCounts {
  int blocks = 0, trees = 0, lamps = 0, billboards = 0, landmarks = 0, meshes = 0, walls = 0;
};

class SceneryOutline;
class SceneryMesh;
struct CityBlock;
struct Placement;

// How far a look out from the road's edge must reach to meet something (world units).
inline constexpr float kViewReach = 60.0f;

// `outline`, when given, receives the flat outline of everything placed (what a look out meets).
SceneryCounts BuildScenery(World& world, const TrackDef& track, const std::vector<vec3>& centre,
                           const std::vector<RoadFrame>& frames, const TrackTerrain& terrain,
                           SceneryOutline* outline = nullptr);

// One city block's building in its district's style, walls with their windows.
void Building(SceneryMesh& m, const CityBlock& b, const Placement& at, std::mt19937& rng);

// Whether every race of the track is at night, so windows and billboards shine on their own.
bool IsNightOnly(const TrackDef& track);

}  // namespace km::content
