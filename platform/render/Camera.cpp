/*
 * Turns a camera node's pose and lens settings into view and projection matrices, and uses their
 * product for culling planes, for projecting points to pixels and for casting rays back through
 * pixels. The projection follows GL's -1..1 clip depth, which the plane extraction and the ray's
 * near and far points both rely on. Cameras are gathered from the current world on every call, so
 * no list is kept between calls.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/RenderSystem.h"

namespace km {

Frustum Frustum::FromMatrix(const mat4& m) {
  // Rows of the matrix combined give the six clip planes (GL clip space, -w..w on each axis).
  Frustum f;
  vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
  vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
  vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
  vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  f.planes[0] = r3 + r0;
  f.planes[1] = r3 - r0;
  f.planes[2] = r3 + r1;
  f.planes[3] = r3 - r1;
  f.planes[4] = r3 + r2;
  f.planes[5] = r3 - r2;
  for (vec4& p : f.planes) {
    float len = glm::length(vec3(p));
    // Unit normals make plane distances world units, which the radius test in Contains needs.
    if (len > 0) p /= len;
  }
  return f;
}

// Tests the box corner furthest along each inward normal. A box beyond a frustum edge can pass
// without being visible, but one that is in view is not rejected.
bool Frustum::Intersects(const Bounds& b) const {
  for (const vec4& p : planes) {
    vec3 n(p);
    float reach = glm::dot(glm::abs(n), b.extents);
    if (glm::dot(n, b.center) + p.w + reach < 0) return false;
  }
  return true;
}

bool Frustum::Contains(const vec3& c, float radius) const {
  for (const vec4& p : planes)
    if (glm::dot(vec3(p), c) + p.w < -radius) return false;
  return true;
}

void Camera::OnCreate() { GetWorld().System<RenderSystem>(); }

Camera* Camera::Main() {
  auto cams = AllInDrawOrder();
  // The list is sorted by depth, so with several marked cameras the lowest wins.
  for (Camera* c : cams)
    if (c->isMain) return c;
  return cams.empty() ? nullptr : cams.front();
}

std::vector<Camera*> Camera::AllInDrawOrder() {
  World* w = World::Current();
  if (!w) return {};
  std::vector<Camera*> cams;
  for (Camera* c : w->FindAll<Camera>())
    if (c->IsLive()) cams.push_back(c);
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return cams;
}

float Camera::Aspect() const {
  float w = static_cast<float>(std::max(Screen::Width(), 1)) * viewport.z;
  float h = static_cast<float>(std::max(Screen::Height(), 1)) * viewport.w;
  return h > 0 ? w / h : 1.0f;
}

mat4 Camera::ViewMatrix() const {
  const Node& n = GetNode();
  vec3 eye = n.Position();
  quat r = n.Rotation();
  return glm::lookAtLH(eye, eye + r * kForward, r * kUp);
}

mat4 Camera::ProjectionMatrix() const {
  float nearZ = std::max(nearClip, 1e-4f);
  float farZ = std::max(farClip, nearZ + 1e-3f);
  return glm::perspectiveLH_NO(Clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad, Aspect(), nearZ, farZ);
}

vec3 Camera::WorldToScreenPoint(const vec3& world) const {
  vec4 clip = ViewProjection() * vec4(world, 1.0f);
  vec3 local = GetNode().InverseTransformPoint(world);
  // On the plane through the eye the divide by w would blow up, so x and y are 0 there.
  if (std::abs(clip.w) < 1e-6f) return vec3(0, 0, local.z);
  vec3 ndc = vec3(clip) / clip.w;
  float sw = static_cast<float>(Screen::Width()), sh = static_cast<float>(Screen::Height());
  float x = (viewport.x + (ndc.x * 0.5f + 0.5f) * viewport.z) * sw;
  float y = (viewport.y + (ndc.y * 0.5f + 0.5f) * viewport.w) * sh;
  return vec3(x, y, local.z);
}

Ray Camera::ScreenPointToRay(const vec2& pixel) const {
  float sw = static_cast<float>(std::max(Screen::Width(), 1)), sh = static_cast<float>(std::max(Screen::Height(), 1));
  // Undoes the viewport: on a 1920 wide screen with viewport x and width 0.5, pixel 1440 gives 0,
  // the middle of the view.
  float nx = ((pixel.x / sw - viewport.x) / std::max(viewport.z, 1e-6f)) * 2.0f - 1.0f;
  float ny = ((pixel.y / sh - viewport.y) / std::max(viewport.w, 1e-6f)) * 2.0f - 1.0f;
  mat4 inv = glm::inverse(ViewProjection());
  vec4 a = inv * vec4(nx, ny, -1, 1), b = inv * vec4(nx, ny, 1, 1);
  Ray r;
  // The ray starts on the near plane, not at the eye.
  r.origin = vec3(a) / a.w;
  r.direction = SafeNormalize(vec3(b) / b.w - r.origin, GetNode().Forward());
  return r;
}

}  // namespace km
