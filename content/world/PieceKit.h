#pragma once
// Builds one mesh out of many coloured pieces (boxes, wheels, extruded strips), so a car or a
// carriage is one draw instead of dozens. Pieces carry vertex colours, which the built-in
// shaders multiply in, and texture coordinates chosen per piece.
#include <memory>
#include <vector>

#include "platform/core/Math.h"

namespace km {
class Mesh;
}

namespace km::content::worldart {

// Texture coordinates of a piece: either one point of the texture for the whole piece, or the
// side faces spread over a rectangle of it (u across each face, v from bottom to top).
struct PieceUv {
  vec2 lo{0.75f, 0.5f};
  vec2 hi{0.75f, 0.5f};
  static PieceUv At(vec2 p) { return {p, p}; }
  static PieceUv Span(vec2 lo, vec2 hi) { return {lo, hi}; }
};

class PieceKit {
 public:
  using Uv = PieceUv;

  // An axis-aligned box (in the kit's frame) centred on `centre`; `turn` turns it about its centre.
  void Box(const vec3& centre, const vec3& size, const vec4& colour, Uv uv = PieceUv(), const quat& turn = kIdentity);
  // A low slab seen only from above and along its long sides (sleepers, planks): its top and the
  // two faces along z, a third of a box's triangles. `yaw` turns it about +y.
  void Slab(const vec3& centre, const vec3& size, const vec4& colour, float yawDegrees);
  // A cylinder lying along x (a wheel, a barrel), `segments` around.
  void CylinderX(const vec3& centre, float radius, float width, const vec4& colour, int segments = 14, Uv uv = PieceUv());
  // A strip swept along a polyline with a rectangular profile `width` × `height` whose bottom lies
  // `lift` above the line: top and both sides (the bottom is never seen).
  void Extrude(const std::vector<vec3>& line, float offsetRight, float width, float height, float lift,
               const vec4& colour, Uv uv = PieceUv());

  bool Empty() const { return p_.empty(); }
  size_t VertexCount() const { return p_.size(); }
  std::shared_ptr<Mesh> Build(const char* name) const;
  // The kit's pieces into `mesh` (a remake of one built before).
  void Fill(Mesh& mesh) const;

 private:
  uint32_t Vertex(const vec3& pos, const vec3& normal, const vec2& uv, const vec4& colour);
  void Triangle(uint32_t a, uint32_t b, uint32_t c);
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

  std::vector<vec3> p_, n_;
  std::vector<vec2> uv_;
  std::vector<vec4> c_;
  std::vector<uint32_t> tris_;
};

}  // namespace km::content::worldart
