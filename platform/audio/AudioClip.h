#pragma once
// Sound clips: decoded from a packaged file or made by a generator, shared by name.
//
// Find(name) looks, in order, for a clip already made under the name, a generator registered
// for it (run once, the result kept), and a packaged file "<name>.ogg" / "<name>.wav" (also
// under "sounds/"). A missing or damaged sound gives nullptr with a log line, never a crash.
#include <any>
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
  float Length() const { return samples.empty() ? 0.0f : float(samples.size()) / (sampleRate * channels); }
  size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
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

// Decoders of whole files in memory; nullptr (with a log line naming `name`) when the bytes are
// not a sound we can read.
std::shared_ptr<AudioClip> DecodeWav(const std::vector<unsigned char>& bytes, const std::string& name);
std::shared_ptr<AudioClip> DecodeOgg(const std::vector<unsigned char>& bytes, const std::string& name);
// 16-bit PCM WAV bytes of a clip (tools and tests write sounds with it).
std::vector<unsigned char> EncodeWav(const AudioClip& clip);
}  // namespace AudioClips

}  // namespace km
