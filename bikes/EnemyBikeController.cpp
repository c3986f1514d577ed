#include "bikes/EnemyBikeController.h"

#include <cmath>

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeContacts.h"
#include "bikes/BikeMotion.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"

using namespace km;

void EnemyBikeController::OnCreate() {
  if (!copyTuningFrom) copyTuningFrom = GetNode().Get<ArcadeBikeController>();
  ArcadeBikeController* donor = copyTuningFrom.Get();
  if (!donor) return;  // runs on its own field values
  float ownMaxSpeed = MaxSpeed, ownAccelaration = accelaration;
  CopyTuning(*donor);
  if (overrideSpeed) {
    MaxSpeed = ownMaxSpeed;
    accelaration = ownAccelaration;
  }
}

void EnemyBikeController::CopyTuning(ArcadeBikeController& s) {
  movementMode = static_cast<MovementMode>(s.movementMode);
  GroundCheck = static_cast<groundCheck>(s.GroundCheck);
  drivableSurface = s.drivableSurface;
  if (drivableSurface.Empty()) {
    // A donor without a road mask borrows the one of the bike that is really driven (the player's).
    for (ArcadeBikeController* other : GetWorld().FindAll<ArcadeBikeController>(true)) {
      if (other == &s || !other->Enabled() || !other->GetNode().ActiveInHierarchy()) continue;
      if (other->drivableSurface.Empty()) continue;
      drivableSurface = other->drivableSurface;
      break;
    }
  }
  MaxSpeed = s.MaxSpeed;
  accelaration = s.accelaration;
  turn = s.turn;
  rb = s.rb;
  bikeBody = s.bikeBody;
  frictionCurve = s.frictionCurve;
  turnCurve = s.turnCurve;
  leanCurve = s.leanCurve;
  // Each opponent rubs with its own material, so its slides never change another bike's grip.
  frictionMaterial = s.frictionMaterial ? std::make_shared<PhysicsMaterial>(*s.frictionMaterial) : nullptr;
  if (frictionMaterial && rb)
    if (SphereCollider* wheel = rb->GetNode().Get<SphereCollider>()) wheel->material = frictionMaterial;
  BodyMesh = s.BodyMesh;
  Handle = s.Handle;
  Wheels = s.Wheels;
  BodyTilt = s.BodyTilt;
  engineSound = s.engineSound;
  minPitch = s.minPitch;
  MaxPitch = s.MaxPitch;
  SkidSound = s.SkidSound;
  skidWidth = s.skidWidth;
  brakeDeceleration = s.brakeDeceleration;
  reverseSpeed = s.reverseSpeed;
}

bool EnemyBikeController::Complete() {
  if (rb && bikeBody && MaxSpeed > 0) return true;
  if (!warned_) {
    LogWarning(Str("opponent bike \"", GetNode().Name(),
                   "\" cannot ride: it needs a drive sphere, a body and a MaxSpeed above 0 (from a donor or its own)"));
    warned_ = true;
  }
  return false;
}

void EnemyBikeController::OnStart() {
  BikeMotion::Prepare(*this, radius);
  if (!crash) crash = GetNode().Get<BikeCrash>();
  BikeContacts::EnsureIn(GetWorld());
}

BikeMotion::GroundMemo& EnemyBikeController::Memo() {
  // Riding the donor's sphere, the tests go into the donor's memo: what reads the ground through
  // the donor (its skid marks) sees the tests this controller made.
  ArcadeBikeController* donor = copyTuningFrom.Get();
  return donor && donor->rb.Get() == rb.Get() ? donor->GroundRecord() : groundMemo_;
}

bool EnemyBikeController::grounded() { return BikeMotion::Grounded(*this, radius, origin, Memo()); }

bool EnemyBikeController::groundedLastStep() { return BikeMotion::GroundedLastStep(*this, radius, origin, Memo()); }

void EnemyBikeController::Tick() {
  // While game time stands still (a pause) the bike takes no new input: the steps after it must
  // see the inputs they would have seen without the pause, not ones read during it.
  if (Time::Delta() <= 0) return;
  horizontalInput = Clamp(aiHorizontal, -1.0f, 1.0f);
  verticalInput = Clamp(aiVertical, -1.0f, 1.0f);
  if (!Complete()) return;
  Visuals();
  AudioManager();
}

void EnemyBikeController::Visuals() { BikeMotion::PoseVisuals(*this, horizontalInput, Time::Delta()); }

void EnemyBikeController::AudioManager() { BikeMotion::SetSounds(*this); }

void EnemyBikeController::PhysicsTick() {
  if (!Complete()) return;
  bikeVelocity = BikeMotion::LocalVelocity(*bikeBody);
  if (copyTuningFrom) copyTuningFrom->bikeVelocity = bikeVelocity;
  BikeCrash* walls = crash.Get();
  if (!walls || !walls->Watch(*rb, *bikeBody, Time::Delta()))
    BikeMotion::Ride(*this, radius, horizontalInput, verticalInput, BrakeInput() > BikeMotion::kInputDeadZone,
                     aiBrake, Time::Delta());
  if (walls) walls->Sent(*rb);
}
