/*
 * Moves a content rectangle inside a viewport in answer to drags, wheel steps and its scrollbar,
 * and carries the motion on between events. The drag and wheel handlers set the content's
 * anchoredPosition at once; LateTick then adds coasting, spring-back and clamping, measures the
 * drag speed and refreshes the bar. Overshoot is the shared rule for where the ends lie. View and
 * bar call each other, but the view writes the bar's fields directly, so a refresh does not fire
 * the bar's callback.
 */
#include "platform/ui/UiScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Node.h"
#include "platform/core/Time.h"

namespace km {

// --- scrollbar -------------------------------------------------------------------------------

void UiScrollbar::SetValue(float v, bool notify) {
  v = Clamp01(v);
  bool changed = std::fabs(v - value) > 1e-6f;
  value = v;
  UpdateHandle();
  // The value and handle are already up to date here, since the callback may make the view write
  // to this bar again.
  if (changed && notify && onValueChanged) onValueChanged(value);
}

void UiScrollbar::UpdateHandle() {
  UiRect* handle = handleRect.Get();
  if (!handle) return;
  float s = Clamp01(size);
  // The free share of the bar is 1 - size. With size 0.25 and value 0.5, the handle spans 0.375 to
  // 0.625.
  float lo = value * (1 - s);
  handle->anchorMin = vec2(0, lo);
  handle->anchorMax = vec2(1, lo + s);
}

void UiScrollbar::OnPointerDown(const UiPointerEvent& e) {
  grabOffset_ = 0;
  UiRect* handle = handleRect.Get();
  UiRect* area = handle ? handle->ParentRect() : nullptr;
  if (handle && area && handle->ContainsScreenPoint(e.position)) {
    UiBox hb = handle->Box();
    vec2 local = area->ScreenToLocal(e.position);
    vec2 centre = area->ScreenToLocal(handle->ToScreen().Apply(hb.Centre()));
    // Remembering where the handle was gripped stops it from jumping to centre itself under the
    // pointer. A press elsewhere leaves the offset at 0, and the centre does go there.
    grabOffset_ = local.y - centre.y;
    return;
  }
  DragTo(e.position);
}

void UiScrollbar::OnDrag(const UiPointerEvent& e) { DragTo(e.position); }

void UiScrollbar::DragTo(vec2 screenPoint) {
  UiRect* handle = handleRect.Get();
  UiRect* area = handle ? handle->ParentRect() : nullptr;
  if (!area) return;
  UiBox box = area->Box();
  float handleHeight = box.Height() * Clamp01(size);
  float travel = box.Height() - handleHeight;
  if (travel <= 0) return;
  float y = area->ScreenToLocal(screenPoint).y - grabOffset_;
  // Undoes UpdateHandle. A bar 200 high with size 0.25 has a 50-high handle and 150 of travel; a
  // pointer 100 above the bottom gives (100 - 25) / 150 = 0.5.
  SetValue((y - box.min.y - handleHeight * 0.5f) / travel, true);
}

// --- scroll view ----------------------------------------------------------------------------

namespace {
// How far an over-pulled end gives: the further it is pulled, the less it follows.
float RubberDelta(float over, float viewSize) {
  if (viewSize <= 0) return 0;
  // The result approaches viewSize as the pull grows. With a view of 400, a pull of 100 shows as
  // about 48 and one of 400 as about 142.
  return (1 - 1 / (std::fabs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.0f : 1.0f);
}
}  // namespace

UiRect* UiScrollView::View() const {
  if (UiRect* v = viewport.Get()) return v;
  return Get<UiRect>();
}

UiBox UiScrollView::ViewBox() const {
  UiRect* v = View();
  return v ? v->Box() : UiBox{};
}

UiBox UiScrollView::ContentBox() const {
  UiRect* c = content.Get();
  UiRect* v = View();
  if (!c || !v) return UiBox{};
  // Goes through the screen and back, so the content may have scale or rotation and need not be a
  // direct child; the bounds of the mapped corners give the box.
  UiAffine toView = v->ToScreen().Inverse() * c->ToScreen();
  UiBox b = c->Box();
  vec2 corners[4] = {toView.Apply(b.min), toView.Apply(vec2(b.min.x, b.max.y)), toView.Apply(b.max),
                     toView.Apply(vec2(b.max.x, b.min.y))};
  UiBox r{corners[0], corners[0]};
  for (const vec2& p : corners) {
    r.min = glm::min(r.min, p);
    r.max = glm::max(r.max, p);
  }
  return r;
}

vec2 UiScrollView::LocalPointer(vec2 screen) const {
  UiRect* v = View();
  return v ? v->ScreenToLocal(screen) : screen;
}

// Returns the correction to add: zero within the limits, negative when the content must go left or
// down. A view of 0..400 with content moved to 30..1030 gives -30.
vec2 UiScrollView::Overshoot(vec2 delta) const {
  vec2 offset(0);
  if (movement == UiScrollEnds::Unrestricted || !content) return offset;
  UiBox view = ViewBox();
  UiBox c = ContentBox();
  // Content smaller than the view behaves as if it were the view's size, grown around its pivot.
  vec2 pivot = content->pivot;
  for (int axis = 0; axis < 2; ++axis) {
    float spare = view.Size()[axis] - c.Size()[axis];
    if (spare > 0) {
      c.min[axis] -= spare * pivot[axis];
      c.max[axis] += spare * (1 - pivot[axis]);
    }
  }
  c.min += delta;
  c.max += delta;
  if (horizontal) {
    if (c.min.x > view.min.x) offset.x = view.min.x - c.min.x;
    else if (c.max.x < view.max.x) offset.x = view.max.x - c.max.x;
  }
  if (vertical) {
    if (c.max.y < view.max.y) offset.y = view.max.y - c.max.y;
    else if (c.min.y > view.min.y) offset.y = view.min.y - c.min.y;
  }
  return offset;
}

void UiScrollView::SetContentPosition(vec2 p) {
  UiRect* c = content.Get();
  if (!c) return;
  if (!horizontal) p.x = c->anchoredPosition.x;
  if (!vertical) p.y = c->anchoredPosition.y;
  c->anchoredPosition = p;
}

void UiScrollView::ClampNow() {
  if (UiRect* c = content.Get()) SetContentPosition(c->anchoredPosition + Overshoot(vec2(0)));
}

void UiScrollView::ScrollIntoView(const UiRect& target, float margin) {
  UiRect* c = content.Get();
  UiRect* v = View();
  if (!c || !v) return;
  UiAffine toView = v->ToScreen().Inverse() * target.ToScreen();
  UiBox b = target.Box();
  UiBox t{toView.Apply(b.min), toView.Apply(b.min)};
  for (vec2 corner : {b.min, vec2(b.min.x, b.max.y), b.max, vec2(b.max.x, b.min.y)}) {
    t.min = glm::min(t.min, toView.Apply(corner));
    t.max = glm::max(t.max, toView.Apply(corner));
  }
  UiBox view = ViewBox();
  vec2 shift(0);
  for (int axis = 0; axis < 2; ++axis) {
    // A target at 380..450 in a view of 0..400 with margin 16 shifts by 384 - 450 = -66. The
    // lower-edge test comes second and so wins when the target cannot fit.
    if (t.max[axis] > view.max[axis] - margin) shift[axis] = view.max[axis] - margin - t.max[axis];
    if (t.min[axis] + shift[axis] < view.min[axis] + margin) shift[axis] = view.min[axis] + margin - t.min[axis];
  }
  StopMovement();
  SetContentPosition(c->anchoredPosition + shift);
  ClampNow();
  UpdateScrollbar();
}

bool UiScrollView::ContentFitsVertically() const {
  return ContentBox().Height() <= ViewBox().Height() + 0.01f;
}

float UiScrollView::VerticalNormalizedPosition() const {
  UiBox view = ViewBox(), c = ContentBox();
  float hidden = c.Height() - view.Height();
  if (hidden <= 0.01f) return view.min.y > c.min.y ? 1.0f : 0.0f;
  // For a view of 0..400 and content at -600..400, 600 is hidden and (0 + 600) / 600 = 1, the top.
  // Content pulled past an end gives a result outside 0..1.
  return (view.min.y - c.min.y) / hidden;
}

void UiScrollView::SetVerticalNormalizedPosition(float v) {
  UiRect* cr = content.Get();
  if (!cr) return;
  UiBox view = ViewBox(), c = ContentBox();
  float hidden = c.Height() - view.Height();
  float wantedMin = view.min.y - v * hidden;
  // Velocity is left alone, so a caller that wants the content to rest there must stop the
  // movement first, as ScrollToTop does.
  cr->anchoredPosition.y += wantedMin - c.min.y;
  UpdateScrollbar();
}

float UiScrollView::HorizontalNormalizedPosition() const {
  UiBox view = ViewBox(), c = ContentBox();
  float hidden = c.Width() - view.Width();
  if (hidden <= 0.01f) return view.min.x > c.min.x ? 1.0f : 0.0f;
  return (view.min.x - c.min.x) / hidden;
}

void UiScrollView::SetHorizontalNormalizedPosition(float v) {
  UiRect* cr = content.Get();
  if (!cr) return;
  UiBox view = ViewBox(), c = ContentBox();
  float hidden = c.Width() - view.Width();
  cr->anchoredPosition.x += (view.min.x - v * hidden) - c.min.x;
}

void UiScrollView::OnPointerDown(const UiPointerEvent&) { StopMovement(); }

void UiScrollView::OnBeginDrag(const UiPointerEvent& e) {
  if (!content) return;
  dragging_ = true;
  velocity_ = vec2(0);
  // From where the finger went down, so the content stays under it despite the drag threshold.
  dragStartPointer_ = LocalPointer(e.pressPosition);
  dragStartContent_ = content->anchoredPosition;
}

void UiScrollView::OnDrag(const UiPointerEvent& e) {
  UiRect* c = content.Get();
  if (!dragging_ || !c) return;
  // Worked out from the start of the drag, not from the last event, so the resistance of an
  // elastic end is applied afresh and does not build up.
  vec2 target = dragStartContent_ + (LocalPointer(e.position) - dragStartPointer_);
  vec2 offset = Overshoot(target - c->anchoredPosition);
  target += offset;
  if (movement == UiScrollEnds::Elastic) {
    vec2 viewSize = ViewBox().Size();
    for (int axis = 0; axis < 2; ++axis)
      if (offset[axis] != 0) target[axis] -= RubberDelta(offset[axis], viewSize[axis]);
  }
  SetContentPosition(target);
}

void UiScrollView::OnEndDrag(const UiPointerEvent&) { dragging_ = false; }

void UiScrollView::OnScroll(const UiPointerEvent& e) {
  UiRect* c = content.Get();
  if (!c) return;
  StopMovement();
  vec2 wheel = e.scroll;
  // A wheel turned away from the player shows what lies above: the content moves down.
  vec2 delta(wheel.x, -wheel.y);
  if (vertical && !horizontal && std::fabs(delta.x) > std::fabs(delta.y)) delta = vec2(0, delta.x);
  if (horizontal && !vertical && std::fabs(delta.y) > std::fabs(delta.x)) delta = vec2(delta.y, 0);
  vec2 target = c->anchoredPosition + delta * scrollSensitivity;
  // Only clamped ends act here; an elastic view may be left past its end, and LateTick brings it
  // back.
  if (movement == UiScrollEnds::Clamped) target += Overshoot(target - c->anchoredPosition);
  SetContentPosition(target);
  UpdateScrollbar();
}

void UiScrollView::LateTick() {
  UiRect* c = content.Get();
  if (!c) return;
  // Connected only while the slot is free, so a callback set by other code is kept. The callback
  // looks the view up through a Ref and does nothing when that reads as null.
  if (verticalScrollbar && !verticalScrollbar->onValueChanged) {
    Ref<UiScrollView> self(this);
    verticalScrollbar->onValueChanged = [self](float v) {
      if (UiScrollView* view = self.Get()) view->SetVerticalNormalizedPosition(v);
    };
  }
  float dt = Time::UnscaledDelta();
  if (dt > 0 && !dragging_) {
    vec2 pos = c->anchoredPosition;
    vec2 offset = Overshoot(vec2(0));
    for (int axis = 0; axis < 2; ++axis) {
      if (movement == UiScrollEnds::Elastic && offset[axis] != 0) {
        float v = velocity_[axis];
        float smooth = std::max(elasticity, 1e-4f);
        pos[axis] = SmoothDamp(pos[axis], pos[axis] + offset[axis], v, smooth, dt);
        if (std::fabs(v) < 1) v = 0;
        velocity_[axis] = v;
      } else if (inertia) {
        // Raising to dt makes the loss independent of frame rate: at 0.135, a speed of 1000 falls
        // to about 367 after half a second, however many frames that takes.
        velocity_[axis] *= std::pow(decelerationRate, dt);
        if (std::fabs(velocity_[axis]) < 1) velocity_[axis] = 0;
        pos[axis] += velocity_[axis] * dt;
      } else {
        velocity_[axis] = 0;
      }
    }
    if (movement == UiScrollEnds::Clamped) {
      vec2 stop = Overshoot(pos - c->anchoredPosition);
      pos += stop;
      // Coasting into an end stops there rather than pressing on against it.
      for (int axis = 0; axis < 2; ++axis)
        if (stop[axis] != 0) velocity_[axis] = 0;
    }
    if (pos != c->anchoredPosition) SetContentPosition(pos);
  }
  if (dragging_ && inertia && dt > 0) {
    vec2 fresh = (c->anchoredPosition - prevContent_) / dt;
    // Blending smooths uneven pointer steps: at 60 frames a second, each frame moves a sixth of
    // the way to the fresh speed. This is the speed the content coasts with after release.
    velocity_ = glm::mix(velocity_, fresh, std::min(1.0f, dt * 10));
  }
  prevContent_ = c->anchoredPosition;
  UpdateScrollbar();
}

void UiScrollView::UpdateScrollbar() {
  UiScrollbar* bar = verticalScrollbar.Get();
  if (!bar) return;
  UiBox view = ViewBox(), c = ContentBox();
  bool fits = ContentFitsVertically();
  if (autoHideVerticalScrollbar && bar->GetNode().ActiveSelf() == fits) bar->GetNode().SetActive(!fits);
  if (c.Height() <= 0) return;
  bar->size = Clamp01(view.Height() / c.Height());
  bar->value = Clamp01(VerticalNormalizedPosition());
  bar->UpdateHandle();
}

}  // namespace km
