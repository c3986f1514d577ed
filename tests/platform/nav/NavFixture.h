#pragma once
// Walkable floors for the navigation tests: flat rectangles on y = 0, built into a real mesh.
#include <memory>

#include "platform/core/Log.h"
#include "platform/nav/NavMesh.h"

namespace km::test {

// The rectangle from (x0, z0) to (x1, z1), as two triangles wound the way a drawn floor is.
inline void Floor(NavGeometry& g, float x0, float z0, float x1, float z1, float y = 0) {
  g.AddTriangle({x0, y, z0}, {x0, y, z1}, {x1, y, z1});
  g.AddTriangle({x0, y, z0}, {x1, y, z1}, {x1, y, z0});
}

// One 40 × 40 square centred on the origin.
inline std::unique_ptr<NavMesh> Square(float half = 20) {
  NavGeometry g;
  Floor(g, -half, -half, half, half);
  return NavMesh::Build(g);
}

// A U: two 8-wide arms running up +z from a base along x; between the arms a 14-wide gap.
//   arm A: x -15..-7, arm B: x 7..15, both z 0..40; the base joins them at z 0..8.
inline std::unique_ptr<NavMesh> UShape() {
  NavGeometry g;
  Floor(g, -15, 0, -7, 40);
  Floor(g, 7, 0, 15, 40);
  Floor(g, -7, 0, 7, 8);
  return NavMesh::Build(g);
}

}  // namespace km::test
