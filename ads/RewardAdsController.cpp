#include "ads/RewardAdsController.h"

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"

void RewardAdsController::OnCreate() {
  if (RewardAdsController* first = instance(); first && first != this) {
    GetWorld().Destroy(&GetNode());
    return;
  }
  _instance = this;
  GetWorld().KeepAcrossLoads(&GetNode());
}

void RewardAdsController::OnDestroy() {
  if (_instance.Get() == this) _instance.Reset();
}

void RewardAdsController::ShowRewardAds() {
  ++_requests;
  // Until an ad network is part of the build no rewarded advert can load: say so once per run.
  if (!_noNetworkLogged) {
    _noNetworkLogged = true;
    km::Log("[AdHub] no ad network in this build; reward ad skipped");
  }
}
