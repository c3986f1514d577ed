/*
 * Adds whichever of the two ads controllers doesn't exist yet, provided there is a current world
 * and the ad service's settings have ads enabled.
 */
#include "content/ads/AdsBootstrap.h"

#include "ads/AdsController.h"
#include "ads/RewardAdsController.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"

namespace km::content {

void AdsBootstrap() {
  World* world = World::Current();
  if (!world) return;
  if (!world->System<ads::AdService>().Settings().enabled) {
    Log("[AdHub] ads are switched off for this deployment");
    return;
  }
  // Each is checked separately, so one already present isn't doubled.
  if (!AdsController::instance()) world->CreateNode("AdsController")->Add<AdsController>();
  if (!RewardAdsController::instance()) world->CreateNode("RewardAdsController")->Add<RewardAdsController>();
}

}  // namespace km::content
