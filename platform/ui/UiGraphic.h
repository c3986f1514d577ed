#pragma once
// Things that draw in an overlay. UiGraphic is the shared part: a colour, whether it takes
// touches, and a timed fade channel that multiplies the colour (buttons tint through it,
// screens fade hints through it). Fades run on the real clock by default, so a paused or
// slowed game still fades its UI at normal speed.
//
// UiImage draws a sprite (or a plain rectangle of its colour when it has none), stretched over
// its rectangle or, with preserveAspect, fitted inside it keeping the sprite's proportions.
#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/render/Texture.h"
#include "platform/ui/UiRect.h"

namespace km {

struct UiDrawContext;
struct UiQuad;

// A colour moving from one value to another over a span of time.
struct UiFade {
  vec4 from{1};
  vec4 to{1};
  double start = 0;
  float seconds = 0;
  bool realTime = true;
  vec4 ValueAt(double now) const;
  bool RunningAt(double now) const { return now < start + seconds; }
};

class UiGraphic : public Behaviour {
 public:
  vec4 colour{1};
  bool touchTarget = true;  // off: touches fall through to whatever lies behind

  // Fades the tint channel to `target` over `seconds` (0: at once). Starting a fade cancels
  // the one before, starting from wherever it had got to.
  void FadeColour(const vec4& target, float seconds, bool realTime = true, bool withAlpha = true);
  void FadeAlpha(float alpha, float seconds, bool realTime = true);
  vec4 Tint() const;        // the fade channel now
  bool Fading() const;
  // What is drawn: colour × tint × the opacity of enclosing groups.
  vec4 DrawColour() const;

  UiRect* Rect() const;
  // Whether a touch at this screen point lands on this graphic (its rectangle, clipping, groups).
  bool HitBy(vec2 screenPoint) const;

  // Appends the quads of this graphic in its own space.
  virtual void BuildQuads(const UiDrawContext& ctx, std::vector<UiQuad>& out) = 0;

 private:
  UiFade fade_;
};

class UiImage : public UiGraphic {
 public:
  std::shared_ptr<Sprite> sprite;  // none: a plain rectangle of the colour
  bool preserveAspect = false;

  void BuildQuads(const UiDrawContext& ctx, std::vector<UiQuad>& out) override;
  // The part of the rectangle the picture covers (own space).
  UiBox DrawnBox() const;
};

}  // namespace km
