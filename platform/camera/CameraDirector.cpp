/*
 * Picks one virtual camera for the whole world and moves the real camera's node to its pose,
 * gliding when the choice changes. CameraSystem updates all live virtual cameras first and the
 * directors after them, so a director works with poses of the same frame.
 */
#include "platform/camera/CameraDirector.h"

#include "platform/camera/VirtualCamera.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"

namespace km {

void CameraDirector::OnCreate() { GetWorld().System<CameraSystem>(); }

VirtualCamera* CameraDirector::ActiveVirtualCamera() {
  World* w = World::Current();
  if (!w) return nullptr;
  VirtualCamera* best = nullptr;
  for (VirtualCamera* v : w->FindAll<VirtualCamera>()) {
    if (!v->IsLive()) continue;
    // Among equal priorities the latest activation wins: of two cameras at priority 10 with
    // serials 3 and 5, the second is taken.
    if (!best || v->priority > best->priority ||
        (v->priority == best->priority && v->ActivationSerial() > best->ActivationSerial()))
      best = v;
  }
  return best;
}

Camera* CameraDirector::OutputCamera() const { return GetNode().Get<Camera>(); }

CameraDirector* CameraDirector::FirstActive() {
  World* w = World::Current();
  if (!w) return nullptr;
  for (CameraDirector* d : w->FindAll<CameraDirector>())
    if (d->IsLive()) return d;
  return nullptr;
}

void CameraDirector::Apply(float dt) {
  VirtualCamera* active = ActiveVirtualCamera();
  Node& n = GetNode();
  Camera* cam = OutputCamera();
  // With no live camera the view stays where it is. Forgetting the last one means that the next
  // camera is cut to, not glided to.
  if (!active) {
    current_.Reset();
    blending_ = false;
    return;
  }
  if (current_.Get() != active) {
    bool hadOne = static_cast<bool>(current_) || blending_;
    current_ = active;
    // The first camera of a scene is taken as it is; later changes glide from the current view.
    if (hadOne && blendTime > 0) {
      blending_ = true;
      blendElapsed_ = 0;
      // Taken from the node and not from the previous virtual camera, so a change in the middle of
      // a glide starts from the blended view without a jump.
      blendFromPos_ = n.Position();
      blendFromRot_ = n.Rotation();
      blendFromFov_ = cam ? cam->fieldOfView : active->fieldOfView;
    } else {
      blending_ = false;
    }
  }
  quat rot = active->Rotation();
  // The shake offset is in the camera's own axes, so it is turned by the rotation before it is
  // added.
  vec3 pos = active->Position() + rot * active->shakeOffset;
  float fov = active->fieldOfView;
  if (blending_) {
    blendElapsed_ += dt;
    // With a blendTime of 0.6, 0.15 seconds into the glide t is 0.25; the clamp makes the last
    // step land on the target however long the frame.
    float t = Clamp01(blendElapsed_ / blendTime);
    float w = SmoothStep01(t);
    pos = glm::mix(blendFromPos_, pos, w);
    rot = Slerp(blendFromRot_, rot, w);
    fov = LerpUnclamped(blendFromFov_, fov, w);
    if (t >= 1.0f) blending_ = false;
  }
  n.SetPose(pos, rot);
  if (cam && applyFieldOfView) cam->fieldOfView = fov;
}

void CameraSystem::OnAfterLateTick(World& world) {
  float dt = world.GetClock().delta;
  for (VirtualCamera* v : world.FindAll<VirtualCamera>())
    if (v->IsLive()) v->UpdatePose(dt);
  for (CameraDirector* d : world.FindAll<CameraDirector>())
    if (d->IsLive()) d->Apply(dt);
}

}  // namespace km
