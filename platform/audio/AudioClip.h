#pragma once
// Sound clips: decoded from a packaged file or made by a generator, shared by name.
//
// Find(name) looks, in order, for a clip already made under the name, a generator registered
// for it (run once, the result kept), and a packaged file "<name>.ogg" / "<name>.wav" (also
// under "sounds/"). A missing or damaged sound gives nullptr with a log line, never a crash.
//
// Generators registered as made in the background do not hold up their first Find: it returns
// at once a clip of the registered shape with no samples yet (sources play it as silence), and
// the sound worker reads it from the data directory's sound cache or makes it (and stores it
// there). The finished samples are moved into that same clip on the main thread, by Update (the
// mixer calls it every frame), so the audio thread never sees a clip change under it.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace km {

// Once a source plays a clip the audio thread reads its samples: treat them as fixed from then
// on (make a new clip rather than editing one in use).
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 1;
  std::vector<float> samples;  // interleaved, -1..1
  // Long clips (the music) are held as 16-bit samples at half the memory: then `samples` is empty
  // and this holds them, interleaved the same way.
  std::vector<int16_t> pcm16;
  size_t SampleCount() const { return samples.empty() ? pcm16.size() : samples.size(); }
  float Sample(size_t i) const { return samples.empty() ? pcm16[i] * (1.0f / 32768.0f) : samples[i]; }
  float Length() const { return SampleCount() == 0 ? 0.0f : float(SampleCount()) / (sampleRate * channels); }
  size_t Frames() const { return channels > 0 ? SampleCount() / static_cast<size_t>(channels) : 0; }
  // Moves the float samples into `pcm16` (rounded, clamped to -1..1) and frees them.
  void KeepAs16Bit();
};

namespace AudioClips {
using Generator = std::function<std::shared_ptr<AudioClip>()>;

std::shared_ptr<AudioClip> Find(const std::string& name);
// The generator runs on the first Find of the name; a later registration replaces it, an
// empty one removes it.
void RegisterGenerator(const std::string& name, Generator generator);
bool HasGenerator(const std::string& name);
std::vector<std::string> GeneratorNames();
// Every registered generator, to be put back as it was (as Scenes::Save).
std::any SaveGenerators();
void RestoreGenerators(const std::any& saved);

// What a background clip will be: known before its samples are.
struct ClipShape {
  int sampleRate = 44100;
  int channels = 1;
  bool as16Bit = false;  // held as 16-bit samples once made (long clips)
};
// `version` names the recipe: change it when the generator's sound changes, so that cached
// copies made by the old recipe are made again.
void RegisterBackgroundGenerator(const std::string& name, Generator generator, ClipShape shape, uint32_t version);
// Main thread: fills in the clips the worker has finished, and logs what it met on the way.
void Update();
// True while a background clip is still being made.
bool IsPending(const std::shared_ptr<AudioClip>& clip);
// Find, then wait for the samples (tools and tests that need them at once).
std::shared_ptr<AudioClip> FindNow(const std::string& name);
// Waits until every background clip asked for so far is filled in.
void WaitForPending();
// Stops the sound worker's work before the data directory goes away (the end of a run, a test's
// clean-up): the clip being made is finished and stored, the others are forgotten, so they are
// made again if asked for later.
void CancelBackgroundWork();

// Decoders of whole files in memory; nullptr (with a log line naming `name`) when the bytes are
// not a sound we can read.
std::shared_ptr<AudioClip> DecodeWav(const std::vector<unsigned char>& bytes, const std::string& name);
std::shared_ptr<AudioClip> DecodeOgg(const std::vector<unsigned char>& bytes, const std::string& name);
// 16-bit PCM WAV bytes of a clip (tools and tests write sounds with it).
std::vector<unsigned char> EncodeWav(const AudioClip& clip);
}  // namespace AudioClips

}  // namespace km
