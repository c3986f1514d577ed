/*
 * Derives one visual state from the press and hover counts, the interactable switches and the
 * dispatcher's selection, and tints the target graphic to match. Pointer events change the counts
 * and call RefreshTint, and LateTick calls it again each frame for changes that arrive without an
 * event. UiButton adds a list of listeners that a pointer click or a direct Click() runs.
 */
#include "platform/ui/UiButton.h"

#include <algorithm>

#include "platform/core/Node.h"
#include "platform/ui/UiGroup.h"

namespace km {

vec4 UiTintColours::For(UiSelectState state) const {
  vec4 c = normal;
  switch (state) {
    case UiSelectState::Normal: c = normal; break;
    case UiSelectState::Highlighted: c = highlighted; break;
    case UiSelectState::Pressed: c = pressed; break;
    case UiSelectState::Selected: c = selected; break;
    case UiSelectState::Disabled: c = disabled; break;
  }
  // The multiplier scales alpha too: the default disabled alpha of 0.5 with a multiplier of 2
  // becomes 1, and a channel of 0.78 is cut from 1.56 to 1.
  return glm::clamp(c * colourMultiplier, vec4(0), vec4(1));
}

// --- selectable --------------------------------------------------------------------------------

bool UiSelectable::IsInteractable() const { return interactable && UiGroupsAllowInteraction(GetNode()); }

UiSelectState UiSelectable::State() const {
  if (!IsInteractable()) return UiSelectState::Disabled;
  if (IsPressed()) return UiSelectState::Pressed;
  if (IsHovered()) return UiSelectState::Highlighted;
  UiEventDispatcher* d = UiEventDispatcher::Current();
  if (d && d->Selected() == &GetNode()) return UiSelectState::Selected;
  return UiSelectState::Normal;
}

void UiSelectable::RefreshTint(bool instant) {
  UiSelectState state = State();
  // Leaving early while the state is unchanged keeps LateTick from asking for the same fade every
  // frame; an instant call always goes through.
  if (shownOnce_ && state == shown_ && !instant) return;
  shown_ = state;
  shownOnce_ = true;
  UiGraphic* target = targetGraphic.Get();
  if (!target || transition != UiTransition::ColourTint) return;
  target->FadeColour(colours.For(state), instant ? 0.0f : colours.fadeDuration, true, true);
}

void UiSelectable::OnStart() {
  if (!targetGraphic) targetGraphic = Get<UiGraphic>();
  RefreshTint(true);
}

void UiSelectable::OnEnable() {
  // Before the start there may be no target yet; OnStart finds it and applies the first tint
  // itself.
  if (HasStarted()) RefreshTint(true);
}

void UiSelectable::OnDisable() {
  // A press or hover that was under way must not survive into the next enable.
  pressCount_ = hoverCount_ = 0;
  if (HasStarted()) RefreshTint(true);
}

// Interactability can change through a group far up the tree; check once a frame.
void UiSelectable::LateTick() { RefreshTint(false); }

void UiSelectable::OnPointerDown(const UiPointerEvent&) {
  ++pressCount_;
  RefreshTint(false);
}

void UiSelectable::OnPointerUp(const UiPointerEvent&) {
  // The release of a press that OnDisable already forgot would otherwise leave -1, and the next
  // press would only bring the count back to 0.
  pressCount_ = std::max(0, pressCount_ - 1);
  RefreshTint(false);
}

void UiSelectable::OnPointerEnter(const UiPointerEvent& e) {
  // Only a hovering mouse highlights; a finger that slides over is not a hover.
  if (e.pointerId == kMousePointer) ++hoverCount_;
  RefreshTint(false);
}

void UiSelectable::OnPointerExit(const UiPointerEvent& e) {
  if (e.pointerId == kMousePointer) hoverCount_ = std::max(0, hoverCount_ - 1);
  RefreshTint(false);
}

// --- button ------------------------------------------------------------------------------------

int UiButton::AddClickListener(Listener listener) {
  int id = nextId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void UiButton::RemoveClickListener(int id) {
  std::erase_if(listeners_, [&](auto& l) { return l.first == id; });
}

void UiButton::RemoveAllClickListeners() { listeners_.clear(); }

void UiButton::Click() {
  if (!IsLive() || !IsInteractable()) return;
  // A listener may add or remove listeners, or destroy the button: call a copy.
  auto listeners = listeners_;
  // Since the copy is walked, a listener removed by an earlier one still runs in this click, and
  // one added now waits for the next.
  for (auto& [id, fn] : listeners)
    if (fn) fn();
}

void UiButton::OnPointerClick(const UiPointerEvent&) { Click(); }

}  // namespace km
