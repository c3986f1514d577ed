// Sections: the physics step · hits · the fall, as it is seen
#include "bikes/BikeCrash.h"

#include <algorithm>
#include <cmath>

#include "bikes/BikerAnimation.h"
#include "bikes/EnemyBikerAnimation.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

using namespace km;

namespace {
// Less speed than this taken by the world step is no wall (units/s).
constexpr float kTouch = 0.3f;
// A hit is new, and counted, when it takes at least this much (units/s) after this long off the
// wall (seconds); anything less is the bike still rubbing along it.
constexpr float kHitLoss = 1.0f;
constexpr float kHitGap = 0.3f;
// A bike that meets the wall again this soon after a hit is riding along it: each such hit
// scrubs twice the speed, so pressing on along a railing grinds the bike down.
constexpr float kAlongTime = 1.0f;
constexpr float kAlongScrub = 2.0f;
// The sphere moved further than its velocity takes it in a step by this much: it was set down
// somewhere (a rescue, a snap), and what it "lost" is no hit (units).
constexpr float kTeleport = 1.0f;
// Slower than this (units/s), a bike that meets a wall square on, or rubs along it, is not
// bounced off it.
constexpr float kBounceSpeed = 5.0f;
// How far past the wheel's surface the sweep that confirms a wall looks (units).
constexpr float kWallReach = 0.4f;
// Of its speed along the wall, what a thrown bike keeps as it slides on its side; and how fast
// the slide dies (per second).
constexpr float kThrownSlide = 0.4f;
constexpr float kSlideDrag = 3.0f;
// The fall as seen: seconds to hit the road, the bike's lean on its side, how far the rider
// lands from the bike (units sideways and ahead) and how far over it lies (degrees).
constexpr float kFallSeconds = 0.4f;
constexpr float kBikeOnItsSide = 75.0f;
constexpr float kRiderSideways = 1.4f;
constexpr float kRiderAhead = 1.4f;
constexpr float kRiderOver = 85.0f;

vec3 Flat(const vec3& v) { return vec3(v.x, 0, v.z); }
}  // namespace

// --- the physics step --------------------------------------------------------------------------

void BikeCrash::OnStart() {
  Node& root = GetNode();
  for (Node* child : root.Children())
    if (child->Name() == "rider" || child->Name() == "rider_new")
      riders_.push_back({child, child->LocalPosition(), child->LocalRotation()});
  if (Node* body = root.FindChild("Body")) bodyMesh_ = body;
}

bool BikeCrash::Watch(RigidBody& sphere, RigidBody& body, float dt) {
  if (down_) {
    downFor_ += dt;
    const vec3 v = sphere.Velocity();
    const vec3 flat = Flat(v);
    sphere.SetVelocity(v - flat + flat / (1.0f + kSlideDrag * dt));
    body.SetAngularVelocity(vec3(0));
    if (downFor_ >= getUpTime) Recover();
    return down_;
  }
  sinceContact_ += dt;
  sinceHit_ += dt;
  if (!haveSent_) return false;
  if (glm::distance(sphere.Position(), sentFrom_ + sent_ * dt) > kTeleport) return false;
  const vec3 now = Flat(sphere.Velocity());
  const vec3 lost = Flat(sent_) - now;
  if (glm::length(lost) < kTouch) return false;
  Hit hit;
  if (!FindWall(sphere, lost, hit)) return false;
  const bool fresh = sinceContact_ > kHitGap && glm::length(lost) >= kHitLoss;
  sinceContact_ = 0;
  if (!fresh) {
    Grind(sphere, hit, dt);
    return false;
  }
  ++wallHits_;
  const bool along = sinceHit_ < kAlongTime;
  sinceHit_ = 0;
  if (hit.speed >= crashSpeed && hit.sine >= std::sin(crashAngle * kDeg2Rad)) {
    Throw(sphere, body, sent_, hit);
    return true;
  }
  Glance(sphere, body, sent_, hit, along ? kAlongScrub : 1.0f);
  return false;
}

void BikeCrash::Sent(const RigidBody& sphere) {
  sent_ = sphere.Velocity();
  sentFrom_ = sphere.Position();
  haveSent_ = true;
}

// --- hits -----------------------------------------------------------------------------------------

bool BikeCrash::FindWall(const RigidBody& sphere, const vec3& lost, Hit& hit) const {
  const vec3 before = Flat(sent_);
  const float speed = glm::length(before);
  if (speed < 1e-3f) return false;
  const vec3 toWall = glm::normalize(lost);
  // The bike must have been heading into what took its speed: a car shunting it from behind
  // takes nothing from it.
  if (glm::dot(before, toWall) <= 0) return false;
  const SphereCollider* wheel = sphere.GetNode().Get<SphereCollider>();
  const float radius = wheel ? wheel->radius : 0.5f;
  RaycastHit found;
  // A little thinner than the wheel, so the sweep starts clear of the wall the wheel touches.
  if (!Physics::SphereCast(sphere.Position(), radius * 0.9f, toWall, found, radius * 0.1f + kWallReach, walls))
    return false;
  hit.normal = SafeNormalize(Flat(found.normal), -toWall);
  hit.speed = speed;
  hit.sine = Clamp01(-glm::dot(before, hit.normal) / speed);
  return hit.sine > 0;
}

void BikeCrash::Glance(RigidBody& sphere, RigidBody& body, const vec3& before, const Hit& hit, float harder) {
  const vec3 along = Flat(before) - hit.normal * glm::dot(Flat(before), hit.normal);
  const float keep = hit.speed * (1.0f - Clamp((scrub + scrubPerSine * hit.sine) * harder, 0.0f, 0.95f));
  const float out = std::min(keep, std::max(pushOff, 0.3f * hit.speed * hit.sine));
  const float onward = std::sqrt(std::max(keep * keep - out * out, 0.0f));
  body.SetAngularVelocity(vec3(0));
  if (onward <= out) {
    // Square on, the bike keeps its heading; a fast one bounces back a little, a slow one stops
    // dead against the wall (pressing on there is being stuck).
    const float back = hit.speed > kBounceSpeed ? keep : 0.0f;
    sphere.SetVelocity(hit.normal * back + kUp * sphere.Velocity().y);
    return;
  }
  // Knocked aside, the bike points where it now goes, off the wall.
  const vec3 velocity = SafeNormalize(along) * onward + hit.normal * out;
  sphere.SetVelocity(velocity + kUp * sphere.Velocity().y);
  const vec3 facing = Flat(body.Rotation() * kForward);
  body.SetRotation(FromToRotation(SafeNormalize(facing, kForward), glm::normalize(velocity)) * body.Rotation());
}

void BikeCrash::Throw(RigidBody& sphere, RigidBody& body, const vec3& before, const Hit& hit) {
  const vec3 along = Flat(before) - hit.normal * glm::dot(Flat(before), hit.normal);
  sphere.SetVelocity(along * kThrownSlide + hit.normal * pushOff + kUp * sphere.Velocity().y);
  body.SetAngularVelocity(vec3(0));
  // The bike falls away from the wall.
  fallSide_ = glm::dot(hit.normal, body.Rotation() * kRight) >= 0 ? 1.0f : -1.0f;
  down_ = true;
  downFor_ = 0;
  ++crashes_;
  for (Figure& f : riders_) {
    if (!f.node) continue;
    if (auto* a = f.node->Get<BikerAnimation>()) a->SetEnabled(false);
    if (auto* a = f.node->Get<EnemyBikerAnimation>()) a->SetEnabled(false);
  }
}

void BikeCrash::Grind(RigidBody& sphere, const Hit& hit, float dt) {
  // Rubbing along a wall costs speed fast, and the wall pushes the bike off it.
  // Pressed against it at a standstill, it holds the bike where it is.
  const vec3 v = sphere.Velocity();
  const vec3 flat = Flat(v) / (1.0f + grind * dt);
  const float away = glm::dot(flat, hit.normal);
  const float onward = glm::length(flat - hit.normal * away);
  const vec3 pushed = away < pushOff && onward > kBounceSpeed ? flat + hit.normal * (pushOff - away) : flat;
  sphere.SetVelocity(pushed + kUp * v.y);
}

void BikeCrash::Recover() {
  if (!down_) return;
  lastCrashSeconds_ = downFor_;
  down_ = false;
  downFor_ = 0;
  haveSent_ = false;
  sinceContact_ = sinceHit_ = 1e9f;
  ShowRiding();
}

// --- the fall, as it is seen -------------------------------------------------------------------------

void BikeCrash::Tick() {
  if (down_) ShowFall(Time::Delta());
}

void BikeCrash::ShowFall(float) {
  const float t = SmoothStep01(Clamp01(downFor_ / kFallSeconds));
  // A positive roll lifts the right side: falling to the right is a negative one.
  if (bodyMesh_) bodyMesh_->SetLocalRotation(Euler(0, 0, -fallSide_ * kBikeOnItsSide * t));
  for (Figure& f : riders_) {
    if (!f.node) continue;
    f.node->SetLocalPosition(f.position + vec3(fallSide_ * kRiderSideways, 0, kRiderAhead) * t);
    f.node->SetLocalRotation(Euler(0, 0, -fallSide_ * kRiderOver * t) * f.rotation);
  }
}

void BikeCrash::ShowRiding() {
  if (bodyMesh_) bodyMesh_->SetLocalRotation(kIdentity);
  for (Figure& f : riders_) {
    if (!f.node) continue;
    f.node->SetLocalPosition(f.position);
    f.node->SetLocalRotation(f.rotation);
    if (auto* a = f.node->Get<BikerAnimation>()) a->SetEnabled(true);
    if (auto* a = f.node->Get<EnemyBikerAnimation>()) a->SetEnabled(true);
  }
}
