/*
 * Eases the button's scale and ring colour towards the held or released look each frame, with the
 * current values as the only animation state.
 */
#include "bikes/ControlButtonFeedback.h"

#include <algorithm>

#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiRect.h"

using namespace km;

vec4 ControlButtonFeedback::Brighten(const vec4& c) {
  auto lift = [](float channel) { return std::min(1.0f, 1.3f * channel + 0.18f); };
  return {lift(c.r), lift(c.g), lift(c.b), 1};
}

void ControlButtonFeedback::Tick() {
  // Clamped to 1 so a long frame lands on the goal instead of overshooting; at speed 16, any frame
  // over 1/16 second does.
  float t = Clamp01(Time::UnscaledDelta() * lerpSpeed);
  if (UiRect* rect = target.Get()) {
    float goal = pressed ? pressedScale : 1.0f;
    float current = rect->Scale().x;
    float s = current + (goal - current) * t;
    rect->GetNode().SetLocalScale(vec3(s, s, 1));
  }
  if (UiImage* image = ring.Get()) {
    vec4 goal = pressed ? Brighten(ringBase) : ringBase;
    image->colour += (goal - image->colour) * t;
  }
}
