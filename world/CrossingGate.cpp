#include "world/CrossingGate.h"

#include <algorithm>
#include <cmath>

#include "bikes/RaceStatus.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"

using namespace km;

namespace {
// A bike heading this far off the road's direction (cosine) is not coming up to the line.
constexpr float kApproachCosine = 0.2f;
// World units along the road either side of the rails within which two points count as this
// crossing's two sides (further off, the road has long bent away).
constexpr float kSeparationReach = 60.0f;
}  // namespace

void CrossingGate::OnStart() {
  // Whatever the scene builder left switched on, an open gate blocks nothing.
  blocking_ = true;
  SetBlocking(false);
}

void CrossingGate::SetState(bool closed, bool barriersDown, float secondsToDown) {
  closed_ = closed;
  secondsToDown_ = std::max(secondsToDown, 0.0f);
  bool block = closed && barriersDown;
  // Closing the booms on a bike that is on the rails would shut it in with the train: it rides
  // out first, over booms that are already down for everyone else.
  if (block && !blocking_ && BikeBetweenTheLines()) block = false;
  if (block != blocking_) SetBlocking(block);
}

void CrossingGate::SetBlocking(bool on) {
  blocking_ = on;
  for (auto& b : blockers)
    if (Node* n = b.Get(); n && n->ActiveSelf() != on) n->SetActive(on);
}

bool CrossingGate::BikeBetweenTheLines() const {
  const Node& me = GetNode();
  bool found = false;
  GetWorld().ForEach<RaceRider>([&](RaceRider* p) {
    const vec3 local = me.InverseTransformPoint(p->GetNode().Position());
    found |= std::fabs(local.x) < halfWidth && std::fabs(local.z) < stopLine + 1.0f;
  });
  return found;
}

float CrossingGate::WaitDistance(const vec3& position, const vec3& direction) const {
  if (!closed_) return -1;
  const Node& me = GetNode();
  const vec3 local = me.InverseTransformPoint(position);
  if (std::fabs(local.x) > halfWidth) return -1;
  // The line on this bike's side of the rails, and whether the bike is heading for it.
  const float side = local.z < 0 ? 1.0f : -1.0f;
  const vec3 along = me.Forward() * side;
  if (glm::dot(vec2(direction.x, direction.z), vec2(along.x, along.z)) < kApproachCosine * glm::length(vec2(direction.x, direction.z)))
    return -1;
  const float toLine = std::fabs(local.z) - stopLine;
  if (toLine < 0) return -1;  // between the lines already: it rides out
  return std::max(toLine - waitMargin, 0.0f);
}

bool CrossingGate::Separates(const vec3& a, const vec3& b) const {
  if (!closed_) return false;
  const Node& me = GetNode();
  const vec3 la = me.InverseTransformPoint(a), lb = me.InverseTransformPoint(b);
  auto near = [&](const vec3& l) { return std::fabs(l.x) < halfWidth && std::fabs(l.z) < kSeparationReach; };
  return near(la) && near(lb) && (la.z < 0) != (lb.z < 0);
}

vec3 CrossingGate::WaitPoint(const vec3& position) const {
  const Node& me = GetNode();
  const vec3 local = me.InverseTransformPoint(position);
  const float side = local.z < 0 ? -1.0f : 1.0f;
  const float across = Clamp(local.x, -roadHalfWidth, roadHalfWidth);
  return me.TransformPoint({across, 0, side * (stopLine + waitMargin)});
}
