#pragma once
// Screen-space layout. Every UI element is a Node carrying a UiRect: a rectangle placed inside
// its parent's rectangle by two anchors (fractions of the parent, 0..1 each way, y up), a pivot
// (the element's own fixed point, 0..1 of its size), the pivot's offset from its anchor point
// and a size added to the anchored span. Scale and rotation about the screen axis are read from
// the node's own local transform (x and y scale, z rotation, counter-clockwise positive), so
// animations can use the ordinary node API or the shorthands below.
//
// Layout is pure arithmetic on the screen size (km::Screen) and needs no GL context: every
// query walks up to the overlay root (UiCanvas) and is always current.
#include <array>
#include <string>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"

namespace km {

class UiCanvas;

// An axis-aligned rectangle given by its lower-left and upper-right corners.
struct UiBox {
  vec2 min{0};
  vec2 max{0};
  float Width() const { return max.x - min.x; }
  float Height() const { return max.y - min.y; }
  vec2 Size() const { return max - min; }
  vec2 Centre() const { return (min + max) * 0.5f; }
  bool Contains(vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  bool Empty() const { return max.x <= min.x || max.y <= min.y; }
  UiBox Intersect(const UiBox& o) const;
};

// A 2D affine map: p' = x * p.x + y * p.y + origin.
struct UiAffine {
  vec2 x{1, 0};
  vec2 y{0, 1};
  vec2 origin{0};
  vec2 Apply(vec2 p) const { return x * p.x + y * p.y + origin; }
  vec2 ApplyVector(vec2 v) const { return x * v.x + y * v.y; }
  UiAffine operator*(const UiAffine& inner) const;  // this after inner
  UiAffine Inverse() const;
  static UiAffine Translate(vec2 t);
  static UiAffine Scale(vec2 s);
  static UiAffine Rotate(float degreesCcw);
};

class UiRect : public Behaviour {
 public:
  vec2 anchorMin{0.5f};
  vec2 anchorMax{0.5f};
  vec2 pivot{0.5f};
  vec2 anchoredPosition{0};  // the pivot's offset from the anchor point, in reference pixels
  vec2 sizeDelta{100};       // size beyond the anchored span (the whole size when anchors meet)

  // Makes a child node of `parent` carrying a UiRect.
  static UiRect* Create(Node* parent, std::string name);

  // --- placement shorthands ------------------------------------------------------
  // Anchors and pivot all at one point of the parent (0..1 each way), then position and size.
  void Place(vec2 point, vec2 position, vec2 size);
  void SetAnchors(vec2 min, vec2 max);
  // Stretched over the parent, inset from its lower-left and upper-right edges.
  void Stretch(vec2 insetLowerLeft = vec2(0), vec2 insetUpperRight = vec2(0));
  void SetSize(vec2 size);  // the size of the rectangle itself, whatever the anchors
  void SetWidth(float w);
  void SetHeight(float h);
  // Corners relative to their anchors: lower-left corner from anchorMin, upper-right from anchorMax.
  vec2 OffsetMin() const;
  vec2 OffsetMax() const;
  void SetOffsetMin(vec2 offset);
  void SetOffsetMax(vec2 offset);

  // --- scale and rotation on the node transform ---------------------------------------
  vec2 Scale() const;
  void SetScale(vec2 s);
  void SetScale(float uniform) { SetScale(vec2(uniform)); }
  float Rotation() const;  // degrees about the screen axis, counter-clockwise
  void SetRotation(float degreesCcw);

  // --- geometry ------------------------------------------------------------------------
  vec2 Size() const;     // reference pixels
  UiBox Box() const;     // own space: the pivot is the origin
  UiBox ParentBox() const;
  // Own space → screen pixels (origin bottom-left).
  UiAffine ToScreen() const;
  // Corners on screen: lower-left, upper-left, upper-right, lower-right.
  std::array<vec2, 4> ScreenCorners() const;
  UiBox ScreenBox() const;  // the corners' bounding box
  bool ContainsScreenPoint(vec2 p) const;
  vec2 ScreenToLocal(vec2 p) const;

  UiRect* ParentRect() const;  // nearest ancestor with a UiRect
  UiCanvas* Canvas() const;    // the overlay this element belongs to
  // Local placement in the parent's own space (pivot position, scale and rotation).
  UiAffine ToParent(const UiBox& parentBox) const;
  // Box() when the parent's box is already known (tree walks pass it down instead of climbing).
  UiBox BoxWithin(const UiBox& parentBox) const;
  // For a walk down the tree that carries the parent's placement: own space → screen and own box.
  // A canvas starts afresh from the screen.
  void PlaceInWalk(bool isCanvas, const UiAffine& parentToScreen, const UiBox& parentBox, UiAffine& toScreen,
                   UiBox& box) const;

 private:
  // For an element known not to be a canvas: the nearest ancestor with a UiRect, and the box it
  // lays out in. A box climbs to its canvas, so each step up asks a node for its parts once.
  UiRect* EnclosingRect() const;
  UiBox EnclosingBox() const;
  // ToScreen() and Box() together, in one climb to the canvas.
  void PlaceOnScreen(UiAffine& toScreen, UiBox& box) const;
};

}  // namespace km
