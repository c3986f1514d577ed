#pragma once
// Effects on a graphic's quads, applied in the order they were added to the node; each sees
// the quads of those before it, so two outlines make a thicker edge. Offsets are in reference
// pixels (x right, y up).
//   UiShadow   one copy behind, shifted by effectDistance, in effectColour.
//   UiOutline  four copies behind, at (±x, ±y) of effectDistance.
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"

namespace km {

struct UiQuad;

class UiShadow : public Behaviour {
 public:
  vec4 effectColour{0, 0, 0, 0.5f};
  vec2 effectDistance{1, -1};
  bool useGraphicAlpha = true;  // the copies also take the graphic's own alpha

  // Rewrites `quads` (own space; colours already final) with the copies in front of them.
  virtual void Apply(std::vector<UiQuad>& quads) const;

 protected:
  void AppendCopies(const std::vector<UiQuad>& source, vec2 offset, std::vector<UiQuad>& out) const;
};

class UiOutline : public UiShadow {
 public:
  void Apply(std::vector<UiQuad>& quads) const override;
};

}  // namespace km
