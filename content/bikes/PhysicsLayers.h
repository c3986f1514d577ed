#pragma once
// The physics layers of the game's scenes. Roads, kerbs and ramps go on kRoad (the bikes'
// drivableSurface); walls, barriers and traffic on kObstacle; bikes' drive spheres on kBike.
// A bike's body sits on kBikeBody, which collides with nothing: the body rides on its sphere and
// only the sphere touches the world.
#include "platform/physics/Physics.h"

namespace km::content {

inline constexpr int kDefaultLayer = 0;
inline constexpr int kRoadLayer = 8;
inline constexpr int kBikeLayer = 9;
inline constexpr int kBikeBodyLayer = 10;
inline constexpr int kObstacleLayer = 11;
// Road markings the wheels read (which surface lies under them) and nothing collides with.
inline constexpr int kSurfaceLayer = 12;

inline LayerMask RoadMask() { return LayerMask::Of(kRoadLayer) | LayerMask::Of(kSurfaceLayer); }
// What a bike can bump into (the AI's feelers look for these): walls, traffic, other bikes'
// wheels and bodies.
inline LayerMask ObstacleMask() {
  return LayerMask::Of(kObstacleLayer) | LayerMask::Of(kBikeLayer) | LayerMask::Of(kBikeBodyLayer);
}

// Sets the collision matrix for the layers above. Safe to call any number of times.
void ConfigurePhysicsLayers();

}  // namespace km::content
