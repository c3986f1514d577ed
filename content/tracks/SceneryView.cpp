/*
 * Follows a look out from the road in steps of one unit until placed scenery, water, higher ground
 * or another stretch of road stops it. AddBlock and AddRound file each shape's number under the
 * grid cells it may touch, and Occupied then tests just the shapes filed near a point.
 * ViewDistance asks Occupied and the terrain at each step, so a shape has to be added before a
 * look can meet it.
 */
#include "content/tracks/SceneryView.h"

#include <cmath>

#include "content/tracks/TrackTerrain.h"

namespace km::content {

namespace {
constexpr float kStep = 1.0f;       // world units between two points of a look: less than a wall is thick
constexpr float kEyeHeight = 3.0f;  // ground this far above the road hides what lies beyond
}  // namespace

long long SceneryOutline::CellOf(vec2 p) const {
  long long x = static_cast<long long>(std::floor(p.x / kCell)), z = static_cast<long long>(std::floor(p.y / kCell));
  // The mask keeps a negative z from filling the upper half with ones and spoiling x: z = -5 lies
  // in cell -1, stored as 0xffffffff.
  return (x << 32) ^ (z & 0xffffffffLL);
}

void SceneryOutline::Index(vec2 lo, vec2 hi, int item) {
  for (float x = std::floor(lo.x / kCell) * kCell; x <= hi.x; x += kCell)
    for (float z = std::floor(lo.y / kCell) * kCell; z <= hi.y; z += kCell) cells_[CellOf(vec2(x, z))].push_back(item);
}

void SceneryOutline::AddBlock(const CityBlock& block) {
  // Half the diagonal reaches the corners whichever way the block is turned.
  const float r = 0.5f * std::hypot(block.size.x, block.size.z);
  const vec2 c(block.centre.x, block.centre.z);
  Index(c - vec2(r), c + vec2(r), static_cast<int>(blocks_.size()));
  blocks_.push_back(block);
}

void SceneryOutline::AddRound(vec2 centre, float radius) {
  // Rounds count down from -1, so item 0 is block 0 and item -1 is round 0.
  Index(centre - vec2(radius), centre + vec2(radius), -1 - static_cast<int>(rounds_.size()));
  rounds_.push_back({centre, radius});
}

bool SceneryOutline::Occupied(vec2 point, float margin) const {
  // Items are indexed over every cell they touch: a margin reaches into the neighbours.
  for (float dx : {-margin, 0.0f, margin})
    for (float dz : {-margin, 0.0f, margin}) {
      auto it = cells_.find(CellOf(point + vec2(dx, dz)));
      if (it == cells_.end()) continue;
      for (int item : it->second) {
        if (item >= 0) {
          if (DistanceToFootprint(blocks_[item], vec3(point.x, 0, point.y)) <= margin) return true;
        } else if (glm::distance(rounds_[-1 - item].centre, point) <= rounds_[-1 - item].radius + margin) {
          return true;
        }
      }
      if (margin == 0) return false;
    }
  return false;
}

bool NearRailway(const TrackDef& track, const vec3& point, float distance) {
  const vec2 p(point.x, point.z);
  for (const RailwayDef& rail : track.railways)
    for (size_t i = 1; i < rail.points.size(); ++i) {
      const vec2 a(rail.points[i - 1].x, rail.points[i - 1].z), b(rail.points[i].x, rail.points[i].z);
      const vec2 ab = b - a;
      // The lower bound keeps two coinciding points from dividing by zero.
      const float t = Clamp01(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f));
      if (glm::distance(p, a + ab * t) < distance) return true;
    }
  return false;
}

float ViewDistance(const SceneryOutline& outline, const TrackTerrain& terrain, const ViewLook& look) {
  for (float d = kStep; d <= look.reach; d += kStep) {
    const vec3 p = look.from + look.direction * d;
    if (outline.Occupied(vec2(p.x, p.z))) return d;
    if (terrain.InWater(p.x, p.z)) return d;                                // a view across the water
    if (terrain.Height(p.x, p.z) > look.from.y + kEyeHeight) return d;      // a hill or an embankment
    // The look starts at the edge of its own road, which could otherwise stop it at the first
    // step.
    if (d > look.clear && terrain.RoadDistance(p.x, p.z) < look.clear) return d;  // the circuit again
  }
  return look.reach + kStep;
}

}  // namespace km::content
