#pragma once
// The mixer: turns the playing AudioSources of the world into sound on the SDL audio device.
//
// Once per frame, after every LateTick, it reads each live source (clip, loop, volume, pitch,
// mute, its 2D/3D blend and where it sits relative to the listener), hands the audio thread one
// description of every voice (MixCore) and takes back how far each voice has played. The audio
// thread resamples each clip by its pitch, glides gains across a buffer and sums into stereo.
//
// Without a device (no sound card, no driver) it logs that once per run and keeps the game
// going silently: voices still advance with the real frame time, so one-shot clips still end.
#include <cstdint>
#include <vector>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/MixCore.h"
#include "platform/core/Math.h"
#include "platform/core/World.h"

namespace km {

struct StereoGain {
  float left = 0, right = 0;
};

// Left and right gain of a source heard from a listener, before volume and mute: 2D sources
// play at 1 on both sides; 3D sources fall off as minDistance / distance (silent from
// maxDistance on, with a fade over its last fifth) and pan by their side of the listener with a
// constant-power law.
StereoGain SpatialGain(float spatialBlend, const vec3& sourcePosition, const vec3& listenerPosition,
                       const quat& listenerRotation, float minDistance, float maxDistance);

class AudioMixer : public WorldSystem {
 public:
  static constexpr int kPreferredRate = 44100;
  static constexpr int kBufferFrames = 512;  // about 12 ms: late enough to never starve

  explicit AudioMixer(World& world);
  ~AudioMixer() override;
  int Order() const override { return 1000; }
  void OnAfterLateTick(World& world) override;

  void Add(AudioSource* source);
  void Remove(AudioSource* source);
  void Add(AudioListener* listener);
  void Remove(AudioListener* listener);
  // The first live listener, or nullptr.
  AudioListener* ActiveListener() const;

  // The player's volume of a bus (0..1, for the whole run): every source on it is scaled by it.
  static void SetBusVolume(AudioBus bus, float volume);
  static float BusVolume(AudioBus bus);
  static void ResetBusVolumesForTests();
  // What the active listener hears of a source right now: position, volume, mute and its bus.
  StereoGain Heard(const AudioSource& source) const;

  // Pauses every source that does not ignore the pause (menus, ads over the game).
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }

  bool HasDevice() const { return device_ != 0; }
  // The device itself stops while the app is in the background (a phone would go on playing, or
  // be stopped by the system at a worse moment) and starts again when it is back in front: the
  // mixer hears that from the app's events.
  void SuspendDevice(bool suspended);
  bool DeviceSuspended() const { return suspended_; }
  bool DevicePlaying() const;
  int OutputRate() const { return outputRate_; }
  size_t SourceCount() const { return sources_.size(); }
  // Voices handed to the audio thread in the last frame.
  size_t VoicesSubmitted() const { return lastVoices_; }

 private:
  void OpenDevice();
  void ApplyReports();
  std::vector<audio::VoiceCommand> BuildVoices() const;

  std::vector<Ref<AudioSource>> sources_;
  std::vector<Ref<AudioListener>> listeners_;
  audio::MixCore core_;
  uint32_t device_ = 0;
  int outputRate_ = kPreferredRate;
  bool paused_ = false;
  bool sdlAudioUp_ = false;
  bool suspended_ = false;
  bool soundDiscarded_ = true;  // no device, or one that throws the sound away: nobody hears a gain
  int appEvents_ = 0;
  size_t lastVoices_ = 0;
};

}  // namespace km
