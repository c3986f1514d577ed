#pragma once
// Sits on the node of a real Camera and moves it to the active virtual camera's pose every
// frame, after all late ticks. When the active virtual camera changes, the director glides
// from where the view was to the new camera over blendTime (eased), reading the new pose every
// frame so the glide lands on a moving camera.
#include "platform/core/Behaviour.h"
#include "platform/core/World.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {

class Camera;
class VirtualCamera;

class CameraDirector : public Behaviour {
 public:
  float blendTime = 0.6f;           // seconds; 0 cuts at once
  bool applyFieldOfView = true;     // the camera takes the virtual camera's field of view

  // The live virtual camera with the highest priority (newest among equals), or nullptr.
  static VirtualCamera* ActiveVirtualCamera();
  VirtualCamera* Current() const { return current_.Get(); }
  bool IsBlending() const { return blending_; }
  // The real camera this director drives (the Camera on its node), or nullptr.
  Camera* OutputCamera() const;
  // The first live director of the current world, or nullptr.
  static CameraDirector* FirstActive();

  // One update; the camera system calls it after the virtual cameras have moved.
  void Apply(float dt);

  void OnCreate() override;

 private:
  Ref<VirtualCamera> current_;
  bool blending_ = false;
  float blendElapsed_ = 0;
  vec3 blendFromPos_{0};
  quat blendFromRot_{1, 0, 0, 0};
  float blendFromFov_ = 60;
};

// Runs virtual cameras and directors after all late ticks, before the renderer culls.
class CameraSystem final : public WorldSystem {
 public:
  explicit CameraSystem(World&) {}
  int Order() const override { return -10; }
  void OnAfterLateTick(World& world) override;
};

}  // namespace km
