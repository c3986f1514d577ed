#include "platform/core/Paths.h"

#include <cstdlib>
#include <system_error>

#include "platform/core/Log.h"

namespace km::Paths {
namespace {
std::filesystem::path g_dataDir;
std::filesystem::path g_assetDir;

std::filesystem::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "kotamoto";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "kotamoto";
  return std::filesystem::temp_directory_path() / "kotamoto";
}
}  // namespace

std::filesystem::path DataDir() {
  if (g_dataDir.empty()) g_dataDir = DefaultDataDir();
  std::error_code ec;
  std::filesystem::create_directories(g_dataDir, ec);
  if (ec) LogWarning(Str("cannot create the data directory ", g_dataDir.string(), ": ", ec.message()));
  return g_dataDir;
}

void SetDataDir(const std::filesystem::path& dir) { g_dataDir = dir; }

std::filesystem::path AssetDir() {
  if (!g_assetDir.empty()) return g_assetDir;
  if (const char* env = std::getenv("KOTAMOTO_ASSETS"); env && *env) return g_assetDir = env;
#ifdef KM_BUILD_ASSETS
  if (std::filesystem::exists(KM_BUILD_ASSETS)) return g_assetDir = KM_BUILD_ASSETS;
#endif
#ifdef KM_SOURCE_ASSETS
  return g_assetDir = KM_SOURCE_ASSETS;
#else
  return g_assetDir = "assets";
#endif
}

void SetAssetDir(const std::filesystem::path& dir) { g_assetDir = dir; }

}  // namespace km::Paths
