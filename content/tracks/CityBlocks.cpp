#include "content/tracks/CityBlocks.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace km::content {

namespace {
struct Footprint {
  vec2 centre, axisX, axisZ;  // unit axes of the block in the ground plane
  vec2 half;
};

Footprint FootprintOf(const CityBlock& b) {
  float a = b.yaw * kDeg2Rad;
  // +z turned by yaw clockwise seen from above, as every heading in the game.
  vec2 z{std::sin(a), std::cos(a)}, x{std::cos(a), -std::sin(a)};
  return {{b.centre.x, b.centre.z}, x, z, {b.size.x * 0.5f, b.size.z * 0.5f}};
}

bool Overlap(const Footprint& a, const Footprint& b, float margin) {
  // Separating axes of two rectangles: their four edge directions.
  const vec2 axes[4] = {a.axisX, a.axisZ, b.axisX, b.axisZ};
  vec2 d = b.centre - a.centre;
  for (const vec2& axis : axes) {
    float ra = a.half.x * std::fabs(glm::dot(a.axisX, axis)) + a.half.y * std::fabs(glm::dot(a.axisZ, axis));
    float rb = b.half.x * std::fabs(glm::dot(b.axisX, axis)) + b.half.y * std::fabs(glm::dot(b.axisZ, axis));
    if (std::fabs(glm::dot(d, axis)) > ra + rb + margin) return false;
  }
  return true;
}
}  // namespace

FootprintDistance::FootprintDistance(const CityBlock& block) {
  const Footprint f = FootprintOf(block);
  centre_ = f.centre;
  axisX_ = f.axisX;
  axisZ_ = f.axisZ;
  half_ = f.half;
}

float FootprintDistance::To(const vec3& point) const {
  vec2 d = vec2(point.x, point.z) - centre_;
  vec2 local{glm::dot(d, axisX_), glm::dot(d, axisZ_)};
  vec2 outside = glm::max(glm::abs(local) - half_, vec2(0));
  return glm::length(outside);
}

float DistanceToFootprint(const CityBlock& block, const vec3& point) { return FootprintDistance(block).To(point); }

namespace {
bool Fits(const CityBlock& block, const std::vector<vec3>& line, float clear, const std::vector<CityBlock>& placed) {
  const FootprintDistance distance(block);
  for (const vec3& p : line)
    if (distance.To(p) < clear - 0.01f) return false;
  Footprint mine = FootprintOf(block);
  for (const CityBlock& other : placed)
    if (Overlap(mine, FootprintOf(other), 1.0f)) return false;
  return true;
}
}  // namespace

namespace {
// The shape of one style's buildings: frontage as a share of the lot, depth, and storey heights
// (the track's own range for its main style, these for a district of another style).
struct StyleShape {
  float frontLo, frontHi, depthLo, depthHi, heightLo, heightHi;
  int rows;
};

StyleShape ShapeOf(DistrictStyle style, const TrackDef& track) {
  const float lo = track.city.minHeight, hi = track.city.maxHeight;
  const bool main = style == track.city.style;
  switch (style) {
    case DistrictStyle::ShopHouse: return {0.8f, 0.95f, 10, 14, main ? lo : 7, main ? hi : 12, 2};
    case DistrictStyle::Tower: return {0.6f, 0.85f, 16, 26, main ? lo : 30, main ? hi : 80, 2};
    case DistrictStyle::House: return {0.45f, 0.65f, 7, 10, main ? lo : 3.5f, main ? hi : 4.5f, 2};
    case DistrictStyle::Warehouse: return {0.75f, 0.95f, 16, 24, main ? lo : 7, main ? hi : 11, 1};
    case DistrictStyle::Mixed:
    case DistrictStyle::None: break;
  }
  return {0.62f, 0.9f, 10, 20, lo, hi, 2};
}

int NearestWaypoint(const TrackDef& track, const vec3& p) {
  int best = 0;
  float bestD = 1e30f;
  for (size_t i = 0; i < track.waypoints.size(); ++i) {
    const vec3 d = track.waypoints[i] - p;
    const float dd = d.x * d.x + d.z * d.z;
    if (dd < bestD) bestD = dd, best = static_cast<int>(i);
  }
  return best;
}
}  // namespace

std::vector<CityBlock> PlanCityBlocks(const std::vector<vec3>& line, const TrackDef& track) {
  std::vector<CityBlock> blocks;
  if (line.size() < 3) return blocks;
  std::mt19937 rng(track.city.seed);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  // Behind the barrier, with a little room for awnings and doorsteps.
  const float clear = track.roadWidth * 0.5f + track.kerbWidth + track.city.setback + 1.4f;

  // Walk the line, one frontage every `spacing` units on each side.
  std::vector<float> along(line.size(), 0);
  for (size_t i = 1; i < line.size(); ++i) along[i] = along[i - 1] + glm::distance(line[i - 1], line[i]);
  size_t seg = 1;
  for (float s = track.city.spacing * 0.5f; s < along.back(); s += track.city.spacing) {
    while (seg + 1 < line.size() && along[seg] < s) ++seg;
    vec3 a = line[seg - 1], b = line[seg];
    float t = Clamp01((s - along[seg - 1]) / std::max(along[seg] - along[seg - 1], 1e-4f));
    vec3 at = glm::mix(a, b, t);
    vec3 dir = SafeNormalize(vec3(b.x - a.x, 0, b.z - a.z), kForward);
    vec3 right = glm::cross(kUp, dir);
    const DistrictStyle style = track.city.StyleAt(NearestWaypoint(track, at));
    const StyleShape shape = ShapeOf(style, track);
    for (float side : {-1.0f, 1.0f}) {
      // The block's front faces the road: towards the left for blocks on the right.
      const vec3 facing = -right * side;
      const float heading = std::atan2(facing.x, facing.z) * kRad2Deg;
      // Rows deep; where a block does not fit (inside a bend) a smaller one is tried.
      float rowStart = clear;
      for (int row = 0; row < shape.rows; ++row) {
        float depth = uniform(shape.depthLo, shape.depthHi);
        float frontage = track.city.spacing * uniform(shape.frontLo, shape.frontHi);
        float height = uniform(shape.heightLo, shape.heightHi) * (row == 0 ? 1.0f : 1.3f);
        int palette = static_cast<int>(rng() % 6);
        if (style == DistrictStyle::None) continue;
        for (int attempt = 0; attempt < 3; ++attempt) {
          CityBlock block;
          block.size = {frontage, std::min(height, shape.heightHi * 1.3f), depth};
          block.centre = at + right * side * (rowStart + depth * 0.5f);
          block.centre.y = 0;
          block.yaw = heading;
          block.palette = palette;
          block.style = style;
          if (Fits(block, line, clear, blocks)) {
            blocks.push_back(block);
            break;
          }
          frontage *= 0.6f;
          depth *= 0.6f;
        }
        rowStart += depth + 5.0f;  // a lane between the rows
      }
    }
  }
  return blocks;
}

}  // namespace km::content
