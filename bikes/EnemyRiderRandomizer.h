#pragma once
// Sits on an opponent's bike and shows one of its two rider figures, once, when created: the new
// figure with probability newRiderChance (always when it is the only one), the old one otherwise.
#include "platform/core/Behaviour.h"
#include "platform/core/Node.h"
#include "platform/core/Object.h"

class EnemyRiderRandomizer : public km::Behaviour {
 public:
  float newRiderChance = 0.6f;  ///< 0..1: share of opponents on the new figure
  km::Ref<km::Node> oldRider;   ///< when empty: the direct child named "rider"
  km::Ref<km::Node> newRider;   ///< when empty: the direct child named "rider_new"

  void OnCreate() override;
};
