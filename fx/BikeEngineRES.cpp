/*
 * Feeds the engine synthesizer from the bike's speed and the gas input. OnStart finds both parts
 * and sets the idle revs; Tick then eases rpm and the volume towards their targets.
 */
#include "fx/BikeEngineRES.h"

#include <algorithm>
#include <cmath>

#include "bikes/MobileInput.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"

using namespace km;

void BikeEngineRES::OnStart() {
  if (!controller) controller = GetNode().GetInParent<ArcadeBikeController>();
  if (!res) res = Get<EngineSoundSynth>();
  if (res) {
    rpm = res->RpmLimit() * idleFraction;
    res->simulatePedal = false;
  }
}

void BikeEngineRES::Tick() {
  ArcadeBikeController* bike = controller.Get();
  EngineSoundSynth* synth = res.Get();
  if (!bike || !synth) return;
  float dt = Time::Delta();
  float limit = synth->RpmLimit();
  float idle = limit * idleFraction;
  float target = idle;
  bool pressed = MobileInput::RawVertical() > gasThreshold;
  float forward = bike->bikeVelocity.z;
  float smoothing;
  if (MobileInput::MovementLocked) {
    // While movement is locked the revs follow the gas alone, since speed says nothing.
    if (pressed) target = limit * revLimiterOvershoot;
    smoothing = revBlipSmooth;
  } else {
    // The floor of 1 avoids a division by zero.
    float s = Clamp01(std::fabs(forward) / std::max(bike->MaxSpeed, 1.0f));
    target = idle + s * (limit * racingRpmCap - idle);
    smoothing = rpmSmooth;
  }
  // Clamping the step stops a long frame from overshooting: 0.5 s × 4 = 2 becomes 1, landing on
  // the target.
  rpm += Clamp01(dt * smoothing) * (target - rpm);

  // Only the output is capped; rpm itself may pass the limit.
  synth->engineRpm = std::min(rpm, limit);
  synth->throttle = pressed;
  synth->engineLoad = pressed ? 1.0f : coastLoad;
  float volumeTarget = pressed ? gasMasterVolume : idleMasterVolume;
  synth->masterVolume += Clamp01(dt * volSmooth) * (volumeTarget - synth->masterVolume);
  synth->vehicleSpeed = std::fabs(forward);
  synth->vehicleMaxSpeed = bike->MaxSpeed;
}
