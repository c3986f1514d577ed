#pragma once
// Asks for a full-screen interstitial advert whenever a race ends. One controller lives for the
// whole run (the first one made; a later duplicate removes its own object) on an object that
// survives scene loads. Nothing in the game waits for an advert: without an ad network, or with
// no advert loaded, the game goes on without one.
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

class AdsController : public km::Behaviour {
 public:
  static AdsController* instance() { return _instance.Get(); }

  // Requests an interstitial now: shown at once when one is loaded.
  void GameOver();
  int GameOverRequests() const { return _requests; }

  void OnCreate() override;
  void OnDestroy() override;

 private:
  static inline km::Ref<AdsController> _instance;
  static inline bool _noNetworkLogged = false;
  int _requests = 0;
};
