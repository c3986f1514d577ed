#pragma once
// Where a text's glyphs land on screen, for tests that check a screen by what a player sees
// rather than by the rectangles it was given.
#include "platform/ui/Ui.h"

namespace km::test {

// The screen box of the laid-out lines (empty for an empty text).
inline UiBox DrawnScreenBox(const UiText& text) {
  const UiTextLayout& layout = text.Layout();
  UiRect* rect = text.Rect();
  if (!rect || layout.glyphs.empty() || layout.extent.Empty()) return UiBox{};
  UiAffine toScreen = rect->ToScreen();
  const UiBox& e = layout.extent;
  UiBox box{toScreen.Apply(e.min), toScreen.Apply(e.min)};
  for (vec2 corner : {e.min, vec2(e.min.x, e.max.y), e.max, vec2(e.max.x, e.min.y)}) {
    box.min = glm::min(box.min, toScreen.Apply(corner));
    box.max = glm::max(box.max, toScreen.Apply(corner));
  }
  return box;
}

// The screen box of the glyphs' pictures: what the eye sees of a text (no line gaps).
inline UiBox InkScreenBox(const UiText& text) {
  UiRect* rect = text.Rect();
  if (!rect) return UiBox{};
  UiAffine toScreen = rect->ToScreen();
  UiBox box{vec2(1e30f), vec2(-1e30f)};
  for (const UiGlyph& g : text.Layout().glyphs) {
    if (g.box.Empty()) continue;
    for (vec2 corner : {g.box.min, vec2(g.box.min.x, g.box.max.y), g.box.max, vec2(g.box.max.x, g.box.min.y)}) {
      box.min = glm::min(box.min, toScreen.Apply(corner));
      box.max = glm::max(box.max, toScreen.Apply(corner));
    }
  }
  return box.Empty() ? UiBox{} : box;
}

}  // namespace km::test
