#include "bikes/BikeContacts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bikes/ArcadeBikeController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

using namespace km;

namespace {
constexpr int kRounds = 3;

bool ShapeOf(ArcadeBikeController& c, BikeContacts::Shape& s) {
  RigidBody* sphere = c.rb.Get();
  RigidBody* body = c.bikeBody.Get();
  if (!sphere || !body || !sphere->Enabled() || !sphere->GetNode().ActiveInHierarchy()) return false;
  const BoxCollider* box = body->GetNode().Get<BoxCollider>();
  if (!box) return false;
  const vec3 p = body->Position();
  vec3 f = body->Rotation() * kForward;
  f.y = 0;
  const float length = glm::length(f);
  if (length < 1e-4f) return false;  // standing on its nose: no footprint to speak of
  s.sphere = sphere;
  s.centre = {p.x, p.z};
  s.forward = vec2(f.x, f.z) / length;
  s.height = p.y;
  s.radius = box->size.x * 0.5f;
  s.halfLength = std::max(box->size.z * 0.5f - s.radius, 0.0f);
  s.halfHeight = box->size.y * 0.5f;
  return true;
}

// The closest points of segments a0..a1 and b0..b1 (the usual clamped projection).
void ClosestPoints(vec2 a0, vec2 a1, vec2 b0, vec2 b1, vec2& onA, vec2& onB) {
  const vec2 da = a1 - a0, db = b1 - b0, r = a0 - b0;
  const float aa = glm::dot(da, da), bb = glm::dot(db, db), ab = glm::dot(da, db);
  const float ar = glm::dot(da, r), br = glm::dot(db, r);
  const float denom = aa * bb - ab * ab;
  float s = denom > 1e-6f ? Clamp((ab * br - bb * ar) / denom, 0.0f, 1.0f) : 0.0f;
  float t = bb > 1e-6f ? (ab * s + br) / bb : 0.0f;
  if (t < 0 || t > 1) {
    t = Clamp(t, 0.0f, 1.0f);
    s = aa > 1e-6f ? Clamp((ab * t - ar) / aa, 0.0f, 1.0f) : 0.0f;
  }
  onA = a0 + da * s;
  onB = b0 + db * t;
}

// Parts two overlapping bikes; false when they do not touch.
bool Part(const BikeContacts::Shape& a, const BikeContacts::Shape& b, float dt) {
  if (std::fabs(a.height - b.height) >= a.halfHeight + b.halfHeight) return false;  // one above the other
  const float reach = a.halfLength + a.radius + b.halfLength + b.radius + BikeContacts::kLookAhead;
  const vec2 apart = a.centre - b.centre;
  if (glm::dot(apart, apart) >= reach * reach) return false;
  vec2 onA, onB;
  ClosestPoints(a.centre - a.forward * a.halfLength, a.centre + a.forward * a.halfLength,
                b.centre - b.forward * b.halfLength, b.centre + b.forward * b.halfLength, onA, onB);
  vec2 gap = onA - onB;
  const float distance = glm::length(gap);
  const float clearance = distance - a.radius - b.radius;
  if (clearance >= BikeContacts::kLookAhead) return false;
  // Two bikes on one spot part along the line of their centres, or sideways when even those meet.
  vec2 n = distance > 1e-4f ? gap / distance
           : glm::length(apart) > 1e-4f ? glm::normalize(apart)
                                        : vec2(a.forward.y, -a.forward.x);
  const vec3 normal(n.x, 0, n.y);
  const float ma = std::max(a.sphere->mass, 1e-3f), mb = std::max(b.sphere->mass, 1e-3f);
  const float shareA = mb / (ma + mb), shareB = ma / (ma + mb);
  vec3 va = a.sphere->Velocity(), vb = b.sphere->Velocity();
  const float closing = glm::dot(va - vb, normal);
  // Still apart, they may close no faster than brings them together by the end of this step: at
  // top speed a bike covers a third of its length in one. Touching, they part with the bounce,
  // and an overlap left over is eased out.
  float wanted = -clearance / dt;
  if (clearance <= 0) {
    const float ease = std::min(-clearance * BikeContacts::kEaseRate, BikeContacts::kMaxEaseSpeed);
    wanted = std::max(closing < 0 ? -closing * BikeContacts::kBounce : closing, ease);
  }
  const float change = wanted - closing;
  if (change <= 0) return clearance <= 0;
  va += normal * (change * shareA);
  vb -= normal * (change * shareB);
  a.sphere->SetVelocity(va);
  b.sphere->SetVelocity(vb);
  return true;
}

}  // namespace

void BikeContacts::OnPhysicsStep(World& world, float dt) {
  if (dt <= 0) return;
  std::vector<Shape>& shapes = shapes_;
  shapes.clear();
  world.ForEach<ArcadeBikeController>([&](ArcadeBikeController* c) {
    BikeContacts::Shape s;
    if (ShapeOf(*c, s)) shapes.push_back(s);
  });
  // A bike shoved into a queue shoves the next: a few rounds over the pairs pass the push along.
  for (int round = 0; round < kRounds; ++round) {
    int contacts = 0;
    for (size_t i = 0; i < shapes.size(); ++i)
      for (size_t j = i + 1; j < shapes.size(); ++j) contacts += Part(shapes[i], shapes[j], dt);
    if (round == 0) lastContacts_ = contacts;
    if (contacts == 0) break;
  }
}
