#pragma once
// Ready-made meshes for content: all centred on their node's origin (the plane and the ribbon
// lie in it), with normals, texture coordinates and bounds filled in.
#include <memory>
#include <vector>

#include "platform/render/Mesh.h"

namespace km::Primitives {

std::shared_ptr<Mesh> Box(const vec3& size = vec3(1));
std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
// Upright along +y, capped at both ends.
std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
// Upright along +y; height includes the two half-sphere ends.
std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int rings = 8);
// Flat in x–z facing +y; texture coordinates repeat uvTiles times over the plane.
std::shared_ptr<Mesh> Plane(float width = 10.0f, float depth = 10.0f, int subdivisions = 1, vec2 uvTiles = vec2(1));

struct RibbonOptions {
  float width = 8.0f;           // world units across
  vec3 up{0, 1, 0};             // the ribbon lies flat across this axis
  float uvMetresPerRepeat = 8;  // v of the texture coordinates runs 1 per this many units along
  bool closed = false;          // the last point joins the first (a circuit)
  float heightOffset = 0.0f;    // lifts the surface along `up` (to sit above the ground)
};
// A flat strip along a polyline (roads, kerbs): u runs 0..1 across, v along the length.
// Fewer than two distinct points give an empty mesh.
std::shared_ptr<Mesh> Ribbon(const std::vector<vec3>& points, const RibbonOptions& options = {});

}  // namespace km::Primitives
