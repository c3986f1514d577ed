// Track files as the game reads them: any text is either a track within the bounds or nothing.
#include <string>

#include "content/tracks/TrackData.h"
#include "platform/core/Log.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::SetLogEcho(false);
  auto track = km::content::ParseTrack(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
  if (track && (track->waypoints.size() < 3 || track->PathLength() > km::content::kMaxPathLength)) __builtin_trap();
  return 0;
}
