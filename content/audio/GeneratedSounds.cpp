#include "content/audio/GeneratedSounds.h"

#include "content/audio/EngineTemplates.h"

namespace km::content {

void RegisterSounds() {
  // Registering again only hands the same recipes over again (a made sound is kept by its name),
  // so there is no once-only flag that could go stale while the registry is put back by a harness.
  if (AudioClips::HasGenerator(kMusicTrack)) return;
  // The music and the engine loops are most of start-up's work: they are made (or read from the
  // sound cache) on the sound worker while the game starts, and play once they are ready.
  AudioClips::RegisterBackgroundGenerator(kMusicTrack, &MakeMusicTrack, {44100, 2, true}, kSoundRecipeVersion);
  // The bike prefabs' own loops: the plain engine (whose pitch follows the speed) and the skid.
  AudioClips::RegisterBackgroundGenerator(
      "Sounds/EngineSound", [] { return MakeEngineRecording(EngineTemplateVoice(1), 4000, true, false); },
      {44100, 1}, kSoundRecipeVersion);
  // The skid and the road noise too: a race's loading does not wait for them either.
  AudioClips::RegisterBackgroundGenerator("Sounds/SkidSound", &MakeSkidLoop, {44100, 1}, kSoundRecipeVersion);
  AudioClips::RegisterBackgroundGenerator("Sounds/RoadNoise", &MakeRoadNoise, {44100, 1}, kSoundRecipeVersion);
  RegisterEngineRecordings();
}

std::shared_ptr<AudioClip> GameSound(const std::string& name) {
  RegisterSounds();
  return AudioClips::Find(name);
}

}  // namespace km::content
