#pragma once
// A perspective camera on a node: it looks along the node's +z with +y up. Cameras draw in
// ascending depth order; each clears what its clear setting says and draws the scene over it,
// so a camera with a higher depth covers the ones below it. Switch a camera on and off with
// SetEnabled.
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/render/Bounds.h"

namespace km {

enum class CameraClear {
  Sky,         // the scene's sky material (the background colour when there is none)
  SolidColor,  // backgroundColor
  DepthOnly,   // keeps the colour below, clears depth: overlays of a lower camera
  Nothing,
};

struct Ray {
  vec3 origin{0};
  vec3 direction{0, 0, 1};
};

struct Frustum {
  vec4 planes[6];  // inward facing: dot(plane.xyz, p) + plane.w >= 0 inside
  static Frustum FromMatrix(const mat4& viewProjection);
  bool Intersects(const Bounds& b) const;
  bool Contains(const vec3& p, float radius = 0) const;
};

class Camera : public Behaviour {
 public:
  float depth = 0;                 // drawing order: higher draws later, on top
  float fieldOfView = 60.0f;       // vertical, degrees
  float nearClip = 0.3f;           // world units
  float farClip = 1000.0f;         // world units
  CameraClear clearFlags = CameraClear::Sky;
  vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  vec4 viewport{0, 0, 1, 1};       // x, y, width, height as fractions of the screen
  bool isMain = false;             // the scene's main camera (see Main())

  // The scene's main camera: the first live camera marked isMain, else the live camera with
  // the lowest depth; nullptr when no camera is live.
  static Camera* Main();
  // Live cameras in drawing order (ascending depth, ties in creation order).
  static std::vector<Camera*> AllInDrawOrder();

  float Aspect() const;  // of its viewport on the current screen
  mat4 ViewMatrix() const;
  mat4 ProjectionMatrix() const;
  mat4 ViewProjection() const { return ProjectionMatrix() * ViewMatrix(); }
  Frustum GetFrustum() const { return Frustum::FromMatrix(ViewProjection()); }
  // Screen pixels from the bottom-left; z is the distance in front of the camera.
  vec3 WorldToScreenPoint(const vec3& world) const;
  Ray ScreenPointToRay(const vec2& pixel) const;

  void OnCreate() override;
};

}  // namespace km
