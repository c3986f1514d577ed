#pragma once
// The house ads packaged with the game, shown when no game server serves creatives: posters for
// the game's own tracks (painted from each packaged track: its sky and its route) and for the
// motors in the garage. Pictures are painted once per run: on a worker from start-up when
// StartPaintingHouseAds was called, else when a format first needs them.
#include <vector>

#include "platform/ads/AdTypes.h"

namespace km::content {

// Hands the house ads to the ads service. Safe to call more than once.
void RegisterHouseAds();
// Starts painting both formats' pictures on a worker (once per run; the start-up hook calls it).
void StartPaintingHouseAds();
// The creatives of one format (painted on each call; the service keeps what it gets).
std::vector<ads::AdCreative> MakeHouseAds(ads::AdFormat format);

}  // namespace km::content
