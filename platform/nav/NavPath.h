#pragma once
// The result of a path search over a navigation mesh.
#include <vector>

#include "platform/core/Math.h"

namespace km {

enum class NavPathStatus {
  Complete,  // reaches the goal
  Partial,   // the goal is cut off, or lies beyond one search's corridor of 512 polygons: ends
             // on the mesh where the search came closest to it
  Invalid,   // no path: an end is off the mesh, or there is no mesh
};

struct NavPath {
  NavPathStatus status = NavPathStatus::Invalid;
  std::vector<vec3> corners;  // from the start to the end, both included; empty when invalid

  void Clear() {
    status = NavPathStatus::Invalid;
    corners.clear();
  }
};

}  // namespace km
