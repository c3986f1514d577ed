// WAV bytes from a damaged or hostile file: a clip with whole frames in -1..1, or nothing.
#include <cmath>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Log.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::SetLogEcho(false);
  auto clip = km::AudioClips::DecodeWav(std::vector<unsigned char>(data, data + size), "fuzz");
  if (clip)
    for (float s : clip->samples)
      if (!(std::fabs(s) <= 1.0f)) __builtin_trap();
  return 0;
}
