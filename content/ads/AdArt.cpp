/*
 * Paints shapes into a grid of colours and turns it into a texture. Each shape visits the pixels
 * around it, works out what share of each it covers, and has Blend mix its colour in by that
 * share, which softens the edges. VerticalGradient overwrites and Vignette scales the pixels
 * directly. The order of calls is therefore the layering: gradient, shapes from back to front,
 * vignette, then ToTexture.
 */
#include "content/ads/AdArt.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Texture.h"

namespace km::content {
namespace {

// Projects p onto the line through a and b and clamps to the segment, so past an end the distance
// is to that end and strokes get round caps. If a and b coincide, t stays 0 and nothing is divided
// by zero.
float SegmentDistance(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  float len2 = glm::dot(ab, ab);
  float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::length(p - (a + ab * t));
}

// Even-odd test: an odd number of edges crossed by a ray towards +x means inside. j starts at the
// last point, so the outline closes itself.
bool Inside(const std::vector<vec2>& poly, vec2 p) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const vec2 &a = poly[i], &b = poly[j];
    // Only an edge whose ends lie on different sides of p.y reaches the division, so b.y - a.y
    // can't be 0.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

}  // namespace

AdCanvas::AdCanvas(int width, int height) : w_(width), h_(height), pixels_(static_cast<size_t>(width) * height) {}

// Pixels off the canvas are dropped here; FillCircle, Glow and Ring rely on it, as their loops
// aren't clipped.
void AdCanvas::Blend(int x, int y, const vec4& colour, float coverage) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  float a = std::clamp(colour.a * coverage, 0.0f, 1.0f);
  vec3& p = pixels_[static_cast<size_t>(y) * w_ + x];
  p = p * (1 - a) + vec3(colour) * a;
}

void AdCanvas::VerticalGradient(const vec3& bottom, const vec3& top) {
  for (int y = 0; y < h_; ++y) {
    // The highest row gets exactly 1; a one-row canvas gets `bottom`.
    float t = static_cast<float>(y) / std::max(1, h_ - 1);
    vec3 c = bottom + (top - bottom) * t;
    for (int x = 0; x < w_; ++x) pixels_[static_cast<size_t>(y) * w_ + x] = c;
  }
}

void AdCanvas::FillRect(float x0, float y0, float x1, float y1, const vec4& colour) {
  int ix0 = std::max(0, static_cast<int>(std::floor(x0))), ix1 = std::min(w_, static_cast<int>(std::ceil(x1)));
  int iy0 = std::max(0, static_cast<int>(std::floor(y0))), iy1 = std::min(h_, static_cast<int>(std::ceil(y1)));
  for (int y = iy0; y < iy1; ++y)
    for (int x = ix0; x < ix1; ++x) {
      // The share of the pixel's width inside the rectangle: with x0 = 2.25 and x1 = 4, column 2
      // gets 0.75 and column 3 gets 1.
      float cx = std::clamp(std::min(x + 1.0f, x1) - std::max(static_cast<float>(x), x0), 0.0f, 1.0f);
      float cy = std::clamp(std::min(y + 1.0f, y1) - std::max(static_cast<float>(y), y0), 0.0f, 1.0f);
      Blend(x, y, colour, cx * cy);
    }
}

void AdCanvas::FillCircle(vec2 c, float r, const vec4& colour) {
  for (int y = static_cast<int>(c.y - r - 1); y <= static_cast<int>(c.y + r + 1); ++y)
    for (int x = static_cast<int>(c.x - r - 1); x <= static_cast<int>(c.x + r + 1); ++x) {
      float d = glm::length(vec2(x + 0.5f, y + 0.5f) - c);
      // A one-pixel ramp across the rim: with r = 9, a pixel centre 8.5 away is full, 9 is half,
      // 9.5 is empty.
      Blend(x, y, colour, std::clamp(r - d + 0.5f, 0.0f, 1.0f));
    }
}

void AdCanvas::Glow(vec2 c, float r, const vec4& colour) {
  for (int y = static_cast<int>(c.y - r); y <= static_cast<int>(c.y + r); ++y)
    for (int x = static_cast<int>(c.x - r); x <= static_cast<int>(c.x + r); ++x) {
      float t = 1 - glm::length(vec2(x + 0.5f, y + 0.5f) - c) / r;
      // Squared for a soft falloff: halfway out, a quarter of the strength is left.
      if (t > 0) Blend(x, y, colour, t * t);
    }
}

void AdCanvas::Ring(vec2 c, float r, float width, const vec4& colour) {
  float outer = r + width * 0.5f;
  for (int y = static_cast<int>(c.y - outer - 1); y <= static_cast<int>(c.y + outer + 1); ++y)
    for (int x = static_cast<int>(c.x - outer - 1); x <= static_cast<int>(c.x + outer + 1); ++x) {
      // Distance from the ring's centre line: with width 7, cover is full up to 3 and gone at 4.
      float d = std::fabs(glm::length(vec2(x + 0.5f, y + 0.5f) - c) - r);
      Blend(x, y, colour, std::clamp(width * 0.5f - d + 0.5f, 0.0f, 1.0f));
    }
}

void AdCanvas::FillPolygon(const std::vector<vec2>& poly, const vec4& colour) {
  if (poly.size() < 3) return;
  vec2 lo = poly[0], hi = poly[0];
  for (vec2 p : poly) lo = glm::min(lo, p), hi = glm::max(hi, p);
  // Four sample points per pixel, so cover comes in quarters: three hits give 0.75.
  static const vec2 kSamples[4] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
  for (int y = std::max(0, static_cast<int>(lo.y)); y <= std::min(h_ - 1, static_cast<int>(hi.y)); ++y)
    for (int x = std::max(0, static_cast<int>(lo.x)); x <= std::min(w_ - 1, static_cast<int>(hi.x)); ++x) {
      int hits = 0;
      for (vec2 s : kSamples) hits += Inside(poly, vec2(x, y) + s);
      if (hits) Blend(x, y, colour, hits / 4.0f);
    }
}

void AdCanvas::Stroke(const std::vector<vec2>& pts, float width, const vec4& colour, bool closed) {
  if (pts.size() < 2) return;
  vec2 lo = pts[0], hi = pts[0];
  for (vec2 p : pts) lo = glm::min(lo, p), hi = glm::max(hi, p);
  float half = width * 0.5f;
  size_t segments = closed ? pts.size() : pts.size() - 1;
  const int x0 = std::max(0, static_cast<int>(lo.x - half - 1)), x1 = std::min(w_ - 1, static_cast<int>(hi.x + half + 1));
  const int y0 = std::max(0, static_cast<int>(lo.y - half - 1)), y1 = std::min(h_ - 1, static_cast<int>(hi.y + half + 1));
  if (x1 < x0 || y1 < y0) return;
  // Each pixel's distance to the nearest segment, measured only against the segments that pass
  // near it: one further than half + 1 covers nothing, so the line comes out as if every pixel
  // were measured against every segment, in a fraction of the time on a long route.
  const int span = x1 - x0 + 1;
  // Keeping the smallest distance and blending each pixel once stops a translucent line from
  // growing denser where segments meet. Pixels left at 1e9 get no cover.
  std::vector<float> nearest(static_cast<size_t>(span) * (y1 - y0 + 1), 1e9f);
  for (size_t i = 0; i < segments; ++i) {
    const vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
    const vec2 near = glm::min(a, b) - vec2(half + 1), far = glm::max(a, b) + vec2(half + 1);
    const int sx0 = std::max(x0, static_cast<int>(std::floor(near.x))), sx1 = std::min(x1, static_cast<int>(std::floor(far.x)));
    const int sy0 = std::max(y0, static_cast<int>(std::floor(near.y))), sy1 = std::min(y1, static_cast<int>(std::floor(far.y)));
    for (int y = sy0; y <= sy1; ++y)
      for (int x = sx0; x <= sx1; ++x) {
        float& d = nearest[static_cast<size_t>(y - y0) * span + (x - x0)];
        d = std::min(d, SegmentDistance(vec2(x + 0.5f, y + 0.5f), a, b));
      }
  }
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float cover = std::clamp(half - nearest[static_cast<size_t>(y - y0) * span + (x - x0)] + 0.5f, 0.0f, 1.0f);
      if (cover > 0) Blend(x, y, colour, cover);
    }
}

void AdCanvas::Vignette(float strength) {
  vec2 c(w_ * 0.5f, h_ * 0.5f);
  float reach = glm::length(c);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      float t = glm::length(vec2(x, y) - c) / reach;
      // Scales what is already painted: at strength 0.35 the corner pixel (0, 0) keeps 0.65 of its
      // colour.
      pixels_[static_cast<size_t>(y) * w_ + x] *= 1 - strength * t * t;
    }
}

std::shared_ptr<Texture> AdCanvas::ToTexture() const {
  // Written straight into the texture: a poster is large, and a second copy of it in between
  // would only raise the peak while it is painted.
  auto texture = std::make_shared<Texture>(w_, h_, false, "HouseAd");
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) texture->SetPixel(x, y, vec4(pixels_[static_cast<size_t>(y) * w_ + x], 1));
  texture->wrap = TextureWrap::Clamp;
  texture->Apply();
  return texture;
}

}  // namespace km::content
