#pragma once
// Asks for a full-screen interstitial advert whenever a race ends. Nothing in the game waits for
// an advert: with no advert loaded the request repeats every second until one shows, in whatever
// scene the player is by then. Its life (one per run, initialisation, reloading) is the shared
// one of AdUnitController.
#include "ads/AdUnitController.h"

class AdsController : public AdUnitController<AdsController> {
 public:
  // Requests an interstitial now: shown at once when one is loaded, else loaded and asked for
  // again a second later, until one has been shown.
  void GameOver();

 protected:
  km::ads::AdUnit& Unit() const override { return Sdk().Interstitial(); }
  const char* Label() const override { return "Interstitial"; }
  void OnInitialisationSucceeded() override;
  void OnInitialisationFailed(const km::ads::AdError& error) override;
  void OnLoadedWhileRetrying() override;

 private:
  km::Routine GameOverAgain();
};
