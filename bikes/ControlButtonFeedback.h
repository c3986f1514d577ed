#pragma once
// Press feedback on a styled touch button: while held the button shrinks to pressedScale and
// its ring glows brighter; on release both ease back. The easing runs on the real clock, so the
// buttons answer the thumb at the same speed when the game is slowed or paused.
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class UiImage;
class UiRect;
}  // namespace km

class ControlButtonFeedback : public km::Behaviour {
 public:
  km::Ref<km::UiRect> target;     ///< the button's rectangle (scaled); none: no shrinking
  km::Ref<km::UiImage> ring;      ///< the ring image (tinted); none: no glow
  km::vec4 ringBase{1, 1, 1, 1};  ///< ring colour while released (RGBA 0..1)
  float pressedScale = 0.9f;      ///< scale of the button while held (1: no shrink)
  float lerpSpeed = 16;           ///< per second: fraction of the remaining way covered each second

  void SetPressed(bool p) { pressed = p; }
  bool IsPressed() const { return pressed; }
  // The held ring colour: every channel lifted and pushed towards white, fully opaque.
  static km::vec4 Brighten(const km::vec4& c);

  void Tick() override;

 private:
  bool pressed = false;
};
