#pragma once
// Controls that react to the pointer. UiSelectable carries what buttons and input fields share:
// an interactable switch (also switched off by an enclosing UiGroup) and the colour-tint
// transition on a target graphic. The tint fades over `fadeDuration` seconds of real time into
// the colour of the control's state, multiplied by `colourMultiplier`:
//
//   state        when                                              colour
//   disabled     not interactable (itself or an enclosing group)   disabled
//   pressed      a pointer went down on it and is still down       pressed
//   highlighted  a pointer is over it (mouse hover)                highlighted
//   selected     it took the last press and nothing else since     selected
//   normal       otherwise                                         normal
//
// UiButton adds click listeners: added one by one, removed one by one or all at once; each
// click calls them in the order they were added.
#include <functional>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiGraphic.h"

namespace km {

enum class UiTransition { None, ColourTint };
enum class UiSelectState { Normal, Highlighted, Pressed, Selected, Disabled };

struct UiTintColours {
  vec4 normal{1, 1, 1, 1};
  vec4 highlighted{0.96f, 0.96f, 0.96f, 1};
  vec4 pressed{0.78f, 0.78f, 0.78f, 1};
  vec4 selected{0.96f, 0.96f, 0.96f, 1};
  vec4 disabled{0.78f, 0.78f, 0.78f, 0.5f};
  float colourMultiplier = 1.0f;
  float fadeDuration = 0.1f;  // seconds of real time
  vec4 For(UiSelectState state) const;
};

class UiSelectable : public Behaviour, public UiPointerHandler {
 public:
  bool interactable = true;
  UiTransition transition = UiTransition::ColourTint;
  UiTintColours colours;
  Ref<UiGraphic> targetGraphic;  // none: the graphic on the same node, found at start
  // Keys and pads (UiFocus): whether the focus can land here, and what left/right do while it
  // is here. A control that steps a value (a volume, a choice of three) sets onStep; it gets
  // -1 or +1 and returns true when it took the step, so the focus stays put.
  bool focusable = true;
  std::function<bool(int)> onStep;

  bool IsInteractable() const;  // itself and every enclosing group
  UiSelectState State() const;
  bool IsPressed() const { return pressCount_ > 0; }
  bool IsHovered() const { return hoverCount_ > 0; }

  uint32_t TakesEvents() const override { return kUiDown | kUiUp | kUiClick | kUiEnterExit; }
  void OnPointerDown(const UiPointerEvent& e) override;
  void OnPointerUp(const UiPointerEvent& e) override;
  void OnPointerEnter(const UiPointerEvent& e) override;
  void OnPointerExit(const UiPointerEvent& e) override;

  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  void LateTick() override;
  // Applies the current state's tint: at once, or fading.
  void RefreshTint(bool instant);

 private:
  int pressCount_ = 0;
  int hoverCount_ = 0;
  UiSelectState shown_ = UiSelectState::Normal;
  bool shownOnce_ = false;
};

class UiButton : public UiSelectable {
 public:
  using Listener = std::function<void()>;
  int AddClickListener(Listener listener);  // returns an id for RemoveClickListener
  void RemoveClickListener(int id);
  void RemoveAllClickListeners();
  size_t ClickListenerCount() const { return listeners_.size(); }
  // Clicks as a tap would (when interactable).
  void Click();

  void OnPointerClick(const UiPointerEvent& e) override;

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 1;
};

}  // namespace km
