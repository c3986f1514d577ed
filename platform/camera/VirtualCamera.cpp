#include "platform/camera/VirtualCamera.h"

#include <cmath>

#include "platform/camera/CameraDirector.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"

namespace km {

namespace {
uint64_t nextActivation = 1;

// Exponential approach that closes most of the gap (about 95%) in `seconds`; frame-rate independent.
float Follow(float seconds, float dt) {
  if (seconds <= 0) return 1.0f;
  return 1.0f - std::exp(-3.0f * dt / seconds);
}
}  // namespace

void VirtualCamera::OnCreate() { GetWorld().System<CameraSystem>(); }

void VirtualCamera::OnEnable() { activation_ = nextActivation++; }

vec3 VirtualCamera::Position() const { return GetNode().Position(); }
quat VirtualCamera::Rotation() const { return GetNode().Rotation(); }

void VirtualCamera::Snap(const vec3& position, const quat& rotation) {
  GetNode().SetPose(position, Normalized(rotation));
  velocity_ = vec3(0);
  snapped_ = true;
  initialised_ = true;
}

void VirtualCamera::UpdatePose(float dt) {
  Node& n = GetNode();
  bool rigid = !initialised_;  // the first update lands on the target: no glide in from the origin
  initialised_ = true;
  if (snapped_) {
    // The frame of a snap keeps the snapped pose exactly; damping resumes from it next frame.
    snapped_ = false;
    return;
  }
  if (Node* target = follow.Get()) {
    quat frame = kIdentity;
    if (followFrame == FollowFrame::Target) frame = target->Rotation();
    else if (followFrame == FollowFrame::TargetHeading) {
      vec3 f = ProjectOnPlane(target->Forward(), kUp);
      if (glm::dot(f, f) > 1e-8f) frame = LookRotation(glm::normalize(f), kUp);
    }
    vec3 desired = target->Position() + frame * followOffset;
    vec3 p = rigid ? desired : glm::mix(n.Position(), desired, Follow(positionDamping, dt));
    n.SetPosition(p);
  }
  quat aim = n.Rotation();
  bool hasAim = false;
  if (Node* look = lookAt.Get()) {
    vec3 d = look->Position() + lookAtOffset - n.Position();
    if (glm::dot(d, d) > 1e-8f) {
      aim = LookRotation(glm::normalize(d), kUp);
      hasAim = true;
    }
  } else if (Node* target = follow.Get()) {
    vec3 f = ProjectOnPlane(target->Forward(), kUp);
    if (glm::dot(f, f) > 1e-8f) {
      aim = LookRotation(glm::normalize(f), kUp);
      hasAim = true;
    }
  }
  if (hasAim) n.SetRotation(rigid ? aim : Slerp(n.Rotation(), aim, Follow(rotationDamping, dt)));
}

}  // namespace km
