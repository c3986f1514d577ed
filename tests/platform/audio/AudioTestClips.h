#pragma once
// Small clips made on the spot for the audio tests.
#include <cmath>
#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/core/Math.h"

namespace km::test {

inline std::shared_ptr<AudioClip> Tone(float hz, float seconds, int rate = 44100, int channels = 1) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "tone";
  clip->sampleRate = rate;
  clip->channels = channels;
  int frames = static_cast<int>(std::lround(seconds * rate));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) clip->samples.push_back(0.5f * std::sin(2 * kPi * hz * i / rate));
  return clip;
}

// Sign changes of one channel of interleaved stereo frames.
inline int ZeroCrossings(const float* stereo, size_t frames, int channel) {
  int crossings = 0;
  for (size_t i = 1; i < frames; ++i) {
    float a = stereo[2 * (i - 1) + channel], b = stereo[2 * i + channel];
    if ((a < 0) != (b < 0)) ++crossings;
  }
  return crossings;
}

}  // namespace km::test
