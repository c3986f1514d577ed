#pragma once
// Shows a rewarded advert when the player asks to get a motor for watching one; the reward goes to
// the garage shown at that moment. One controller lives for the whole run (the first one made; a
// later duplicate removes its own object) on an object that survives scene loads. It keeps a
// rewarded advert loading in the background from the service's initialisation on.
#include <vector>

#include "ads/InitialisationRetry.h"
#include "platform/ads/AdService.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"

class RewardAdsController : public km::Behaviour {
 public:
  static RewardAdsController* instance() { return _instance.Get(); }

  // Shows a rewarded advert when one is loaded; otherwise only asks for one, and the player taps again.
  void ShowRewardAds();

  void OnCreate() override;
  void OnStart() override;
  void OnDisable() override;
  void OnDestroy() override;

  int InitialisationAttempts() const { return _init.Attempts(); }
  bool Subscribed() const { return _subscribed; }
  int RewardsHandedOver() const { return _handedOver; }

 private:
  km::ads::AdService& Sdk() const { return GetWorld().System<km::ads::AdService>(); }
  km::ads::AdUnit& Unit() const { return Sdk().Rewarded(); }
  void OnInitialised(bool success);
  void HandRewardToGarage();
  km::Routine LoadRetry();

  static inline km::Ref<RewardAdsController> _instance;
  bool _duplicate = false;
  bool _subscribed = false;
  std::vector<int> _unitHandlers;
  int _initHandler = 0;
  int _handedOver = 0;
  InitialisationRetry _init;
};
