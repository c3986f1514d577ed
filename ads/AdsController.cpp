#include "ads/AdsController.h"

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"

using km::Log;
using km::ads::AdError;

void AdsController::OnCreate() {
  if (AdsController* first = instance(); first && first != this) {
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
      unit.Loaded.Add([] { Log("[AdHub] Interstitial ad loaded"); }),
      unit.LoadFailed.Add([this](const AdError& e) {
        Log("[AdHub] Interstitial ad failed to load with error code: " + e.ToString());
        Unit().Load();
      }),
      unit.Opened.Add([this] {
        Unit().Load();  // the next advert is fetched while this one is on screen
        Log("[AdHub] Interstitial ad opened");
      }),
      unit.OpenFailed.Add([this](const AdError& e) {
        Log("[AdHub] Interstitial ad failed to open with error code: " + e.ToString());
        Unit().Load();
      }),
      unit.Closed.Add([this] {
        Log("[AdHub] Interstitial ad closed");
        Unit().Load();
      }),
  };
  _subscribed = true;
}

void AdsController::OnStart() {
  if (_duplicate) return;
  _initHandler = Sdk().InitialisedEvent.Add([this](bool ok, const AdError& e) { OnInitialised(ok, e); });
}

void AdsController::OnInitialised(bool success, const AdError& error) {
  if (success) {
    Log("[AdHub] The initialization has succeeded");
    Unit().Load();
    StartRoutine(LoadRetry());
    return;
  }
  Log("[AdHub] The initialization has failed with error " + error.ToString());
  _init.Request(*this);
}

km::Routine AdsController::LoadRetry() {
  for (int i = 0; i < 5; ++i) {
    co_await km::WaitSeconds{3};
    if (Unit().IsLoaded()) {
      Log("Interstitial sudah loaded, stop retry.");
      co_return;
    }
    Log("Belum loaded, retry...");
    Unit().Load();
  }
}

void AdsController::GameOver() {
  if (Unit().IsLoaded()) {
    Unit().Show();
    return;
  }
  Unit().Load();
  StartRoutine(GameOverAgain());
}

km::Routine AdsController::GameOverAgain() {
  co_await km::WaitSeconds{1};
  GameOver();
}

void AdsController::OnDisable() {
  if (!_subscribed) return;
  _subscribed = false;
  km::ads::AdUnit& unit = Unit();
  unit.Loaded.Remove(_unitHandlers[0]);
  unit.LoadFailed.Remove(_unitHandlers[1]);
  unit.Opened.Remove(_unitHandlers[2]);
  unit.OpenFailed.Remove(_unitHandlers[3]);
  unit.Closed.Remove(_unitHandlers[4]);
  // The initialisation handler goes too: a controller that is gone must not be called back.
  if (_initHandler) Sdk().InitialisedEvent.Remove(std::exchange(_initHandler, 0));
}

void AdsController::OnDestroy() {
  if (_instance.Get() == this) _instance.Reset();
}
