#pragma once
// Paints the racing line: a dashed strip along the race path, built once when the race scene
// starts as one flat, unlit mesh (a single draw for the whole line, nothing per frame).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class Node;
}

class RaceLaneMarkings : public km::Behaviour {
 public:
  km::Ref<km::Node> pathParent;   ///< parent of the waypoints; none: the object named "RacePath"
  bool closedLoop = true;         ///< the last waypoint joins the first
  float dashLength = 3.0f;        ///< world units along the curve
  float gapLength = 3.0f;         ///< world units between dashes
  float width = 0.5f;             ///< world units across a dash
  float yOffset = 0.1f;           ///< world units above the curve
  int samplesPerSegment = 14;     ///< curve points per waypoint segment (at least 2)
  km::vec4 color{1, 1, 1, 1};     ///< RGBA 0..1
  static constexpr const char* ChildName = "DashMesh";

  // Builds, or rebuilds, the dashes. Runs by itself when the scene starts.
  void BuildMarkings();

  // --- the geometry, separate from the scene so it can be measured on its own --------------
  // The smoothed curve through the waypoints: samples of every segment, start points only, and
  // the first point again at the end of a loop.
  static std::vector<km::vec3> BuildCurve(const std::vector<km::vec3>& waypoints, bool closedLoop,
                                          int samplesPerSegment);
  struct Dashes {
    std::vector<km::vec3> corners;   // four per dash, in world space
    std::vector<uint32_t> triangles; // two per dash, front faces up
    size_t DashCount() const { return corners.size() / 4; }
  };
  static Dashes BuildDashes(const std::vector<km::vec3>& curve, float dashLength, float gapLength,
                            float width, float yOffset);

  void OnStart() override;

 private:
  static km::vec3 CatmullRom(const km::vec3& c0, const km::vec3& c1, const km::vec3& c2,
                             const km::vec3& c3, float t);
  static km::vec3 SampleAt(const std::vector<km::vec3>& curve, const std::vector<float>& lengths,
                           float d);
  static void DestroyImmediateSafe(km::Node* node);
};
