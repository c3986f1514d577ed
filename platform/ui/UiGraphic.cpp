/*
 * Works out the colour a graphic has at this moment, whether a touch lands on it, and the quads an
 * image draws. A fade is one stored record evaluated against its clock on demand, so nothing has
 * to advance it frame by frame. Images build their quads in the rectangle's own space, from
 * DrawnBox() and the sprite's part of its texture.
 */
#include "platform/ui/UiGraphic.h"

#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/ui/UiDraw.h"
#include "platform/ui/UiGroup.h"

namespace km {

namespace {
double ClockNow(bool realTime) {
  World* w = World::Current();
  if (!w) return 0;
  return realTime ? w->GetClock().realTime : w->GetClock().gameTime;
}
}  // namespace

vec4 UiFade::ValueAt(double now) const {
  // Zero seconds must leave here, before the division below. A fade of alpha from 1 to 0 over 0.5
  // s that began at 10.0 gives t = 0.4 and alpha 0.6 at 10.2.
  if (seconds <= 0 || now >= start + seconds) return to;
  float t = static_cast<float>((now - start) / seconds);
  return glm::mix(from, to, Clamp01(t));
}

void UiGraphic::FadeColour(const vec4& target, float seconds, bool realTime, bool withAlpha) {
  // Read before fade_ is overwritten, and on the old fade's own clock, so the new fade continues
  // without a jump.
  vec4 current = Tint();
  vec4 to = withAlpha ? target : vec4(vec3(target), current.a);
  fade_ = UiFade{current, to, ClockNow(realTime), seconds > 0 ? seconds : 0, realTime};
}

void UiGraphic::FadeAlpha(float alpha, float seconds, bool realTime) {
  vec4 current = Tint();
  // There is one fade record for colour and alpha together, so this freezes a running colour fade
  // at the colour it has reached.
  fade_ = UiFade{current, vec4(vec3(current), alpha), ClockNow(realTime), seconds > 0 ? seconds : 0, realTime};
}

vec4 UiGraphic::Tint() const { return fade_.ValueAt(ClockNow(fade_.realTime)); }
bool UiGraphic::Fading() const { return fade_.RunningAt(ClockNow(fade_.realTime)); }

vec4 UiGraphic::DrawColour() const {
  vec4 c = colour * Tint();
  c.a *= UiGroupAlpha(GetNode());
  return c;
}

UiRect* UiGraphic::Rect() const { return GetNode().Get<UiRect>(); }

bool UiGraphic::HitBy(vec2 p) const {
  if (!touchTarget || !IsLive() || IsBeingDestroyed()) return false;
  UiRect* rect = Rect();
  if (!rect || !rect->ContainsScreenPoint(p)) return false;
  UiBox clip;
  if (UiClipBox(GetNode(), clip) && !clip.Contains(p)) return false;
  return UiGroupsAllowTouches(GetNode());
}

// --- images ------------------------------------------------------------------------------

UiBox UiImage::DrawnBox() const {
  UiRect* rect = Rect();
  UiBox box = rect ? rect->Box() : UiBox{};
  // An empty box or a sprite without size leaves here, as the ratios below divide by both heights.
  if (!preserveAspect || !sprite || sprite->Width() <= 0 || sprite->Height() <= 0 || box.Empty()) return box;
  // Fit inside, keeping the picture's proportions; the spare room is shared as the pivot shares it.
  vec2 pivot = rect->pivot;
  float spriteRatio = sprite->Width() / sprite->Height();
  float boxRatio = box.Width() / box.Height();
  if (boxRatio > spriteRatio) {
    float w = box.Height() * spriteRatio;
    box.min.x += (box.Width() - w) * pivot.x;
    box.max.x = box.min.x + w;
  } else {
    // A 200 × 100 sprite in a 100 × 100 box gets h = 50; with the pivot at 0.5 the lower edge
    // rises by 25.
    float h = box.Width() / spriteRatio;
    box.min.y += (box.Height() - h) * pivot.y;
    box.max.y = box.min.y + h;
  }
  return box;
}

void UiImage::BuildQuads(const UiDrawContext& ctx, std::vector<UiQuad>& out) {
  // Group opacity is not in this colour; DrawColour() is what adds it.
  vec4 c = colour * Tint();
  (void)ctx;
  Texture* texture = nullptr;
  vec2 uvMin(0), uvMax(1);
  if (sprite && sprite->texture && sprite->texture->Width() > 0 && sprite->texture->Height() > 0) {
    texture = sprite->texture.get();
    vec2 size(texture->Width(), texture->Height());
    uvMin = vec2(sprite->rect.x, sprite->rect.y) / size;
    uvMax = vec2(sprite->rect.x + sprite->rect.z, sprite->rect.y + sprite->rect.w) / size;
  }
  const UiBox box = DrawnBox();
  // The texture test comes first because sprite may be null when there is no texture.
  if (!texture || sprite->shownQuads.empty()) {
    out.push_back(UiQuad::Box(box, c, texture, uvMin, uvMax));
    return;
  }
  for (const auto& shown : sprite->shownQuads) {
    UiQuad q = UiQuad::Box(box, c, texture, uvMin, uvMax);
    for (int i = 0; i < 4; ++i) {
      // The stored corners are fractions of the whole picture; using the same fraction for place
      // and texture keeps the parts undistorted.
      q.p[i] = box.min + shown[static_cast<size_t>(i)] * (box.max - box.min);
      q.uv[i] = uvMin + shown[static_cast<size_t>(i)] * (uvMax - uvMin);
    }
    out.push_back(q);
  }
}

}  // namespace km
