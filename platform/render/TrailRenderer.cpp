#include "platform/render/TrailRenderer.h"

#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/RenderSystem.h"

namespace km {

float TrailRenderer::WidthAt(float f) const { return LerpUnclamped(startWidth, endWidth, Clamp01(f)); }

vec4 TrailRenderer::ColorAt(float f) const { return glm::mix(startColor, endColor, Clamp01(f)); }

void TrailRenderer::OnEnable() { GetWorld().System<RenderSystem>().Add(this); }

void TrailRenderer::OnDisable() {
  if (auto* rs = GetWorld().FindSystem<RenderSystem>()) rs->Remove(this);
}

void TrailRenderer::LateTick() {
  double now = Time::NowPrecise();
  while (!points_.empty() && now - points_.front().born > time) points_.pop_front();
  if (!emitting) return;
  vec3 p = GetNode().Position();
  if (points_.empty() || glm::distance(points_.back().position, p) >= minVertexDistance) {
    points_.push_back({p, now});
    while (points_.size() > maxPoints) points_.pop_front();
  } else {
    points_.back().position = p;  // the head follows the node between drops
    points_.back().born = now;
  }
}

}  // namespace km
