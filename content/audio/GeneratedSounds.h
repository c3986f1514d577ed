#pragma once
// The game's sounds, made in code: the engine recordings of the three exhaust templates, the
// plain engine and skid loops of the bike prefabs, road noise and the music track
// "Redline_Pursuit". Each is registered by name with the clip library and made on first use.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioClip.h"

namespace km::content {

inline const char* const kMusicTrack = "Redline_Pursuit";
// The version of the recipes below: raise it whenever one of them sounds different, so that
// copies in players' sound caches are made again.
inline constexpr uint32_t kSoundRecipeVersion = 1;

// Registers every generated sound by name (once per process; later calls do nothing).
void RegisterSounds();
// A generated (or packaged) sound by name, registering the generators first when needed.
std::shared_ptr<AudioClip> GameSound(const std::string& name);

// How an engine sounds, for the recording generator.
struct EngineVoice {
  std::string name;
  int cylinders = 2;                 // firings per two crank turns
  float firingOffsets[4] = {0, 0.375f, 0, 0};  // within the two-turn cycle, 0..1
  float resonanceHz = 420;           // exhaust pipe ring
  float resonanceDecay = 0.010f;     // seconds
  float thumpHz = 90;                // body of each firing
  float roughness = 0.15f;           // firing-to-firing amplitude spread, 0..1
  float hiss = 0.08f;                // exhaust noise, 0..1
  float brightness = 0.55f;          // 0 dull .. 1 bright
  unsigned seed = 1;
};
// One looped recording: whole engine cycles at (about) `rpm`, on the throttle or coasting, or
// bouncing on the limiter (ignition cut about 12 times a second). The clip's exact engine speed
// is returned through `recordedRpm`.
std::shared_ptr<AudioClip> MakeEngineRecording(const EngineVoice& voice, float rpm, bool underLoad, bool limiter,
                                               float* recordedRpm = nullptr);
// The engine speed a recording asked for at `rpm` really has (its cycle is whole samples).
float RecordedRpm(float rpm);
std::shared_ptr<AudioClip> MakeSkidLoop();
std::shared_ptr<AudioClip> MakeRoadNoise();
std::shared_ptr<AudioClip> MakeMusicTrack();

}  // namespace km::content
