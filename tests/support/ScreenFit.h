#pragma once
// Whether the texts on screen fit where they are drawn, as a player would judge it: each text's
// lines inside its own rectangle and inside the panel it sits on, on the screen, and clear of
// every other text that is not hidden under a dialog or a panel drawn over it.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "tests/support/DrawnText.h"

namespace km::test {

namespace screenfit {

struct Shown {
  UiText* text;
  UiBox drawn;    // the lines
  UiBox clipped;  // the part a player sees: the lines cut to any clipping window around them
  UiBox ink;      // the glyphs' pictures, cut the same way
  int order;      // in drawing order
};

inline float Alpha(const Node& node, const UiText& text) {
  float a = text.colour.a;
  for (const Node* n = &node; n; n = n->Parent())
    if (const UiGroup* g = n->Get<UiGroup>()) a *= g->alpha;
  return a;
}

inline std::string PathOf(const Node& node) {
  std::string path = node.Name();
  for (const Node* n = node.Parent(); n; n = n->Parent()) path = n->Name() + "/" + path;
  return path;
}

inline bool IsBackdrop(const Node& node, vec2 screen) {
  const UiImage* image = node.Get<UiImage>();
  const UiRect* rect = node.Get<UiRect>();
  if (!image || !image->Enabled() || !image->touchTarget || !rect) return false;
  UiBox box = rect->ScreenBox();
  return box.min.x <= 1 && box.min.y <= 1 && box.max.x >= screen.x - 1 && box.max.y >= screen.y - 1;
}

// Walks a canvas in drawing order: texts that show, and where the last backdrop came.
inline void Walk(Node& node, UiBox clip, vec2 screen, int& order, std::vector<Shown>& shown, int& lastBackdrop,
                 bool canvasChild) {
  if (!node.ActiveInHierarchy()) return;
  if (canvasChild && IsBackdrop(node, screen)) lastBackdrop = order;
  if (node.Get<UiClip>())
    if (const UiRect* rect = node.Get<UiRect>()) clip = clip.Intersect(rect->ScreenBox());
  if (UiText* text = node.Get<UiText>(); text && text->Enabled() && Alpha(node, *text) > 0.02f) {
    UiBox drawn = DrawnScreenBox(*text);
    UiBox seen = drawn.Intersect(clip);
    if (!drawn.Empty() && !seen.Empty()) shown.push_back({text, drawn, seen, InkScreenBox(*text).Intersect(clip), order});
  }
  ++order;
  for (Node* child : node.Children()) Walk(*child, clip, screen, order, shown, lastBackdrop, false);
}

// The panel a text is drawn on: its nearest ancestor with a picture that is not the whole screen.
inline const UiRect* PanelOf(const Node& node, vec2 screen) {
  for (const Node* n = node.Parent(); n; n = n->Parent()) {
    const UiImage* image = n->Get<UiImage>();
    const UiRect* rect = n->Get<UiRect>();
    if (!image || !image->Enabled() || !rect) continue;
    UiBox box = rect->ScreenBox();
    if (box.Width() >= screen.x - 1 && box.Height() >= screen.y - 1) return nullptr;
    return rect;
  }
  return nullptr;
}

// Whether the text's lines break inside a word ("RESCU" over "E"): two letters or digits either
// side of a line break that stand side by side in the text, and nowhere with a gap between them.
inline bool BreaksAWord(const UiText& text) {
  if (text.horizontalOverflow != UiHorizontalOverflow::Wrap) return false;
  const std::vector<UiGlyph>& glyphs = text.Layout().glyphs;
  const std::u32string written = DecodeUtf8(text.text);
  auto wordy = [](char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); };
  for (size_t i = 1; i < glyphs.size(); ++i) {
    const UiGlyph &a = glyphs[i - 1], &b = glyphs[i];
    if (b.line == a.line || !wordy(a.code) || !wordy(b.code)) continue;
    // The text has the two letters side by side, and nowhere with a gap between them.
    auto holds = [&](std::u32string piece) { return written.find(piece) != std::u32string::npos; };
    if (holds({a.code, b.code}) && !holds({a.code, U' ', b.code}) && !holds({a.code, U'\n', b.code}) &&
        !holds({a.code, U'\u2009', b.code}))
      return true;
  }
  return false;
}

}  // namespace screenfit

struct ScreenCheck {
  size_t textsSeen = 0;
  std::vector<std::string> misfits;  // one line each
};

// What fits on screen now and what does not.
inline ScreenCheck CheckScreen(World& world) {
  using namespace screenfit;
  constexpr float kSlack = 1.5f;  // screen pixels: rounding of glyph boxes
  const vec2 screen(Screen::Width(), Screen::Height());
  const UiBox whole{vec2(0), screen};
  std::vector<Shown> shown;
  int order = 0, lastBackdrop = -1;
  for (UiCanvas* canvas : UiCanvas::AllInDrawOrder(world)) {
    Node& root = canvas->GetNode();
    if (!root.ActiveInHierarchy()) continue;
    ++order;
    for (Node* child : root.Children()) Walk(*child, whole, screen, order, shown, lastBackdrop, true);
  }
  ScreenCheck check;
  check.textsSeen = shown.size();
  std::vector<std::string>& misfits = check.misfits;
  auto report = [&](const Shown& s, const std::string& what) {
    misfits.push_back(PathOf(s.text->GetNode()) + " \"" + s.text->text + "\" " + what);
  };
  for (const Shown& s : shown) {
    const UiText& t = *s.text;
    UiBox own = t.Rect()->ScreenBox();
    if (s.drawn.min.x < own.min.x - kSlack || s.drawn.max.x > own.max.x + kSlack)
      report(s, Str("is ", s.drawn.Width(), " px wide in its box of ", own.Width()));
    if (BreaksAWord(t)) report(s, "breaks a word across two lines");
    if (const UiRect* panel = PanelOf(t.GetNode(), screen)) {
      UiBox p = panel->ScreenBox();
      if (s.clipped.min.x < p.min.x - kSlack || s.clipped.max.x > p.max.x + kSlack)
        report(s, "runs out of its panel " + panel->GetNode().Name());
    }
    if (s.clipped.min.x < -kSlack || s.clipped.max.x > screen.x + kSlack || s.clipped.min.y < -kSlack ||
        s.clipped.max.y > screen.y + kSlack)
      report(s, "runs off the screen");
  }
  // Texts under the topmost dialog or panel are hidden by it: only what lies over it can collide.
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Shown &a = shown[i], &b = shown[j];
      if (a.order < lastBackdrop || b.order < lastBackdrop) continue;
      UiBox both = a.ink.Intersect(b.ink);
      if (both.Width() > 2 && both.Height() > 2)
        report(a, "overlaps " + PathOf(b.text->GetNode()) + " \"" + b.text->text + "\"");
    }
  return check;
}

}  // namespace km::test
