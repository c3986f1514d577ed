#pragma once
// The computer rider's posing: BikerAnimation's steps, steered by the driver's clamped steering
// (EnemyBikeController::SteerInput). Without its bike controller it leaves the targets alone.
#include "bikes/BikerAnimation.h"

class EnemyBikeController;

class EnemyBikerAnimation : public km::Behaviour, public km::IkPassListener {
 public:
  IKSetting IKSettings;
  km::Ref<km::Animator> animator;
  float rootLeanAmount = 0.1f;
  km::Ref<km::Node> RootPositionTarget;
  bool spineForwardLean = false;
  float splineLeanAmount = 1.0f;
  km::Ref<km::Node> SplineTarget;
  km::vec3 splineTargetOffset{0, 3, 3};
  km::Ref<EnemyBikeController> bikeController;

  void OnCreate() override;
  void Tick() override;
  void OnIkPass(km::Animator& animator) override;
};
