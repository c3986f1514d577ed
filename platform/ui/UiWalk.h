#pragma once
// One step of the walks over an overlay's tree, shared by drawing (UiDraw) and by finding what a
// touch hits (UiEvents): a node's UI parts, read in one pass over its behaviours (this runs for
// every element every frame), and where it stands, passed down the walk so that each element
// costs the same however deep it sits.
#include <optional>

#include "platform/core/Node.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiEffects.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiGroup.h"
#include "platform/ui/UiRect.h"

namespace km {

struct UiWalkStep {
  UiRect* rect = nullptr;        ///< the node's first rect; none: it stands in its parent's box
  UiGraphic* graphic = nullptr;  ///< the node's first graphic
  bool clips = false;            ///< a live clip: what the children draw outside the box is cut away
  UiAffine toScreen;             ///< from the node's own space to the screen
  UiBox box;                     ///< the node's box in its own space
};

// Reads `node`, whose parent stands at `parentToScreen` with `parentBox`. Each live group and
// each live shadow on the node goes, in order, to `onGroup(const UiGroup&)` and
// `onShadow(UiShadow&)`. Nothing for a node switched off or being destroyed: the walk leaves out
// its whole subtree.
template <class OnGroup, class OnShadow>
std::optional<UiWalkStep> UiReadStep(Node& node, const UiAffine& parentToScreen, const UiBox& parentBox,
                                     OnGroup&& onGroup, OnShadow&& onShadow) {
  if (!node.ActiveSelf() || node.IsBeingDestroyed()) return std::nullopt;
  UiWalkStep step;
  bool isCanvas = false;
  for (auto& owned : node.Behaviours()) {
    Behaviour* b = owned.get();
    if (b->IsBeingDestroyed()) continue;
    if (auto* r = dynamic_cast<UiRect*>(b)) {
      if (!step.rect) step.rect = r;
    } else if (auto* g = dynamic_cast<UiGraphic*>(b)) {
      if (!step.graphic) step.graphic = g;
    } else if (auto* shadow = dynamic_cast<UiShadow*>(b)) {
      if (shadow->IsLive()) onShadow(*shadow);
    } else if (auto* group = dynamic_cast<UiGroup*>(b)) {
      if (group->IsLive()) onGroup(*group);
    } else if (dynamic_cast<UiClip*>(b)) {
      step.clips = step.clips || b->IsLive();
    } else if (dynamic_cast<UiCanvas*>(b)) {
      isCanvas = true;
    }
  }
  step.toScreen = parentToScreen;
  step.box = parentBox;
  if (step.rect) step.rect->PlaceInWalk(isCanvas, parentToScreen, parentBox, step.toScreen, step.box);
  return step;
}

// The screen-space bounds of `b` placed by `m`.
inline UiBox UiScreenBounds(const UiAffine& m, const UiBox& b) {
  const vec2 c[4] = {m.Apply(b.min), m.Apply(vec2(b.min.x, b.max.y)), m.Apply(b.max), m.Apply(vec2(b.max.x, b.min.y))};
  UiBox r{c[0], c[0]};
  for (const vec2& p : c) {
    r.min = glm::min(r.min, p);
    r.max = glm::max(r.max, p);
  }
  return r;
}

}  // namespace km
