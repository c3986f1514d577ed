#pragma once
// The sky for the cheapest level: a dome round the camera whose vertex colours carry the gradient
// and the clouds (Sky::Baked), worked out on the CPU whenever the sky changes. A pixel then only
// interpolates its colour and adds the sun's disc and glow: no noise lookup, no power for the
// gradient. The clouds stand still; at this level nobody pays for them to drift.
//
// Keeps its vertices on the CPU and makes its buffers again after a context loss (GpuObjects.h).
#include <cstdint>
#include <vector>

#include "platform/render/GpuObjects.h"
#include "platform/render/Sky.h"

namespace km {

class SkyDome {
 public:
  SkyDome() = default;
  SkyDome(const SkyDome&) = delete;
  SkyDome& operator=(const SkyDome&) = delete;
  ~SkyDome();

  // Rings from the nadir to the zenith, closest near the horizon where clouds crowd, and
  // segments round it: a cloud at its smallest still spans a few vertices. The segments come in
  // sectors, and the rings in bands (below the horizon, low, high, overhead): a software renderer
  // shades and sets up every vertex and triangle it is given, so only the pieces in view are drawn.
  static constexpr int kSectors = 12, kSegmentsPerSector = 8;
  static const std::vector<float>& RingElevations();  // degrees, ascending
  static const std::vector<int>& BandEdges();         // ring numbers where one band ends and the next begins

  // Bakes `gradient` (again, only when it changed) and draws the sectors of the dome that a
  // camera at `cameraPos` with `viewProj` sees, with the program bound now, whose vertex stage
  // takes the direction at location 0 and the colour at location 3. The pieces drawn.
  int Draw(const SkyGradient& gradient, const mat4& viewProj, const vec3& cameraPos);
  int Bakes() const { return bakes_; }  // how many times the colours were worked out

  struct Vertex {
    vec3 direction;
    vec4 colour;  // rgb: the sky; a: the clouds' cover
  };
  const std::vector<Vertex>& Vertices() const { return vertices_; }

 private:
  void Bake(const SkyGradient& gradient);
  GpuGeneration gen_;
  unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
  bool uploaded_ = false;
  bool baked_ = false;
  SkyGradient last_;
  int bakes_ = 0;
  std::vector<Vertex> vertices_;
  std::vector<uint16_t> indices_;
  struct Piece {
    size_t firstIndex, indexCount;
    int sector, ringFrom, ringTo;  // rings ringFrom..ringTo inclusive
  };
  std::vector<Piece> pieces_;
};

}  // namespace km
