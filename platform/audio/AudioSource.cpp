/*
 * Starts and stops playback as the source is enabled and disabled, and takes in the position the
 * mixer reports.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioMixer.h"
#include "platform/core/World.h"

namespace km {

void AudioSource::OnStart() {
  if (playOnStart) Play();
}

void AudioSource::OnEnable() {
  GetWorld().System<AudioMixer>().Add(this);
  if (HasStarted() && playOnStart) Play();
}

void AudioSource::OnDisable() {
  if (auto* mixer = GetWorld().FindSystem<AudioMixer>()) mixer->Remove(this);
  Stop();
}

void AudioSource::ReportPlayback(uint32_t serial, double position, bool ended) {
  // Play, Stop and SetPlaybackPosition bump serial_, so a report from before such a call no longer
  // matches; Pause leaves the serial alone, and playing_ catches that case.
  if (serial != serial_ || !playing_) return;
  position_ = position;
  if (ended && !loop) playing_ = false;
}

}  // namespace km
