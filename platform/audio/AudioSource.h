#pragma once
// A sound source on a node: clip, loop, volume, pitch, mute, 2D or 3D. The state is complete
// here; the mixer that turns playing sources into samples reads it.
#include <memory>
#include <vector>
#include <string>

#include "platform/core/Behaviour.h"

namespace km {

struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 1;
  std::vector<float> samples;  // interleaved, -1..1
  float Length() const { return samples.empty() ? 0.0f : float(samples.size()) / (sampleRate * channels); }
};

class AudioSource : public Behaviour {
 public:
  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool playOnStart = false;
  bool mute = false;
  bool ignorePause = false;   // keeps playing while the game is paused
  float volume = 1.0f;        // 0..1
  float pitch = 1.0f;         // playback speed factor
  float spatialBlend = 0.0f;  // 0: 2D, 1: fully 3D

  void Play() { playing_ = clip != nullptr; position_ = 0; }
  void Stop() { playing_ = false; position_ = 0; }
  void Pause() { playing_ = false; }
  bool IsPlaying() const { return playing_; }
  double PlaybackPosition() const { return position_; }
  void SetPlaybackPosition(double samples) { position_ = samples; }
  void OnStart() override {
    if (playOnStart) Play();
  }

 private:
  bool playing_ = false;
  double position_ = 0;  // in sample frames
};

}  // namespace km
