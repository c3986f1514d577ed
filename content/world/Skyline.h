#pragma once
// The land beyond the track, so no race ends at an empty plain: a far ground from the edge of
// the terrain out towards the horizon (land, or sea on the coast) and a ring of silhouettes far
// beyond the play area — towers, hills or a sea horizon with headlands, by the track's setting.
// It is scenery only: drawn in a few big pieces (so the ones behind the camera are not drawn),
// casting and catching no shadow, with no collider and no part in the navigation mesh.
#include <vector>

#include "content/tracks/TrackData.h"
#include "platform/core/Math.h"

namespace km {
class World;
class Node;
}  // namespace km

namespace km::content {

class TrackTerrain;

enum class SkylineSetting { City, Coast, Hills };
// Coast where the track runs by open water (a stretch wider than a river, or a lighthouse),
// hills where its land is hilly (two hills or more, tea gardens, rice terraces, a volcano), city
// otherwise.
SkylineSetting SkylineSettingOf(const TrackDef& track);
const char* SkylineSettingName(SkylineSetting setting);

struct SkylinePlan {
  SkylineSetting setting = SkylineSetting::City;
  vec3 centre{0};          // middle of the race path (ground level)
  float playRadius = 0;    // the race path's furthest point from the centre
  float radius = 0;        // where the nearest silhouettes stand
  vec2 groundLo{0}, groundHi{0};  // the terrain's rectangle: the far ground starts at its edge
  float groundRadius = 0;  // how far out the far ground reaches
};
SkylinePlan PlanSkyline(const TrackDef& track, const TrackTerrain& terrain);

// Builds the "Skyline" node of the track's scene.
Node* BuildSkyline(World& world, const TrackDef& track, const TrackTerrain& terrain);

}  // namespace km::content
