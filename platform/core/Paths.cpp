#include "platform/core/Paths.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/core/Log.h"

namespace km::Paths {
namespace {
std::filesystem::path g_dataDir;
bool g_sharedFallback = false;  // the data directory is our folder in the shared temporary folder
std::filesystem::path g_assetDir;

std::filesystem::path HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // Without HOME the account's own entry still names the home folder.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

std::filesystem::path DefaultDataDir() {
#if defined(__ANDROID__)
  // A phone gives each app its own private storage; SDL knows where it is.
  if (char* pref = SDL_GetPrefPath("", "kotamoto")) {
    std::filesystem::path dir = pref;
    SDL_free(pref);
    return dir;
  }
  LogWarning(Str("no per-app storage from the system (", SDL_GetError(), "); the data lives in the temporary folder"));
#endif
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "kotamoto";
  if (auto home = HomeDir(); !home.empty()) return home / ".local" / "share" / "kotamoto";
  // The last resort is in the shared temporary folder: one folder per user, so one player's
  // progress is never read or replaced by another account.
  g_sharedFallback = true;
  auto dir = std::filesystem::temp_directory_path() / ("kotamoto-" + std::to_string(::getuid()));
  LogWarning(Str("no home folder (HOME is unset and the account names none) and no XDG_DATA_HOME: the player's data ",
                 "lives in ", dir.string(), ", a temporary folder the system may empty; give --data-dir to keep it"));
  return dir;
}

// Creates the missing folders of `dir` readable by the owner only (the player's data is theirs).
void CreateOwnerOnly(const std::filesystem::path& dir, std::error_code& ec) {
  std::filesystem::path built;
  for (const auto& part : dir) {
    built /= part;
    if (std::filesystem::exists(built, ec)) continue;
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
      ec = std::error_code(errno, std::generic_category());
      return;
    }
  }
}

bool OwnedByUs(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}
}  // namespace

std::filesystem::path DataDir() {
  if (g_dataDir.empty()) g_dataDir = DefaultDataDir();
  std::error_code ec;
  CreateOwnerOnly(g_dataDir, ec);
  if (ec) LogWarning(Str("cannot create the data directory ", g_dataDir.string(), ": ", ec.message()));
  else if (g_sharedFallback && !OwnedByUs(g_dataDir)) {
    // Someone else made our folder in the shared place: use a fresh private one for this run.
    std::string pattern = (std::filesystem::temp_directory_path() / (g_dataDir.filename().string() + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) {
      LogWarning(Str("the data directory ", g_dataDir.string(), " belongs to another user; this run keeps its data in ",
                     pattern));
      g_dataDir = pattern;
      g_sharedFallback = false;
    }
  }
  return g_dataDir;
}

void SetDataDir(const std::filesystem::path& dir) {
  g_dataDir = dir;
  g_sharedFallback = false;
}

std::filesystem::path AssetDir() {
  if (!g_assetDir.empty()) return g_assetDir;
#if defined(__ANDROID__)
  // Inside the package: names are paths from its asset root, read through SDL's file layer.
  return g_assetDir;
#endif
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

void DataWritten() {
#ifdef __EMSCRIPTEN__
  MAIN_THREAD_ASYNC_EM_ASM({ if (Module.kmSaveData) Module.kmSaveData(); });
#endif
}

}  // namespace km::Paths
