#pragma once
// The UI's own batched quad drawing. Building the draw list is plain CPU work (testable and
// measurable without GL); UiRenderer turns it into as few draw calls as textures and clip
// rectangles allow, with one small shader written to compile as GLSL 3.30 core and ES 3.00.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/GpuObjects.h"
#include "platform/render/Texture.h"
#include "platform/ui/UiRect.h"

namespace km {

class World;
class UiCanvas;

// One textured, coloured quad. Corners run lower-left, upper-left, upper-right, lower-right.
struct UiQuad {
  vec2 p[4];
  vec2 uv[4];
  vec4 colour{1};
  Texture* texture = nullptr;  // none: plain colour
  static UiQuad Box(const UiBox& box, const vec4& colour, Texture* texture = nullptr,
                    vec2 uvMin = vec2(0), vec2 uvMax = vec2(1));
};

// What a graphic needs to know while building its quads.
struct UiDrawContext {
  float pixelScale = 1;  // screen pixels per reference pixel, as glyphs are rasterised
  double now = 0;        // the clock fades read
};

struct UiVertex {
  vec2 position;  // screen pixels
  vec2 uv;
  uint32_t rgba;  // 8 bits per channel, red in the low byte
};

struct UiDrawList {
  struct Batch {
    Texture* texture = nullptr;
    bool clipped = false;
    UiBox clip;  // screen pixels
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
  };
  std::vector<UiVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<Batch> batches;
  size_t quadCount = 0;

  void Clear();
  void Add(const UiQuad& screenQuad, const UiBox* clip);
};

// A white texel of the glyph atlas, which plain-colour quads draw from so they batch with text.
Texture* UiSolidTexel(vec2& uv);

// Appends every live overlay of the world, in draw order.
void BuildUiDrawList(World& world, UiDrawList& out);
// Appends one overlay.
void BuildUiDrawList(UiCanvas& canvas, UiDrawList& out);

// Draws draw lists on the current GL context (the one it was made in: Stale() says when that
// context is gone and the renderer must be made again).
class UiRenderer {
 public:
  UiRenderer();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;
  bool Ready() const { return program_ != 0; }
  bool Stale() const { return gen_.Stale(); }
  void Draw(const UiDrawList& list, int screenWidth, int screenHeight);

 private:
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
  int screenLoc_ = -1, textureLoc_ = -1;
  std::shared_ptr<Texture> white_;
  GpuGeneration gen_;
};

}  // namespace km
