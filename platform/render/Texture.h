#pragma once
// Textures made at run time or loaded from packaged PNGs: 8-bit RGBA pixels kept on the CPU
// and uploaded to the GPU by Apply(). Content finds textures by name.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace km {

enum class TextureWrap { Clamp, Repeat };
enum class TextureFilter { Point, Bilinear, Trilinear };

class Texture {
 public:
  Texture(int width, int height, bool mipmaps = false, std::string name = "");
  static std::shared_ptr<Texture> LoadPng(const std::string& path);             // nullptr + log on failure
  static std::shared_ptr<Texture> FromResource(const std::string& resourceName);  // "character" → assets/character.png

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool HasMipmaps() const { return mipmaps_; }
  TextureWrap wrap = TextureWrap::Clamp;
  TextureFilter filter = TextureFilter::Bilinear;

  // Colours are 0..1 floats, turned into 8-bit channels by clamping, ×255 and rounding halves to even.
  void SetPixel(int x, int y, const vec4& colour);
  vec4 GetPixel(int x, int y) const;
  void SetPixels(const std::vector<vec4>& colours);  // row 0 is the bottom row
  void SetPixelsRgba8(const std::vector<uint8_t>& rgba);
  void Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  const std::vector<uint8_t>& Rgba8() const {
    EnsurePixels();
    return pixels_;
  }
  static uint8_t ToByte(float channel);

  // Marks the pixels for upload; the GPU copy is refreshed the next time it is bound.
  void Apply() { ++revision_; }
  uint64_t Revision() const { return revision_; }

  // For a picture that can be made again (read from its file, painted again): the CPU copy is let
  // go once it is on the GPU, and `remake` gives the pixels (bottom row first) when they are wanted
  // again (a lost context, a read, a changed filter). Any later edit of the pixels keeps them for
  // good, since `remake` would not know it. `remake` may run on the GL thread.
  void KeepPixelsOnlyUntilUploaded(std::function<std::vector<uint8_t>()> remake);
  // The source `remake` reads from has changed: the CPU copy is let go (made again from the
  // source when next wanted) and the picture is sent again.
  void SourceChanged();
  // False while the pixels live only on the GPU.
  bool HoldsPixels() const { return !pixels_.empty(); }

  // The part of the picture that is not transparent, in texture coordinates (x0, y0, x1, y1):
  // a billboard drawn over only that part spares the renderer the empty pixels round a puff. The
  // whole picture while its pixels live only on the GPU (they are not made again to find it).
  vec4 VisibleArea() const;

  // GPU side, used by the renderer on the GL thread. 0 until first bound, and without a context.
  unsigned GlHandle();
  ~Texture();

 private:
  int width_, height_;
  bool mipmaps_;
  std::string name_;
  void EnsurePixels() const;
  void KeepEdits();
  mutable std::vector<uint8_t> pixels_;
  std::function<std::vector<uint8_t>()> remake_;
  uint64_t revision_ = 1;
  uint64_t uploadedRevision_ = 0;
  mutable uint64_t visibleAreaRevision_ = 0;
  mutable vec4 visibleArea_{0, 0, 1, 1};
  unsigned glId_ = 0;
  uint64_t glContext_ = 0;  // the GL context glId_ belongs to
  TextureWrap uploadedWrap_ = TextureWrap::Clamp;
  TextureFilter uploadedFilter_ = TextureFilter::Bilinear;
  float uploadedAnisotropy_ = 1;
};

// A picture over (part of) a texture, with its pivot and pixels per world unit.
struct Sprite {
  std::shared_ptr<Texture> texture;
  vec4 rect{0};       // x, y, width, height in texture pixels
  vec2 pivot{0.5f};   // 0..1 within the rect
  float pixelsPerUnit = 100.0f;
  std::string name;
  // Where a mostly clear picture shows, as quads over its rect (0..1 across and up, each corner
  // also its place in the picture): it is then drawn over these alone, and the clear rest costs
  // no blending. Empty: the whole rect.
  std::vector<std::array<vec2, 4>> shownQuads;

  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, vec2 pivot = vec2(0.5f),
                                        float pixelsPerUnit = 100.0f);
  float Width() const { return rect.z; }
  float Height() const { return rect.w; }
};

}  // namespace km
