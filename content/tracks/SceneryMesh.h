#pragma once
// Builds one mesh out of many simple solids (boxes, roofs, cylinders, domes, cones), each with
// its own colour carried in the vertices. A whole street's houses, roofs, awnings and trees go
// into a few such meshes, one draw each, instead of a node and a draw per piece.
//
// Texture coordinates: walls given `metresPerTile` > 0 repeat the material's picture once per
// that many metres (the facade's windows); every other surface reads one plain texel of it.
#include <memory>
#include <vector>

#include "platform/core/Math.h"

namespace km {
class Mesh;
}

namespace km::content {

// A place and turn for a solid: position of its foot, heading in degrees about +y, uniform scale.
struct Placement {
  vec3 position{0};
  float yaw = 0;
  // Points and directions from the solid's own space into the world.
  vec3 Point(const vec3& local) const;
  vec3 Direction(const vec3& local) const;
};

class SceneryMesh {
 public:
  // Where the material's picture has one plain texel to stand for walls without windows.
  static constexpr vec2 kPlainUv{0.05f, 0.05f};

  // A box standing on its foot (y from 0 to size.y), centred on x and z. The roof is left off
  // when `top` is false (a roof of its own goes on it).
  void Box(const Placement& at, const vec3& centre, const vec3& size, const vec4& colour, float metresPerTile = 0,
           bool top = true);
  // A gable roof over a box of footprint `size.x` × `size.z` standing at height `base`: ridge
  // along x, `size.y` high, overhanging by `eaves`.
  void GableRoof(const Placement& at, const vec3& centre, const vec3& size, float eaves, const vec4& colour);
  // A slab leaning from `front` height at +z to `back` height at −z: awnings and canopies.
  void Slope(const Placement& at, const vec3& centre, float width, float depth, float front, float back,
             const vec4& colour);
  // An upright cylinder or cone frustum from `centre` upwards.
  void Cylinder(const Placement& at, const vec3& centre, float bottomRadius, float topRadius, float height, int sides,
                const vec4& colour, bool cap = true);
  // Half a sphere on `centre`, `rings` bands high.
  void Dome(const Placement& at, const vec3& centre, float radius, int sides, int rings, const vec4& colour);
  // Any flat quad, corners in order round its face; `normal` says which side is the front.
  void Quad(const vec3& a, const vec3& b, const vec3& c, const vec3& d, const vec3& normal, const vec4& colour,
            vec2 uvA = kPlainUv, vec2 uvB = kPlainUv, vec2 uvC = kPlainUv, vec2 uvD = kPlainUv);
  void Triangle(const vec3& a, const vec3& b, const vec3& c, const vec3& normal, const vec4& colour);

  bool Empty() const { return positions_.empty(); }
  size_t VertexCount() const { return positions_.size(); }
  // The mesh of everything added so far (32-bit indices when it needs them).
  std::shared_ptr<Mesh> Build(const char* name) const;

 private:
  void Face(uint32_t a, uint32_t b, uint32_t c, const vec3& outward);
  uint32_t Vertex(const vec3& p, const vec3& n, const vec2& uv, const vec4& colour);

  std::vector<vec3> positions_, normals_;
  std::vector<vec2> uvs_;
  std::vector<vec4> colours_;
  std::vector<uint32_t> indices_;
};

// Scenery in square tiles of the ground: one mesh builder per tile, so what is far away or
// behind the camera can be left undrawn tile by tile.
class SceneryTiles {
 public:
  SceneryTiles() : SceneryTiles(160.0f) {}
  explicit SceneryTiles(float tileSize) : size_(tileSize) {}
  SceneryMesh& At(const vec3& worldPoint);
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& [key, mesh] : tiles_) f(key, mesh);
  }

 private:
  float size_;
  std::vector<std::pair<long long, SceneryMesh>> tiles_;
};

}  // namespace km::content
