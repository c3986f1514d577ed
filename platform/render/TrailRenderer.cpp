/*
 * Keeps the list of points behind a moving node, oldest at the front, while RenderSystem holds the
 * component from OnEnable to OnDisable. LateTick first expires old points, then either ends the
 * piece or moves the newest point along. Whenever points leave the front, the new front is marked
 * startsPiece, because nothing is left before it to join.
 */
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
  if (points_.size() < 2) headLive_ = false;
  if (!points_.empty()) points_.front().startsPiece = true;
  if (!emitting) {
    // What was drawn so far stays as it is; the next emission starts afresh.
    headLive_ = false;
    pieceBroken_ = true;
    return;
  }
  vec3 p = GetNode().Position();
  if (pieceBroken_ || points_.empty()) {
    points_.push_back({p, now, true});
    headLive_ = false;
    pieceBroken_ = false;
  } else {
    // Distance counts from the last dropped point, one before a live head; headLive_ was cleared
    // above if fewer than two points remain. With 0.1 spacing, 0.04 starts a head, 0.08 moves it
    // and 0.12 fixes it.
    const Point& anchor = headLive_ ? points_[points_.size() - 2] : points_.back();
    bool farEnough = glm::distance(anchor.position, p) >= minVertexDistance;
    if (headLive_) {
      points_.back().position = p;
      points_.back().born = now;
      headLive_ = !farEnough;  // far enough: the head stays where it is and the next one starts
    } else if (glm::distance(points_.back().position, p) > 0) {
      points_.push_back({p, now, false});
      headLive_ = !farEnough;
    }
  }
  while (points_.size() > maxPoints) points_.pop_front();
  if (!points_.empty()) points_.front().startsPiece = true;
}

}  // namespace km
