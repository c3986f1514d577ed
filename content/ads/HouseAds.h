#pragma once
// The house ads packaged with the game, shown when no game server serves creatives: posters for
// the game's own tracks (painted from each packaged track: its sky and its route) and for the
// motors in the garage. Each picture is painted once, when an advert first picks it (on a worker
// from the load, so the card rarely waits), never all of them at start-up: a run shows few.
#include <vector>

#include "platform/ads/AdTypes.h"

namespace km::content {

// Hands the house ads to the ads service. Safe to call more than once.
void RegisterHouseAds();
// The creatives of one format, their pictures left to be painted (the service keeps what it gets).
std::vector<ads::AdCreative> MakeHouseAds(ads::AdFormat format);

}  // namespace km::content
