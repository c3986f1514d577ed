#pragma once
// Where things live on disk: the player's data directory and the packaged assets.
#include <filesystem>

namespace km::Paths {
// The player's data: --data-dir, else $XDG_DATA_HOME/kotamoto, else ~/.local/share/kotamoto.
std::filesystem::path DataDir();
void SetDataDir(const std::filesystem::path& dir);
// Packaged assets: $KOTAMOTO_ASSETS, else the build's copy, else the source tree's.
std::filesystem::path AssetDir();
void SetAssetDir(const std::filesystem::path& dir);
}  // namespace km::Paths
