#pragma once
// A small kit for building the bikes' and riders' meshes in code: surfaces of revolution (wheels,
// pipes' ends, lamps), lofts of rounded sections (tanks, seats, fairings, bodies), bent tubes
// (frames, bars, exhausts) and boxes, all gathered into one mesh per part.
//
// Colour comes from a palette texture: every surface samples one swatch (see Palette.h), so one
// texture paints a whole part and another texture repaints it as a new livery.
//
// Winding is fixed up per surface (faces turned outward), so builders never think about it.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace km::content {

// One rounded cross-section of a loft: centre, half width (x), half height (y) and roundness
// (2 = ellipse, larger = squarer).
struct Section {
  vec3 centre{0};
  float halfWidth = 0.1f;
  float halfHeight = 0.1f;
  float roundness = 2.0f;
};

class MeshKit {
 public:
  // While one of these lives, every shape added is skipped: a builder that already has its meshes
  // (from a cache) walks its steps again only for the nodes and points they place.
  class Replay {
   public:
    Replay() { ++Depth(); }
    ~Replay() { --Depth(); }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;
  };
  static bool Replaying() { return Depth() > 0; }
  // While one of these lives, every curved shape is made with about half its segments: the far
  // version of a part, the same shape in fewer triangles.
  class Coarse {
   public:
    Coarse() { ++CoarseDepth(); }
    ~Coarse() { --CoarseDepth(); }
    Coarse(const Coarse&) = delete;
    Coarse& operator=(const Coarse&) = delete;
  };

  // While one of these lives, only what makes a part's outline at a distance is made, in very
  // few segments: pieces thinner than a few centimetres (spokes, bolts, cables, brake discs) are
  // left out and rounded boxes become boxes. A whole bike then comes to a few hundred triangles.
  class Sketch {
   public:
    Sketch() { ++SketchDepth(); }
    ~Sketch() { --SketchDepth(); }
    Sketch(const Sketch&) = delete;
    Sketch& operator=(const Sketch&) = delete;
  };
  static bool Sketching() { return SketchDepth() > 0; }

  // Everything added is moved by this transform first (a part's placement on the model).
  mat4 transform{1};

  // Profile points (along the axle x, radius) revolved about the x axis, from startAngle (radians;
  // 0 is straight up, a quarter turn is forward) through sweep. Sharp corners: repeat a point.
  void Lathe(const std::vector<vec2>& profile, int segments, vec2 uv, float startAngle = 0.0f,
             float sweep = 6.2831853f);
  // Sections joined in order; the ends are capped flat when asked.
  void Loft(const std::vector<Section>& sections, int around, vec2 uv, bool capStart = true, bool capEnd = true);
  // A round tube of one radius along a polyline (corners are bevelled by the sections).
  void Tube(const std::vector<vec3>& path, float radius, int sides, vec2 uv, bool caps = true);
  // A tube whose radius changes along its path.
  void TaperedTube(const std::vector<vec3>& path, const std::vector<float>& radii, int sides, vec2 uv,
                   bool caps = true);
  void Box(const vec3& centre, const vec3& size, vec2 uv, const quat& rotation = quat(1, 0, 0, 0));
  // A box with its edges rounded: a squarish loft along z.
  void RoundBox(const vec3& centre, const vec3& size, vec2 uv, float roundness = 4.0f,
                const quat& rotation = quat(1, 0, 0, 0));
  void Sphere(const vec3& centre, const vec3& radii, vec2 uv, int segments = 14, int rings = 8);
  // A flat disc with a hole (a brake disc) facing the x axis.
  void Ring(float x, float inner, float outer, float thickness, int segments, vec2 uv);

  // Extra per-vertex weights for skinned meshes: the callback gives (bone indices, weights) of
  // each new vertex from its placed position (after the transform).
  std::function<void(const vec3& p, vec4& bones, vec4& weights)> weigh;

  size_t VertexCount() const { return positions_.size(); }
  std::shared_ptr<Mesh> Build(const std::string& name) const;
  const std::vector<vec4>& BoneIndices() const { return bones_; }
  const std::vector<vec4>& BoneWeights() const { return weights_; }

 private:
  static int& Depth() {
    static int depth = 0;
    return depth;
  }
  static int& CoarseDepth() {
    static int depth = 0;
    return depth;
  }
  static int& SketchDepth() {
    static int depth = 0;
    return depth;
  }
  static int Segments(int fine, int least) {
    if (Sketching()) return std::min(fine, least);
    return CoarseDepth() > 0 ? std::max(least, fine / 2) : fine;
  }
  // A grid of rows × cols vertices (cols wrap around when `closed`), turned so that its faces look
  // away from each row's centre.
  void Grid(const std::vector<std::vector<vec3>>& rows, const std::vector<vec3>& centres, vec2 uv, bool closed);
  void Grid(const std::vector<std::vector<vec3>>& rows, const std::function<vec3(size_t, const vec3&)>& outward,
            vec2 uv, bool closed);
  void Fan(const std::vector<vec3>& ring, const vec3& centre, const vec3& outward, vec2 uv);
  uint32_t Vertex(const vec3& p, vec2 uv);
  std::vector<vec3> positions_;
  std::vector<vec2> uvs_;
  std::vector<vec4> bones_, weights_;
  std::vector<uint32_t> indices_;
};

}  // namespace km::content
