#pragma once
// Shows a rewarded advert when the player asks to get a motor for watching one; the reward goes to
// the garage shown at that moment. It keeps a rewarded advert loading in the background from the
// service's initialisation on; its life is the shared one of AdUnitController.
#include <functional>

#include "ads/AdUnitController.h"

namespace km {
class World;
}

class RewardAdsController : public AdUnitController<RewardAdsController> {
 public:
  // Shows a rewarded advert when one is loaded; otherwise only asks for one, and the player taps again.
  void ShowRewardAds();

  int RewardsHandedOver() const { return _handedOver; }

  // Who takes a watched advert's reward in the scene of the moment. The garage stands above the
  // ads, so content/ connects it: the garage shown marks its motor owned. It answers false where
  // nothing takes the reward (outside the garage), and the reward is dropped.
  static inline std::function<bool(km::World&)> rewardTaker;

 protected:
  km::ads::AdUnit& Unit() const override { return Sdk().Rewarded(); }
  const char* Label() const override { return "Reward"; }
  void ListenToUnit(km::ads::AdUnit& unit) override;

 private:
  void HandRewardToGarage();

  int _handedOver = 0;
};
