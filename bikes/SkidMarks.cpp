/*
 * Each physics step, the bike's grounded flag and sideways speed decide whether the trail draws,
 * and the smoke is then started or stopped to match.
 */
#include "bikes/SkidMarks.h"

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeMotion.h"

void SkidMarks::OnCreate() {
  skidMark = GetNode().Get<km::TrailRenderer>();
  smoke = GetNode().Get<km::ParticleEmitter>();
  if (skidMark) skidMark->emitting = false;
  // Read once: a bikeController assigned after creation leaves the trail's width as it was.
  if (bikeController && skidMark) skidMark->startWidth = bikeController->skidWidth;
}

void SkidMarks::OnEnable() {
  if (skidMark) skidMark->SetEnabled(true);
}

void SkidMarks::OnDisable() {
  if (skidMark) skidMark->SetEnabled(false);
}

void SkidMarks::PhysicsTick() {
  if (!bikeController || !skidMark) return;
  skidMark->emitting = bikeController->groundedLastStep() && BikeMotion::Skidding(bikeController->bikeVelocity.x);
  if (!smoke) return;
  if (skidMark->emitting && !smoke->IsPlaying()) smoke->Play();
  else if (!skidMark->emitting && smoke->IsPlaying()) smoke->Stop();
}
