// The preference file as found on disk: whatever it holds, the store loads what it can, saves a
// file it can read back, and never loses the values it accepted.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    // In memory where the machine offers it: every input is saved with an fsync.
    std::error_code ec;
    const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path();
    auto d = base / ("kotamoto-fuzz-prefs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  km::SetLogEcho(false);
  for (auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
  std::ofstream(dir / "prefs.json", std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  km::Paths::SetDataDir(dir);
  km::Prefs::Reload();
  const auto keys = km::Prefs::Keys();
  if (!km::Prefs::Flush()) __builtin_trap();
  km::Prefs::Reload();
  if (km::Prefs::Keys() != keys) __builtin_trap();  // what was accepted survives a save
  return 0;
}
