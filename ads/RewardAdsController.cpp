#include "ads/RewardAdsController.h"

#include "platform/ui/Ui.h"  // before the garage header, whose handles name UI types
#include "frontend/GarageManager.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"

using km::Log;
using km::ads::AdError;

void RewardAdsController::OnCreate() {
  if (RewardAdsController* first = instance(); first && first != this) {
    _duplicate = true;
    GetWorld().Destroy(&GetNode());
    return;
  }
  _instance = this;
  GetWorld().KeepAcrossLoads(&GetNode());

  km::ads::AdService& sdk = Sdk();
  sdk.SetCoppa(false);
  sdk.SetGdpr(true);
  sdk.SetCcpa(false);
  Unit().SetAutomaticBackoff(true);
  _init.Request(*this);

  km::ads::AdUnit& unit = Unit();
  _unitHandlers = {
      unit.Loaded.Add([] { Log("[AdHub] Reward ad loaded"); }),
      unit.LoadFailed.Add([this](const AdError& e) {
        Log("[AdHub] Reward ad failed to load with error code: " + e.ToString());
        Unit().Load();
      }),
      unit.Opened.Add([this] {
        Unit().Load();  // the next advert is fetched while this one is on screen
        Log("[AdHub] Reward ad opened");
      }),
      unit.OpenFailed.Add([this](const AdError& e) {
        Log("[AdHub] Reward ad failed to open with error code: " + e.ToString());
        Unit().Load();
      }),
      unit.Closed.Add([this] {
        Log("[AdHub] Reward ad closed");
        Unit().Load();
      }),
      unit.Earned.Add([this] {
        Log("[AdHub] Reward ad earned");
        HandRewardToGarage();
        Unit().Load();
      }),
  };
  _subscribed = true;
}

void RewardAdsController::OnStart() {
  if (_duplicate) return;
  _initHandler = Sdk().InitialisedEvent.Add([this](bool ok, const AdError&) { OnInitialised(ok); });
}

void RewardAdsController::OnInitialised(bool success) {
  if (!success) {
    _init.Request(*this);
    return;
  }
  Unit().Load();
  StartRoutine(LoadRetry());
}

km::Routine RewardAdsController::LoadRetry() {
  for (int i = 0; i < 5; ++i) {
    co_await km::WaitSeconds{3};
    if (Unit().IsLoaded()) co_return;
    Log("Belum loaded, retry...");
    Unit().Load();
  }
}

void RewardAdsController::ShowRewardAds() {
  if (Unit().IsLoaded()) Unit().Show();
  else Unit().Load();
}

void RewardAdsController::HandRewardToGarage() {
  // The reward buys whatever motor the garage shows at this moment; outside the garage it is dropped.
  GarageManager* garage = GetWorld().FindFirst<GarageManager>();
  if (!garage) return;
  garage->OnMotorPurchased();
  ++_handedOver;
}

void RewardAdsController::OnDisable() {
  if (!_subscribed) return;
  _subscribed = false;
  km::ads::AdUnit& unit = Unit();
  unit.Loaded.Remove(_unitHandlers[0]);
  unit.LoadFailed.Remove(_unitHandlers[1]);
  unit.Opened.Remove(_unitHandlers[2]);
  unit.OpenFailed.Remove(_unitHandlers[3]);
  unit.Closed.Remove(_unitHandlers[4]);
  unit.Earned.Remove(_unitHandlers[5]);
  if (_initHandler) Sdk().InitialisedEvent.Remove(std::exchange(_initHandler, 0));
}

void RewardAdsController::OnDestroy() {
  if (_instance.Get() == this) _instance.Reset();
}
