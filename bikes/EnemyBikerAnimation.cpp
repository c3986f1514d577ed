/*
 * Drives the shared RiderPosing steps from an EnemyBikeController found on the root node: Tick
 * moves the spine and root targets from its speed and steering, and OnIkPass sets the limb goals
 * even without a bike.
 */
#include "bikes/EnemyBikerAnimation.h"

#include "bikes/EnemyBikeController.h"

using namespace km;

void EnemyBikerAnimation::OnCreate() {
  animator = Get<Animator>();
  bikeController = GetNode().Root()->Get<EnemyBikeController>();
}

void EnemyBikerAnimation::Tick() {
  EnemyBikeController* bike = bikeController.Get();
  if (!bike) return;
  float lift = RiderPosing::SpineLift(bike->bikeVelocity.z, bike->MaxSpeed, spineForwardLean);
  RiderPosing::PoseTargets(SplineTarget.Get(), RootPositionTarget.Get(), splineTargetOffset, bike->SteerInput(), lift,
                           splineLeanAmount, rootLeanAmount);
}

void EnemyBikerAnimation::OnIkPass(Animator& a) { RiderPosing::SetLimbGoals(a, IKSettings); }
