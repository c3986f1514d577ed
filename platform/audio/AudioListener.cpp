/*
 * Enters the listener in its world's AudioMixer when enabled and takes it out again when disabled.
 */
#include "platform/audio/AudioListener.h"

#include "platform/audio/AudioMixer.h"
#include "platform/core/World.h"

namespace km {

void AudioListener::OnEnable() { GetWorld().System<AudioMixer>().Add(this); }

void AudioListener::OnDisable() {
  if (auto* mixer = GetWorld().FindSystem<AudioMixer>()) mixer->Remove(this);
}

}  // namespace km
