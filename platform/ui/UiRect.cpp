/*
 * Turns anchors, pivot, offsets and size into boxes, and maps those boxes to screen pixels. A box
 * is expressed in its element's own space with the pivot at the origin; a canvas has its centre
 * there instead. Sizes are resolved by climbing to the enclosing rectangles until a canvas or the
 * screen supplies a fixed size. PlaceOnScreen() makes the same climb for the screen map, and the
 * corner, bounding box and hit queries build on it.
 */
#include "platform/ui/UiRect.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/ui/UiCanvas.h"

namespace km {

// --- boxes and affine maps -------------------------------------------------------------

UiBox UiBox::Intersect(const UiBox& o) const {
  UiBox r{glm::max(min, o.min), glm::min(max, o.max)};
  // Boxes that do not meet collapse to zero size instead of turning inside out: 0..10 with 20..30
  // gives 20..20.
  if (r.max.x < r.min.x) r.max.x = r.min.x;
  if (r.max.y < r.min.y) r.max.y = r.min.y;
  return r;
}

// The right-hand map is applied first. Its axes are directions and take no translation; its origin
// is a point and does.
UiAffine UiAffine::operator*(const UiAffine& in) const {
  return {ApplyVector(in.x), ApplyVector(in.y), Apply(in.origin)};
}

UiAffine UiAffine::Inverse() const {
  float det = x.x * y.y - y.x * x.y;
  if (std::fabs(det) < 1e-12f) return {vec2(0), vec2(0), vec2(0)};  // a collapsed element: nothing maps back
  float inv = 1.0f / det;
  UiAffine r;
  r.x = vec2(y.y, -x.y) * inv;
  r.y = vec2(-y.x, x.x) * inv;
  // Chosen so that the old origin maps back to zero. For scale 2 and origin 10 the inverse has
  // scale 0.5 and origin -5, and 14 maps back to 2.
  r.origin = -(r.x * origin.x + r.y * origin.y);
  return r;
}

UiAffine UiAffine::Translate(vec2 t) { return {vec2(1, 0), vec2(0, 1), t}; }
UiAffine UiAffine::Scale(vec2 s) { return {vec2(s.x, 0), vec2(0, s.y), vec2(0)}; }
UiAffine UiAffine::Rotate(float degreesCcw) {
  float a = degreesCcw * kDeg2Rad;
  float c = std::cos(a), s = std::sin(a);
  return {vec2(c, s), vec2(-s, c), vec2(0)};
}

// --- creation and placement ------------------------------------------------------------

UiRect* UiRect::Create(Node* parent, std::string name) {
  // Without a parent there must be a current world, as the pointer is used unchecked.
  World* world = parent ? &parent->GetWorld() : World::Current();
  Node* node = world->CreateNode(std::move(name), parent);
  return node->Add<UiRect>();
}

void UiRect::Place(vec2 point, vec2 position, vec2 size) {
  // Both anchors on one point make sizeDelta the full size. With the point at (1, 1) and position
  // (-10, -10), the upper-right corner sits 10 inside the parent's.
  anchorMin = anchorMax = pivot = point;
  anchoredPosition = position;
  sizeDelta = size;
}

void UiRect::SetAnchors(vec2 min, vec2 max) {
  anchorMin = min;
  anchorMax = max;
}

void UiRect::Stretch(vec2 insetLowerLeft, vec2 insetUpperRight) {
  anchorMin = vec2(0);
  anchorMax = vec2(1);
  // Each setter leaves the opposite corner alone, so the second call does not undo the first.
  // Insets count inwards, hence the minus sign for the upper right.
  SetOffsetMin(insetLowerLeft);
  SetOffsetMax(-insetUpperRight);
}

void UiRect::SetSize(vec2 size) {
  // sizeDelta is what is added to the span between the anchors: 300 wide in a 400 wide parent with
  // anchors 0 and 1 stores -100. The size then follows the parent if that changes later.
  vec2 span = ParentBox().Size() * (anchorMax - anchorMin);
  sizeDelta = size - span;
}

void UiRect::SetWidth(float w) { SetSize(vec2(w, Size().y)); }
void UiRect::SetHeight(float h) { SetSize(vec2(Size().x, h)); }

// The lower-left corner sits at anchoredPosition − pivot × size from the anchor point, the
// anchor point being anchorMin + (anchorMax − anchorMin) × pivot; written against anchorMin
// alone this is the formula below, and likewise for the upper-right corner.
vec2 UiRect::OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
vec2 UiRect::OffsetMax() const { return anchoredPosition + sizeDelta * (vec2(1) - pivot); }

// Moves the lower-left corner and keeps the upper-right one. With pivot 0.5, size 100 and position
// 0, going from -50 to -30 gives size 80 and position 10, so the other side stays at 50.
void UiRect::SetOffsetMin(vec2 offset) {
  vec2 delta = offset - OffsetMin();
  sizeDelta -= delta;
  anchoredPosition += delta * (vec2(1) - pivot);
}

void UiRect::SetOffsetMax(vec2 offset) {
  vec2 delta = offset - OffsetMax();
  sizeDelta += delta;
  // The position shifts by the pivot's share of the growth, which holds the lower-left corner
  // still.
  anchoredPosition += delta * pivot;
}

// --- scale and rotation ----------------------------------------------------------------

vec2 UiRect::Scale() const {
  vec3 s = GetNode().LocalScale();
  return vec2(s.x, s.y);
}

void UiRect::SetScale(vec2 s) { GetNode().SetLocalScale(vec3(s.x, s.y, GetNode().LocalScale().z)); }

float UiRect::Rotation() const {
  vec3 x = GetNode().LocalRotation() * kRight;
  // The angle comes back between -180 and 180, so a turn of 270 reads as -90.
  return std::atan2(x.y, x.x) * kRad2Deg;
}

void UiRect::SetRotation(float degreesCcw) { GetNode().SetLocalRotation(AngleAxis(degreesCcw, kForward)); }

// --- geometry --------------------------------------------------------------------------

UiRect* UiRect::ParentRect() const { return GetNode().Get<UiCanvas>() ? nullptr : EnclosingRect(); }

// Nodes without a rectangle are skipped, so plain grouping nodes do not affect the layout.
UiRect* UiRect::EnclosingRect() const {
  for (Node* n = GetNode().Parent(); n; n = n->Parent())
    if (UiRect* r = n->Get<UiRect>()) return r;
  return nullptr;
}

UiCanvas* UiRect::Canvas() const { return GetNode().GetInParent<UiCanvas>(); }

// At least one pixel each way, so a screen reporting zero still gives a box with some size.
static vec2 ScreenPixels() { return vec2(std::max(Screen::Width(), 1), std::max(Screen::Height(), 1)); }

UiBox UiRect::ParentBox() const {
  // Differs from EnclosingBox() for a canvas inside another rectangle: a canvas is measured
  // against the screen.
  if (UiRect* parent = ParentRect()) return parent->Box();
  return UiBox{vec2(0), ScreenPixels()};
}

UiBox UiRect::EnclosingBox() const {
  if (UiRect* parent = EnclosingRect()) return parent->Box();
  return UiBox{vec2(0), ScreenPixels()};  // an element outside any overlay lays out on the screen
}

vec2 UiRect::Size() const {
  if (UiCanvas* canvas = GetNode().Get<UiCanvas>()) return canvas->CanvasSize();
  // With a 400 wide parent, anchors 0.25 and 0.75 and sizeDelta 20, the width is 220. A canvas
  // ignores its anchors and sizeDelta.
  return EnclosingBox().Size() * (anchorMax - anchorMin) + sizeDelta;
}

UiBox UiRect::Box() const {
  if (UiCanvas* canvas = GetNode().Get<UiCanvas>()) {
    const vec2 size = canvas->CanvasSize();
    return UiBox{-0.5f * size, 0.5f * size};
  }
  return BoxWithin(EnclosingBox());
}

UiBox UiRect::BoxWithin(const UiBox& parentBox) const {
  vec2 size = parentBox.Size() * (anchorMax - anchorMin) + sizeDelta;
  // Pivot (0, 1) and size 200 × 50 give a box from (0, -50) to (200, 0).
  return UiBox{-pivot * size, (vec2(1) - pivot) * size};
}

UiAffine UiRect::ToParent(const UiBox& parentBox) const {
  vec2 anchorPoint = parentBox.min + parentBox.Size() * (anchorMin + (anchorMax - anchorMin) * pivot);
  // Read from the right: scale, turn, then move. As the pivot is at the origin, scaling and
  // turning happen about it; another order would swing the element away from its anchor.
  return UiAffine::Translate(anchorPoint + anchoredPosition) * UiAffine::Rotate(Rotation()) *
         UiAffine::Scale(Scale());
}

void UiRect::PlaceOnScreen(UiAffine& toScreen, UiBox& box) const {
  // Stacks may still have to move or size their children, so stale layout is brought up to date
  // before positions are read.
  if (UiSystem* ui = GetWorld().FindSystem<UiSystem>()) ui->LayOutIfStale(GetWorld());
  if (UiCanvas* canvas = GetNode().Get<UiCanvas>()) {
    // The canvas origin goes to the middle of the screen area: at factor 2 on 1920 × 1080, (0, 0)
    // maps to (960, 540) and (-480, -270) to (0, 0).
    toScreen = UiAffine::Translate(canvas->ScreenSize() * 0.5f) * UiAffine::Scale(vec2(canvas->ScaleFactor()));
    const vec2 size = canvas->CanvasSize();
    box = UiBox{-0.5f * size, 0.5f * size};
    return;
  }
  UiAffine parentToScreen;
  UiBox parentBox;
  if (UiRect* parent = EnclosingRect()) {
    // One climb yields both the parent's map and its box, which ToParent() and BoxWithin() need.
    parent->PlaceOnScreen(parentToScreen, parentBox);
    toScreen = parentToScreen * ToParent(parentBox);
  } else {
    parentBox = UiBox{vec2(0), ScreenPixels()};
    toScreen = ToParent(parentBox);
  }
  box = BoxWithin(parentBox);
}

UiAffine UiRect::ToScreen() const {
  UiAffine m;
  UiBox b;
  PlaceOnScreen(m, b);
  return m;
}

std::array<vec2, 4> UiRect::ScreenCorners() const {
  UiAffine m;
  UiBox b;
  PlaceOnScreen(m, b);
  // Lower left, upper left, upper right, lower right, as named in the element's own space; a
  // turned element has them elsewhere on the screen.
  return {m.Apply(b.min), m.Apply(vec2(b.min.x, b.max.y)), m.Apply(b.max), m.Apply(vec2(b.max.x, b.min.y))};
}

// Encloses the corners upright, so it outgrows a turned element: a 100 pixel square at 45 degrees
// gives about 141.
UiBox UiRect::ScreenBox() const {
  auto c = ScreenCorners();
  UiBox box{c[0], c[0]};
  for (const vec2& p : c) {
    box.min = glm::min(box.min, p);
    box.max = glm::max(box.max, p);
  }
  return box;
}

vec2 UiRect::ScreenToLocal(vec2 p) const { return ToScreen().Inverse().Apply(p); }

bool UiRect::ContainsScreenPoint(vec2 p) const { return Box().Contains(ScreenToLocal(p)); }

// For a walk from parents to children that already holds the parent's results, which saves a climb
// per element. They must come from the nearest enclosing rectangle to agree with PlaceOnScreen();
// a canvas ignores them.
void UiRect::PlaceInWalk(bool isCanvas, const UiAffine& parentToScreen, const UiBox& parentBox, UiAffine& toScreen,
                         UiBox& box) const {
  toScreen = isCanvas ? ToScreen() : parentToScreen * ToParent(parentBox);
  box = isCanvas ? Box() : BoxWithin(parentBox);
}

}  // namespace km
