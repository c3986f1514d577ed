#pragma once
// Shows a rewarded advert when the player asks to get a motor for watching one; the reward goes to
// the garage shown at that moment. One controller lives for the whole run (the first one made; a
// later duplicate removes its own object) on an object that survives scene loads.
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

class RewardAdsController : public km::Behaviour {
 public:
  static RewardAdsController* instance() { return _instance.Get(); }

  // Shows a rewarded advert when one is loaded; otherwise only asks for one, and the player taps again.
  void ShowRewardAds();
  int ShowRequests() const { return _requests; }

  void OnCreate() override;
  void OnDestroy() override;

 private:
  static inline km::Ref<RewardAdsController> _instance;
  static inline bool _noNetworkLogged = false;
  int _requests = 0;
};
