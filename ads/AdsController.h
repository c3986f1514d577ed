#pragma once
// Asks for a full-screen interstitial advert whenever a race ends. One controller lives for the
// whole run (the first one made; a later duplicate removes its own object) on an object that
// survives scene loads. Nothing in the game waits for an advert: with no advert loaded the
// request repeats every second until one shows, in whatever scene the player is by then.
//
//   created     privacy switches set, the ads service asked to initialise, unit handlers on
//   started     listening for the service's initialisation
//   initialised a load, and the retry routine: checks at 3, 6, 9, 12 and 15 s, loading again
//               while nothing is loaded
//   disabled    the handlers taken off again (only when the game ends, for the survivor)
#include <vector>

#include "ads/InitialisationRetry.h"
#include "platform/ads/AdService.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"

class AdsController : public km::Behaviour {
 public:
  static AdsController* instance() { return _instance.Get(); }

  // Requests an interstitial now: shown at once when one is loaded, else loaded and asked for
  // again a second later, until one has been shown.
  void GameOver();

  void OnCreate() override;
  void OnStart() override;
  void OnDisable() override;
  void OnDestroy() override;

  // What the controller did, for tests and the run report.
  int InitialisationAttempts() const { return _init.Attempts(); }
  bool Subscribed() const { return _subscribed; }

 private:
  km::ads::AdService& Sdk() const { return GetWorld().System<km::ads::AdService>(); }
  km::ads::AdUnit& Unit() const { return Sdk().Interstitial(); }
  void OnInitialised(bool success, const km::ads::AdError& error);
  km::Routine LoadRetry();
  km::Routine GameOverAgain();

  static inline km::Ref<AdsController> _instance;
  bool _duplicate = false;
  bool _subscribed = false;
  std::vector<int> _unitHandlers;
  int _initHandler = 0;
  InitialisationRetry _init;
};
