#pragma once
// Where things live on disk: the player's data directory and the packaged assets.
#include <filesystem>

namespace km::Paths {
// The player's data: --data-dir, else $XDG_DATA_HOME/kotamoto, else ~/.local/share/kotamoto; on a
// phone the app's private storage that SDL names.
std::filesystem::path DataDir();
void SetDataDir(const std::filesystem::path& dir);
// Packaged assets: $KOTAMOTO_ASSETS, else the build's copy, else the source tree's; on a phone
// empty (names are paths inside the package: see Resources.h).
std::filesystem::path AssetDir();
void SetAssetDir(const std::filesystem::path& dir);
// Says that files in the data directory were written. A disk keeps them by itself; in a browser
// the data directory lives in memory and this copies it to the page's store soon after.
void DataWritten();
}  // namespace km::Paths
