/*
 * Logs how initialisation went and runs the show-or-retry loop, in which GameOver and
 * GameOverAgain call each other until Show is reached.
 */
#include "ads/AdsController.h"

using km::Log;

void AdsController::OnInitialisationSucceeded() { Log("[AdHub] The initialization has succeeded"); }

void AdsController::OnInitialisationFailed(const km::ads::AdError& error) {
  Log("[AdHub] The initialization has failed with error " + error.ToString());
}

void AdsController::OnLoadedWhileRetrying() { Log("Interstitial sudah loaded, stop retry."); }

void AdsController::GameOver() {
  if (Unit().IsLoaded()) {
    Unit().Show();
    // Returning here starts no further routine, which ends the chain.
    return;
  }
  Unit().Load();
  StartRoutine(GameOverAgain());
}

km::Routine AdsController::GameOverAgain() {
  co_await km::WaitSeconds{1};
  GameOver();
}
