/*
 * Fills static hooks with functions that capture nothing, so connecting again merely assigns the
 * same behaviour.
 */
#include "content/GameHooks.h"

#include "ads/RewardAdsController.h"
#include "frontend/GarageManager.h"
#include "frontend/LoadingScreen.h"
#include "frontend/SettingsPanel.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "race/RaceManager.h"
#include "race/RacePause.h"

namespace km::content {

void ConnectGameHooks() {
  // Looks the garage up at each call; without one it grants nothing and returns false.
  RewardAdsController::rewardTaker = [](World& world) {
    GarageManager* garage = world.FindFirst<GarageManager>();
    if (!garage) return false;
    garage->OnMotorPurchased();
    return true;
  };
  RacePause::settings.open = [](std::function<void()> onClosed) { SettingsPanel::Open(std::move(onClosed)); };
  // Asks the panel itself, so there is no second flag to keep in step.
  RacePause::settings.isOpen = [] { return SettingsPanel::Current() != nullptr; };
  RaceManager::entrance.canEnter = &LoadingScreen::CanOpen;
  RaceManager::entrance.enter = &LoadingScreen::LoadRace;
}

}  // namespace km::content
