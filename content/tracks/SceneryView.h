#pragma once
// What a rider sees past the barriers. The scenery keeps a flat outline of what it placed
// (buildings and walls as footprints, trees and landmarks as circles) so that a look out from
// the road can be followed to whatever stops it: scenery, a hill rising above the eye, water,
// or another stretch of the circuit. A look that meets none of them within its reach ends on an
// empty field, which the scenery fills.
#include <unordered_map>
#include <vector>

#include "content/tracks/CityBlocks.h"
#include "platform/core/Math.h"

namespace km::content {

class TrackTerrain;

class SceneryOutline {
 public:
  void AddBlock(const CityBlock& block);
  void AddRound(vec2 centre, float radius);
  size_t Size() const { return blocks_.size() + rounds_.size(); }

  // Whether the ground point stands inside (or within `margin` of) anything placed.
  bool Occupied(vec2 point, float margin = 0) const;

 private:
  struct Round {
    vec2 centre;
    float radius;
  };
  static constexpr float kCell = 24.0f;
  long long CellOf(vec2 p) const;
  void Index(vec2 lo, vec2 hi, int item);
  std::vector<CityBlock> blocks_;
  std::vector<Round> rounds_;
  std::unordered_map<long long, std::vector<int>> cells_;  // item: block index, or -1 - round index
};

struct ViewLook {
  vec3 from{0};      // on the road's edge, at the road's height
  vec3 direction{0}; // horizontal, unit
  float reach = 60;  // world units
  float clear = 0;   // the road's half width to the barrier: nearer than this to a centre line is road
};

// Whether a railway passes within `distance` of the ground point.
bool NearRailway(const TrackDef& track, const vec3& point, float distance);
// Looks from the road this near a railway see the railway: its crossing, gates and trains.
inline constexpr float kCrossingView = 25.0f;

// How far a look goes before something stops it; a value past `reach` when nothing does.
float ViewDistance(const SceneryOutline& outline, const TrackTerrain& terrain, const ViewLook& look);

}  // namespace km::content
