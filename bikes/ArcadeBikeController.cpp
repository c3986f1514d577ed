#include "bikes/ArcadeBikeController.h"

#include <cmath>

#include "bikes/BikeContacts.h"
#include "bikes/BikeMotion.h"
#include "bikes/MobileInput.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

using namespace km;

bool ArcadeBikeController::Complete() {
  // A bike missing its bodies cannot ride; say so once instead of crashing every step.
  if (rb && bikeBody && MaxSpeed > 0) return true;
  if (!warned_) {
    LogWarning(Str("bike \"", GetNode().Name(), "\" cannot ride: it needs a drive sphere, a body and a MaxSpeed above 0"));
    warned_ = true;
  }
  return false;
}

void ArcadeBikeController::OnStart() {
  BikeMotion::Prepare(*this, radius);
  if (!crash) crash = GetNode().Get<BikeCrash>();
  BikeContacts::EnsureIn(GetWorld());
}

bool ArcadeBikeController::grounded() { return BikeMotion::Grounded(*this, radius, origin, groundMemo_); }
bool ArcadeBikeController::groundedLastStep() {
  return BikeMotion::GroundedLastStep(*this, radius, origin, groundMemo_);
}

void ArcadeBikeController::Tick() {
  // While game time stands still (a pause) the bike takes no new input: the steps after it must
  // see the inputs they would have seen without the pause, not ones read during it.
  if (Time::Delta() <= 0) return;
  horizontalInput = MobileInput::Horizontal();
  verticalInput = MobileInput::Vertical();
  if (!Complete()) return;
  Visuals();
  AudioManager();
}

void ArcadeBikeController::Visuals() { BikeMotion::PoseVisuals(*this, horizontalInput, Time::Delta()); }

void ArcadeBikeController::AudioManager() { BikeMotion::SetSounds(*this); }

void ArcadeBikeController::PhysicsTick() {
  if (!Complete()) return;
  bikeVelocity = BikeMotion::LocalVelocity(*bikeBody);
  float handBrake = MobileInput::Jump();
  BikeCrash* walls = crash.Get();
  if (!walls || !walls->Watch(*rb, *bikeBody, Time::Delta()))
    BikeMotion::Ride(*this, radius, horizontalInput, verticalInput, handBrake > BikeMotion::kInputDeadZone,
                     !(handBrake < BikeMotion::kInputDeadZone), Time::Delta());
  if (walls) walls->Sent(*rb);
}
