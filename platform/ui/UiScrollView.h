#pragma once
// A scrolling area. The content rectangle moves inside the viewport by dragging (with inertia
// after release), by the wheel (scrollSensitivity reference pixels per step) or by setting the
// normalised position (0 bottom, 1 top; 0 left, 1 right). Ends are unrestricted, elastic (the
// content may be pulled past an end and springs back over about `elasticity` seconds) or
// clamped. The viewport clips the content when it carries a UiClip (Create makes one).
//
// UiScrollbar shows the visible part as a handle (size) at a position (value, 0..1) along the
// bar, bottom to top; dragging the bar scrolls. The view hides its vertical scrollbar when the
// content fits and autoHideVerticalScrollbar is on.
#include <functional>

#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiRect.h"

namespace km {

enum class UiScrollEnds { Unrestricted, Elastic, Clamped };

class UiScrollbar : public Behaviour, public UiPointerHandler {
 public:
  Ref<UiRect> handleRect;
  float value = 0;   // 0: handle at the bottom
  float size = 0.2f; // the handle's share of the bar
  std::function<void(float)> onValueChanged;  // called when a drag moves the handle

  void SetValue(float v, bool notify);
  void UpdateHandle();
  uint32_t TakesEvents() const override { return kUiDown | kUiDrag; }
  void OnPointerDown(const UiPointerEvent& e) override;
  void OnDrag(const UiPointerEvent& e) override;

 private:
  void DragTo(vec2 screenPoint);
  float grabOffset_ = 0;
};

class UiScrollView : public Behaviour, public UiPointerHandler {
 public:
  Ref<UiRect> content;
  Ref<UiRect> viewport;  // none: the view's own rectangle
  bool horizontal = true;
  bool vertical = true;
  UiScrollEnds movement = UiScrollEnds::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept after one second
  float scrollSensitivity = 1.0f;
  Ref<UiScrollbar> verticalScrollbar;
  bool autoHideVerticalScrollbar = true;

  vec2 Velocity() const { return velocity_; }
  void StopMovement() { velocity_ = vec2(0); }
  float VerticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float v);
  float HorizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float v);
  void ScrollToTop() { StopMovement(); SetVerticalNormalizedPosition(1); }
  bool ContentFitsVertically() const;
  bool Dragging() const { return dragging_; }

  // The content's box and the viewport's box, both in the viewport's own space.
  UiBox ContentBox() const;
  UiBox ViewBox() const;

  uint32_t TakesEvents() const override { return kUiDown | kUiDrag | kUiScroll; }
  void OnPointerDown(const UiPointerEvent& e) override;
  void OnBeginDrag(const UiPointerEvent& e) override;
  void OnDrag(const UiPointerEvent& e) override;
  void OnEndDrag(const UiPointerEvent& e) override;
  void OnScroll(const UiPointerEvent& e) override;
  void LateTick() override;

  // Moves the content so that neither end is past the view (what clamping does at once).
  void ClampNow();
  // Moves the content at once, as little as it takes, so that `target` (an element inside it)
  // lies within the view with `margin` reference pixels to spare where the content allows.
  void ScrollIntoView(const UiRect& target, float margin = 16.0f);

 private:
  UiRect* View() const;
  vec2 Overshoot(vec2 delta) const;  // how far the content, moved by delta, lies past its ends
  void SetContentPosition(vec2 p);
  void UpdateScrollbar();
  vec2 LocalPointer(vec2 screen) const;

  vec2 velocity_{0};
  bool dragging_ = false;
  vec2 dragStartPointer_{0};
  vec2 dragStartContent_{0};
  vec2 prevContent_{0};
};

}  // namespace km
