#pragma once
// A sound source on a node: clip, loop, volume, pitch, mute, 2D or 3D. The main thread owns
// this state; the mixer (AudioMixer) reads it once per frame after every LateTick and reports
// the playback position back, so IsPlaying turns false when a one-shot clip has run out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Behaviour.h"

namespace km {

// The two volume controls a player has: music, and every other sound (engines, effects).
enum class AudioBus { Music, Effects };

class AudioSource : public Behaviour {
 public:
  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool playOnStart = false;   // also replays each time the source is switched back on
  bool mute = false;          // keeps playing, silently
  bool ignorePause = false;   // keeps playing while the game's sound is paused
  float volume = 1.0f;        // 0..1
  float pitch = 1.0f;         // playback speed factor, >= 0
  float spatialBlend = 0.0f;  // 0: 2D, 1: fully 3D
  float minDistance = 2.0f;   ///< 3D: full volume up to this distance from the listener (units)
  float maxDistance = 250.0f; ///< 3D: silent from this distance on (units)
  AudioBus bus = AudioBus::Effects;  // whose volume control scales it

  void Play() { playing_ = clip != nullptr; position_ = 0; ++serial_; }
  void Stop() { playing_ = false; position_ = 0; ++serial_; }
  void Pause() { playing_ = false; }
  bool IsPlaying() const { return playing_; }
  double PlaybackPosition() const { return position_; }
  void SetPlaybackPosition(double samples) { position_ = samples; ++serial_; }

  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;

  // For the mixer: the playback serial changes whenever the position is set from here, and
  // reports from before the change are ignored.
  uint32_t PlaybackSerial() const { return serial_; }
  void ReportPlayback(uint32_t serial, double position, bool ended);

 private:
  bool playing_ = false;
  double position_ = 0;  // in sample frames
  uint32_t serial_ = 0;
};

}  // namespace km
