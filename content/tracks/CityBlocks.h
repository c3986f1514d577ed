#pragma once
// Where the buildings of a city circuit stand: blocks along both sides of the road, set back
// behind the pavement, turned to face it, never on the road and never inside one another.
// The plan depends only on the track data (its own seeded generator), so a track looks the same
// on every run and the game's shared random numbers are left alone.
#include <vector>

#include "content/tracks/TrackData.h"

namespace km::content {

struct CityBlock {
  vec3 centre{0};    // on the ground
  float yaw = 0;     // degrees about +y; the block's +z side faces the road
  vec3 size{10};     // x along the frontage, y height, z depth away from the road
  int palette = 0;   // which facade colour
  DistrictStyle style = DistrictStyle::Mixed;
};

// `centreLine` is the smoothed road centre (closed). The clear distance from the road centre
// to any block is half the road, the kerb, the setback and the barrier. Each stretch of road
// takes its district's style: narrow shop-houses, towers, low houses, long warehouses, or
// nothing at all.
std::vector<CityBlock> PlanCityBlocks(const std::vector<vec3>& centreLine, const TrackDef& track);

// Distance in the ground plane from a point to a block's footprint (0 inside it).
float DistanceToFootprint(const CityBlock& block, const vec3& point);
// The same for many points against one block: its turn is worked out once.
class FootprintDistance {
 public:
  explicit FootprintDistance(const CityBlock& block);
  float To(const vec3& point) const;

 private:
  vec2 centre_, axisX_, axisZ_, half_;
};

}  // namespace km::content
