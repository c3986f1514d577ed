#include "ads/RewardAdsController.h"

#include "platform/core/World.h"

using km::Log;

void RewardAdsController::ListenToUnit(km::ads::AdUnit& unit) {
  Listen(unit.Earned, [this] {
    Log("[AdHub] Reward ad earned");
    HandRewardToGarage();
    Unit().Load();
  });
}

void RewardAdsController::ShowRewardAds() {
  if (Unit().IsLoaded()) Unit().Show();
  else Unit().Load();
}

void RewardAdsController::HandRewardToGarage() {
  // The reward buys whatever motor the garage shows at this moment; outside the garage it is dropped.
  if (!rewardTaker || !rewardTaker(GetWorld())) return;
  ++_handedOver;
}
