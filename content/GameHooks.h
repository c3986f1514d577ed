#pragma once
// Where a lower game folder calls up into a higher one (a watched advert buying a garage motor,
// the pause opening the settings, a race leaving through the loading scene), the lower one
// declares a hook and this connects it: content/ is the one place that knows both ends.
namespace km::content {

// Connects every such hook. RegisterGame calls it; a test that builds a scene without the whole
// game calls it itself. Safe to call more than once.
void ConnectGameHooks();

}  // namespace km::content
