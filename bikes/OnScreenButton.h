#pragma once
// The press relay on one touch button: reports press and release, nothing else.
//
//   event                      pressed   notifies
//   pointer down, released     → true    onStateChanged(true)
//   pointer down, pressed      stays     nothing (a second finger on a held button)
//   pointer up, pressed        → false   onStateChanged(false)
//   pointer up, released       stays     nothing
//   switched off while pressed → false   onStateChanged(false)
//
// A finger sliding off the button keeps it held until it lifts: thumbs drift on a phone, and a
// throttle that cut out whenever the thumb wandered a few pixels would be unplayable.
#include <functional>

#include "platform/core/Behaviour.h"
#include "platform/core/Node.h"
#include "platform/ui/UiEvents.h"

class OnScreenButton : public km::Behaviour, public km::UiPointerHandler {
 public:
  std::function<void(bool)> onStateChanged;  ///< true on press, false on release

  bool IsPressed() const { return pressed; }

  uint32_t TakesEvents() const override { return km::kUiDown | km::kUiUp; }
  void OnPointerDown(const km::UiPointerEvent& e) override;
  void OnPointerUp(const km::UiPointerEvent& e) override;
  void OnDisable() override;

 private:
  void Press();
  void Release();

  bool pressed = false;
};
