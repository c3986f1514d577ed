/*
 * Turns the bike's motion into a rider pose in two separate passes. Tick passes the forward speed
 * through SpineLift and hands the result, with the player's steering, to PoseTargets, which moves
 * the spine and root targets. OnIkPass copies the grip and peg nodes onto the animator's goals.
 * The RiderPosing functions keep no state between calls, so a pose depends only on their arguments
 * and the nodes they are given.
 */
#include "bikes/BikerAnimation.h"

#include <algorithm>

#include "bikes/ArcadeBikeController.h"
#include "bikes/MobileInput.h"

using namespace km;

namespace RiderPosing {

// With maxSpeed 60 and the forward lean on, v = 10 gives 2 / (1 + 1) = 1 and v = 60 gives 2 / 7,
// about 0.29. Just above standstill the result is close to 2, while exactly 0 gives 0, so the lift
// jumps as the bike starts to roll.
float SpineLift(float v, float maxSpeed, bool spineForwardLean) {
  if (v > 0 && spineForwardLean) return std::clamp(2.0f / (6.0f * v / maxSpeed + 1.0f), 0.0f, 2.0f);
  return v < 0 ? 2.0f : 0.0f;
}

void PoseTargets(Node* spineTarget, Node* rootTarget, const vec3& offset, float steer, float lift,
                 float splineLeanAmount, float rootLeanAmount) {
  if (spineTarget)
    spineTarget->SetLocalPose(vec3(offset.x + steer * splineLeanAmount, offset.y + lift, offset.z), kIdentity);
  // Only x is driven here; y and z are read back so the root target keeps its height and its place
  // along the bike.
  if (rootTarget) {
    vec3 p = rootTarget->LocalPosition();
    rootTarget->SetLocalPosition(vec3(steer * rootLeanAmount, p.y, p.z));
  }
}

void SetLimbGoals(Animator& a, const IKSetting& s) {
  const IKPoints& p = s.IKPoints;
  auto hand = [&](IkGoal goal, const Ref<Node>& target) {
    if (!target) return;
    a.SetGoalPosition(goal, target->Position());
    a.SetGoalRotation(goal, target->Rotation());
    a.SetHintPosition(goal, target->Position() - kUp);
  };
  auto foot = [&](IkGoal goal, const Ref<Node>& target) {
    if (!target) return;
    a.SetGoalPosition(goal, target->Position());
    a.SetGoalRotation(goal, target->Rotation());
  };
  hand(IkGoal::RightHand, p.rightHand);
  hand(IkGoal::LeftHand, p.leftHand);
  foot(IkGoal::RightFoot, p.rightFoot);
  foot(IkGoal::LeftFoot, p.leftFoot);
  // A missing limb target keeps that limb in its own motion rather than reaching for nothing.
  const Ref<Node>* targets[] = {&p.rightHand, &p.leftHand, &p.rightFoot, &p.leftFoot};
  const IkGoal goals[] = {IkGoal::RightHand, IkGoal::LeftHand, IkGoal::RightFoot, IkGoal::LeftFoot};
  for (int i = 0; i < 4; ++i) {
    float w = *targets[i] ? 1.0f : 0.0f;
    a.SetGoalPositionWeight(goals[i], w);
    a.SetGoalRotationWeight(goals[i], w);
  }
}

}  // namespace RiderPosing

void BikerAnimation::OnCreate() {
  animator = Get<Animator>();
  bikeController = GetNode().Root()->Get<ArcadeBikeController>();
}

void BikerAnimation::Tick() {
  if (ArcadeBikeController* bike = bikeController.Get()) {
    float lift = RiderPosing::SpineLift(bike->bikeVelocity.z, bike->MaxSpeed, spineForwardLean);
    RiderPosing::PoseTargets(SplineTarget.Get(), RootPositionTarget.Get(), splineTargetOffset, MobileInput::Horizontal(),
                             lift, splineLeanAmount, rootLeanAmount);
    return;
  }
  // No bike: the rider sits upright at rest.
  RiderPosing::PoseTargets(SplineTarget.Get(), RootPositionTarget.Get(), splineTargetOffset, 0.0f, 0.0f, 0.0f, 0.0f);
}

void BikerAnimation::OnIkPass(Animator& a) { RiderPosing::SetLimbGoals(a, IKSettings); }
