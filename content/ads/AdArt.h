#pragma once
// A small painter for the house ads' pictures: colours blended into a float canvas with soft
// edges, then turned into a texture. Row 0 is the bottom row, as in textures.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Math.h"

namespace km {
class Texture;
}

namespace km::content {

class AdCanvas {
 public:
  AdCanvas(int width, int height);
  int Width() const { return w_; }
  int Height() const { return h_; }

  // From `bottom` at the lowest row to `top` at the highest.
  void VerticalGradient(const vec3& bottom, const vec3& top);
  // A horizontal band of rows (y0..y1) of one colour.
  void FillRect(float x0, float y0, float x1, float y1, const vec4& colour);
  void FillCircle(vec2 centre, float radius, const vec4& colour);
  // A glow: full `colour` alpha at the centre, fading to nothing at `radius`.
  void Glow(vec2 centre, float radius, const vec4& colour);
  void FillPolygon(const std::vector<vec2>& points, const vec4& colour);
  void Stroke(const std::vector<vec2>& points, float width, const vec4& colour, bool closed = false);
  void Ring(vec2 centre, float radius, float width, const vec4& colour);
  // Darkens towards the edges; strength 0..1.
  void Vignette(float strength);

  std::shared_ptr<Texture> ToTexture() const;

 private:
  void Blend(int x, int y, const vec4& colour, float coverage);
  vec3 At(size_t i) const;
  void Put(size_t i, const vec3& c);
  int w_, h_;
  // 16 bits a channel, 0..1: blends as smoothly as floats would at the texture's 8 bits, in half
  // the memory of float colours (a poster is painted while a race runs).
  std::vector<uint16_t> pixels_;
};

}  // namespace km::content
