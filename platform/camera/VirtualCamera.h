#pragma once
// A virtual camera is a pose the real camera may take: it follows a target at an offset with
// damping and looks at a point. It draws nothing itself; the CameraDirector on the real camera
// takes the pose of the active virtual camera (the live one with the highest priority; the
// newest among equals) after all late ticks.
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {

class Node;

enum class FollowFrame {
  World,          // the offset is in world axes
  TargetHeading,  // the offset turns with the target's heading only (no pitch or roll): bikes lean
  Target,         // the offset turns with the target fully
};

class VirtualCamera : public Behaviour {
 public:
  int priority = 10;
  // --- follow ---------------------------------------------------------------------
  Ref<Node> follow;                 // none: the camera stays where its node is
  vec3 followOffset{0, 2.2f, -5.5f};
  FollowFrame followFrame = FollowFrame::TargetHeading;
  float positionDamping = 0.15f;    // seconds to close most of the gap; 0: rigid
  // --- aim ------------------------------------------------------------------------
  Ref<Node> lookAt;                 // none: keeps the node's rotation (or the target's heading)
  vec3 lookAtOffset{0, 1.0f, 0};    // world units added to the look target's position
  float rotationDamping = 0.08f;    // seconds; 0: rigid
  float fieldOfView = 60.0f;        // degrees, vertical; applied by the director
  // World units along the camera's own axes, added by the director on top of the pose and kept
  // out of the damping: a jolt shows at once and leaves no drift behind.
  vec3 shakeOffset{0};

  // Jumps to this pose now: the next update starts from it with no damping carried over.
  void Snap(const vec3& position, const quat& rotation);
  // The pose this camera asks for (its node's world pose).
  vec3 Position() const;
  quat Rotation() const;
  // One update of follow and aim; the camera system calls it after all late ticks.
  void UpdatePose(float dt);
  uint64_t ActivationSerial() const { return activation_; }

  void OnCreate() override;
  void OnEnable() override;

 private:
  vec3 velocity_{0};
  bool snapped_ = false;
  bool initialised_ = false;
  uint64_t activation_ = 0;
};

}  // namespace km
