#pragma once
// Poses the player's rider from the bike: once per frame the spine target leans with the
// steering and rises or sinks with the speed and the root target shifts sideways; during the
// animator's inverse-kinematics pass both hands are pinned to the grips and both feet to the
// pegs. The animator's own motion plays underneath. EnemyBikerAnimation is the same for the
// computer riders, steered by their driver.
#include "platform/anim/Animator.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Object.h"

class ArcadeBikeController;

struct IKPoints {
  km::Ref<km::Node> rightHand;  ///< the right grip: the goal's position and rotation
  km::Ref<km::Node> leftHand;
  km::Ref<km::Node> rightFoot;  ///< the right peg
  km::Ref<km::Node> leftFoot;
};

struct IKSetting {
  ::IKPoints IKPoints;  // the four limb goals
  float HandSeperation = 0.34f;  ///< authoring only: the grips' distance from the bar's middle
  km::vec3 HandRoll{0};          ///< authoring only: the grips' turn, tenths of degrees
  float LegSeperation = 0.24f;   ///< authoring only: the pegs' distance from the bike's middle
  km::vec3 FootRoll{0};
};

// The steps both rider classes share.
namespace RiderPosing {
// Spine lift from the forward speed: 2 ÷ (6 v ÷ maxSpeed + 1) clamped to 0..2 with the forward
// lean on and v > 0; otherwise 2 when reversing and 0 when standing or rolling forward.
float SpineLift(float forwardSpeed, float maxSpeed, bool spineForwardLean);
// The per-frame targets, for a rider with a bike (steering −1..1).
void PoseTargets(km::Node* spineTarget, km::Node* rootTarget, const km::vec3& splineTargetOffset, float steer,
                 float lift, float splineLeanAmount, float rootLeanAmount);
// The inverse-kinematics goals: hands with elbow hints one unit below them, feet; full weights.
void SetLimbGoals(km::Animator& animator, const IKSetting& settings);
}  // namespace RiderPosing

class BikerAnimation : public km::Behaviour, public km::IkPassListener {
 public:
  IKSetting IKSettings;
  km::Ref<km::Animator> animator;            ///< found on this node when created
  float rootLeanAmount = 0.1f;               ///< world units sideways at full steering
  km::Ref<km::Node> RootPositionTarget;      ///< where the rider's hips go
  bool spineForwardLean = false;             ///< tuck the spine down as the speed grows
  float splineLeanAmount = 1.0f;             ///< spine target's sideways shift at full steering
  km::Ref<km::Node> SplineTarget;            ///< where the rider's chest points
  km::vec3 splineTargetOffset{0, 3, 3};      ///< rest position of the spine target (its parent's units)
  km::Ref<ArcadeBikeController> bikeController;  ///< found on the bike's root when created

  void OnCreate() override;
  void Tick() override;
  void OnIkPass(km::Animator& animator) override;
};
