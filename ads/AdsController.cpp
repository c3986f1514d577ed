#include "ads/AdsController.h"

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"

void AdsController::OnCreate() {
  if (AdsController* first = instance(); first && first != this) {
    GetWorld().Destroy(&GetNode());
    return;
  }
  _instance = this;
  GetWorld().KeepAcrossLoads(&GetNode());
}

void AdsController::OnDestroy() {
  if (_instance.Get() == this) _instance.Reset();
}

void AdsController::GameOver() {
  ++_requests;
  // No ad network is part of this build yet, so no interstitial can ever load; a retry chain
  // would only spin. Say so once per run and let the game go on.
  if (!_noNetworkLogged) {
    _noNetworkLogged = true;
    km::Log("[AdHub] no ad network in this build; interstitial skipped");
  }
}
