#include "fx/RaceCameraFeel.h"

#include <cmath>

#include "bikes/ArcadeBikeController.h"
#include "platform/camera/VirtualCamera.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"

using namespace km;

float RaceCameraFeel::FieldOfViewForSpeed(float base, float extra, float from, float speed, float maxSpeed) {
  if (!(maxSpeed > 0)) return base;
  from = Clamp01(from);
  float t = Clamp01((std::abs(speed) / maxSpeed - from) / std::max(1.0f - from, 1e-3f));
  return base + extra * SmoothStep01(t);
}

void RaceCameraFeel::OnStart() {
  _vcam = GetNode().Get<VirtualCamera>();
  if (_vcam) baseFieldOfView = _vcam->fieldOfView;
  FindBike();
}

void RaceCameraFeel::FindBike() {
  if (bike || !_vcam) return;
  if (Node* target = _vcam->follow.Get()) bike = target->Get<ArcadeBikeController>();
}

void RaceCameraFeel::LateTick() {
  VirtualCamera* vcam = _vcam.Get();
  if (!vcam) return;
  if (!bike) FindBike();
  ArcadeBikeController* b = bike.Get();
  float dt = Time::Delta();
  if (!b || !(dt > 0)) return;

  float want = FieldOfViewForSpeed(baseFieldOfView, extraFieldOfView, widenFrom, b->bikeVelocity.z, b->MaxSpeed);
  float follow = fovResponse > 0 ? 1.0f - std::exp(-3.0f * dt / fovResponse) : 1.0f;
  vcam->fieldOfView += (want - vcam->fieldOfView) * follow;

  // A jolt is the change of the drive sphere's vertical speed from one frame to the next: the
  // kick of a kerb, the stop of a landing. Steady climbing and falling change it smoothly.
  RigidBody* sphere = b->rb.Get();
  float vertical = sphere ? sphere->Velocity().y : 0.0f;
  if (_hasLast) {
    float jolt = std::abs(vertical - _lastVertical) - joltThreshold;
    if (jolt > 0 && fullJolt > 0) _energy = std::min(1.0f, _energy + jolt / fullJolt);
  }
  _lastVertical = vertical;
  _hasLast = true;
  if (shakeHalfLife > 0) _energy *= std::exp2(-dt / shakeHalfLife);
  if (_energy < 1e-3f) _energy = 0;

  // Two waves at unrelated rates: a shake, not a bounce, and smooth from frame to frame.
  _phase += dt;
  float a = shakeAmplitude * _energy;
  vcam->shakeOffset = vec3(0.5f * a * std::sin(_phase * 41.0f), a * std::sin(_phase * 57.0f + 1.3f), 0);
}
