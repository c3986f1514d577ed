#include "bikes/OnScreenButton.h"

void OnScreenButton::OnPointerDown(const km::UiPointerEvent&) { Press(); }

void OnScreenButton::OnPointerUp(const km::UiPointerEvent&) { Release(); }

// A button hidden under a held thumb (the controls switched off, the scene closing) must not
// leave the bike accelerating with nobody touching it.
void OnScreenButton::OnDisable() { Release(); }

void OnScreenButton::Press() {
  if (pressed) return;
  pressed = true;
  if (onStateChanged) onStateChanged(true);
}

void OnScreenButton::Release() {
  if (!pressed) return;
  pressed = false;
  if (onStateChanged) onStateChanged(false);
}
