#include "bikes/ArcadeBikeController.h"

#include <cmath>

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
  if (!rb) return;
  radius = BikeMotion::SphereRadiusOf(*rb);
  if (movementMode == MovementMode::AngularVelocity) Physics::SetDefaultMaxAngularSpeed(BikeMotion::kSpinCapAngularMode);
  rb->SetCenterOfMass(vec3(0));
}

bool ArcadeBikeController::grounded() {
  if (!rb) return false;
  return BikeMotion::GroundTest(static_cast<int>(GroundCheck), *rb, BikeMotion::SphereRadiusOf(*rb), radius,
                                drivableSurface, GetNode(), hit, origin);
}

void ArcadeBikeController::Tick() {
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
  float dt = Time::Delta();
  bikeVelocity = BikeMotion::LocalVelocity(*bikeBody);
  BikeMotion::SetSidewaysFriction(frictionMaterial.get(), frictionCurve, bikeVelocity.x);
  if (!grounded()) {
    BikeMotion::Align(*bikeBody, kUp, BikeMotion::kAirAlign);
    return;
  }
  if (BikeMotion::DrivenOrRolling(verticalInput, bikeVelocity.z))
    BikeMotion::Steer(*bikeBody, horizontalInput, bikeVelocity, turn, turnCurve, MaxSpeed);
  float handBrake = MobileInput::Jump();
  BikeMotion::HandBrake(*rb, handBrake > BikeMotion::kInputDeadZone);
  if (std::fabs(verticalInput) > BikeMotion::kInputDeadZone) {
    if (movementMode == MovementMode::Velocity) {
      if (handBrake < BikeMotion::kInputDeadZone)
        BikeMotion::DriveVelocity(*rb, *bikeBody, verticalInput, MaxSpeed, accelaration, dt);
    } else {
      BikeMotion::DriveSpin(*rb, *bikeBody, verticalInput, MaxSpeed, accelaration, radius, dt);
    }
  }
  BikeMotion::Align(*bikeBody, hit.normal, BikeMotion::kGroundAlign);
}
