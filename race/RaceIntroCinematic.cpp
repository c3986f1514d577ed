/*
 * Flies a camera along the waypoints, then blends it into the race view. BeginIntro and EndIntro
 * set the state, while LateTick does the moving by turning elapsed time into an eased 0..1
 * fraction. running and handoff are not set together, since BeginIntro clears handoff and EndIntro
 * clears running. EndIntro also stores the target node and start pose that the glide in LateTick
 * reads.
 */
#include "race/RaceIntroCinematic.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/CameraDirector.h"
#include "platform/camera/VirtualCamera.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"

using namespace km;

namespace {
// Smoothstep for t in 0..1: 0.25 gives 0.15625 and 0.5 gives 0.5. The slope is zero at both ends,
// so movement starts and stops softly.
float Ease(float t) { return 3 * t * t - 2 * t * t * t; }
}  // namespace

void RaceIntroCinematic::OnCreate() {
  if (cinematicCamera) cinematicCamera->SetEnabled(false);
}

Node* RaceIntroCinematic::CameraNode() const {
  return cinematicCamera ? &cinematicCamera->GetNode() : nullptr;
}

void RaceIntroCinematic::SetCameraOn(bool on) {
  if (cinematicCamera) cinematicCamera->SetEnabled(on);
}

void RaceIntroCinematic::BeginIntro() {
  if (!cinematicCamera || waypoints.size() < 2) return;
  elapsed = 0;
  running = true;
  handoff = false;
  SetCameraOn(true);
  // Poses the camera at once, so it does not wait at its old place for the first LateTick.
  ApplyAt(0);
}

vec3 RaceIntroCinematic::CatmullRom(const vec3& p0, const vec3& p1, const vec3& p2, const vec3& p3, float s) {
  return km::CatmullRom(p0, p1, p2, p3, s);
}

vec3 RaceIntroCinematic::SamplePath(float t) const {
  const int n = static_cast<int>(waypoints.size());
  auto pos = [&](int i) { return waypoints[static_cast<size_t>(i)] ? waypoints[static_cast<size_t>(i)]->Position() : vec3(0); };
  if (n == 0) return vec3(0);
  if (n == 1) return pos(0);
  if (n == 2) return km::Lerp(pos(0), pos(1), Clamp01(t));
  float u = static_cast<float>(n - 1) * t;
  // With 5 waypoints and t = 0.6, u is 2.4, so the camera is in the segment from waypoint 2 to 3
  // with s = 0.4. At t = 1 the clamp holds i at 3 and s becomes 1, which keeps i + 1 inside the
  // list.
  int i = std::clamp(static_cast<int>(std::floor(u)), 0, n - 2);
  float s = u - static_cast<float>(i);
  // The ends repeat, so the path starts and stops on its first and last waypoints.
  return CatmullRom(pos(std::max(i - 1, 0)), pos(i), pos(i + 1), pos(std::min(i + 2, n - 1)), s);
}

quat RaceIntroCinematic::SampleRotation(float t) const {
  const int n = static_cast<int>(waypoints.size());
  auto rot = [&](int i) { return waypoints[static_cast<size_t>(i)] ? waypoints[static_cast<size_t>(i)]->Rotation() : kIdentity; };
  if (n == 0) return kIdentity;
  if (n == 1) return rot(0);
  float u = static_cast<float>(n - 1) * t;
  int i = std::clamp(static_cast<int>(std::floor(u)), 0, n - 2);
  return Slerp(rot(i), rot(i + 1), Clamp01(u - static_cast<float>(i)));
}

vec3 RaceIntroCinematic::LookPoint() const { return lookTarget->Position() + kUp * lookHeight; }

void RaceIntroCinematic::ApplyAt(float t) {
  Node* cam = CameraNode();
  if (!cam) return;
  // The position goes first, because the aim below is measured from it.
  cam->SetPosition(SamplePath(t));
  if (lookAtPlayer && lookTarget) {
    vec3 to = LookPoint() - cam->Position();
    // Closer than 0.01 units there is no usable direction, so the last rotation stays.
    if (glm::dot(to, to) > 0.0001f) cam->SetRotation(LookRotation(to, kUp));
  } else {
    cam->SetRotation(SampleRotation(t));
  }
}

void RaceIntroCinematic::LateTick() {
  const float dt = Time::Delta();
  if (running) {
    elapsed += dt;
    float t = travelDuration <= 0 ? 1.0f : Clamp01(elapsed / travelDuration);
    // running stays true after the path's end, so this keeps aiming at a moving target until
    // EndIntro.
    ApplyAt(Ease(t));
  } else if (handoff) {
    handoffElapsed += dt;
    float t = Clamp01(handoffElapsed / std::max(handoffDuration, 0.0001f));
    Node* cam = CameraNode();
    // The race camera is read again every frame, so the glide lands on it while it moves.
    if (gameplayCamTf && cam) {
      float w = Ease(t);
      cam->SetPosition(handoffStartPos + (gameplayCamTf->Position() - handoffStartPos) * w);
      cam->SetRotation(Slerp(handoffStartRot, gameplayCamTf->Rotation(), w));
    }
    // The clock runs even when the race camera is gone, so the glide still ends.
    if (t >= 1) {
      handoff = false;
      SetCameraOn(false);
    }
  }
}

Node* RaceIntroCinematic::ResolveGameplayCameraTransform() const {
  if (CameraDirector* director = CameraDirector::FirstActive())
    if (Camera* out = director->OutputCamera()) return &out->GetNode();
  // The fly-over's own camera is never the view to glide to, even when it is the only one left.
  Camera* own = cinematicCamera.Get();
  Camera* main = Camera::Main();
  if (main && main != own) return &main->GetNode();
  for (Camera* c : Camera::AllInDrawOrder())
    if (c != own) return &c->GetNode();
  return nullptr;
}

void RaceIntroCinematic::EndIntro() {
  running = false;
  Node* last = waypoints.empty() ? nullptr : waypoints.back().Get();
  if (gameplayVcam && last) {
    vec3 pos = last->Position();
    vec3 aim = lookTarget ? LookPoint() : pos + last->Forward();
    vec3 dir = aim - pos;
    quat rot = glm::dot(dir, dir) > 1e-8f ? LookRotation(dir, kUp) : last->Rotation();
    gameplayVcam->Snap(pos, rot);
  }
  Node* target = ResolveGameplayCameraTransform();
  gameplayCamTf = target;
  Node* cam = CameraNode();
  if (handoffDuration > 0 && target && cam) {
    handoff = true;
    handoffElapsed = 0;
    // The glide starts from where the camera is now, even if the path was cut short.
    handoffStartPos = cam->Position();
    handoffStartRot = cam->Rotation();
  } else {
    handoff = false;
    SetCameraOn(false);
  }
}
