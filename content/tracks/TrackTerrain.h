#pragma once
// The ground of a race scene: a height field that carries the road's climbs and descents out
// into the land around it (embankments, cuttings, hillsides), dips into the beds of rivers,
// canals and the sea, rises into the track's hills, and stays open under its bridges. Buildings,
// trees and landmarks stand on it. It is drawn, not collided with: the barriers keep every bike
// on the road, and a flat slab under everything catches anything that gets past them.
#include <vector>

#include "content/tracks/TrackData.h"
#include "content/tracks/TrackRoad.h"

namespace km {
class World;
}

namespace km::content {

class TrackTerrain {
 public:
  TrackTerrain(const TrackDef& track, const std::vector<RoadFrame>& frames);

  // Ground height at a point (bilinear between the field's samples; the edge value outside).
  float Height(float x, float z) const;
  // Horizontal distance to the road's centre line, and the nearest cross-section (for
  // anything placed by the road). Beyond `Reach()` the result is Reach().
  float RoadDistance(float x, float z, const RoadFrame** nearest = nullptr) const;
  float Reach() const { return reach_; }
  // Whether the point lies in water (a river, canal or the sea).
  bool InWater(float x, float z) const;
  // The rectangle the ground mesh covers (x, z); beyond it only the distant skyline is drawn.
  void Extent(vec2& lo, vec2& hi) const {
    lo = origin_;
    hi = origin_ + cell_ * vec2(static_cast<float>(nx_ - 1), static_cast<float>(nz_ - 1));
  }

  // The ground mesh and the water surfaces. Railway beds lie level with the plain; the rails
  // themselves belong to the track's world.
  void Build(World& world, const TrackDef& track) const;

 private:
  float Base(float x, float z) const;
  const TrackDef& track_;
  const std::vector<RoadFrame>& frames_;
  // Frames bucketed in square cells for nearest-road queries.
  float bucket_ = 32.0f;
  vec2 bucketOrigin_{0};
  int bucketsX_ = 0, bucketsZ_ = 0;
  std::vector<std::vector<uint32_t>> buckets_;
  float reach_ = 80.0f;
  // The height field.
  vec2 origin_{0};
  float cell_ = 8.0f;
  int nx_ = 0, nz_ = 0;
  std::vector<float> heights_;
};

}  // namespace km::content
