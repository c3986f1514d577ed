#pragma once
// Generated sounds kept on disk, so a second start does not make them again. One file per clip
// under <data dir>/sound-cache, named after the clip:
//
//   "KMSC"  u32 file format  u32 recipe version  u32 sample rate  u32 channels
//   u64 sample count  u64 checksum of the samples (FNV-1a over their bytes)
//   u32 length of the clip's name  the name's bytes  the samples…
//
// The samples are f32 (format kFormat), or s16 (kFormat16) for a clip the game holds as 16-bit:
// it is read back as it is held, without converting its millions of samples again each start.
//
// The file names the clip it holds, so one copied over another's name is found out. A file that
// is short, of another format, recipe version or clip, or whose samples do not match their
// checksum, reads as missing with the reason in `problem`; so does one that is not a regular
// file (a pipe in its place is never opened for good). The caller logs it, makes the sound again
// and stores it over the bad file. Files are written whole to a temporary name, then renamed.
// Nothing here logs or touches shared state: the sound worker calls it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/AudioClip.h"

namespace km::SoundCache {

inline constexpr uint32_t kFormat = 2;
inline constexpr uint32_t kFormat16 = 3;

// The file that holds `name` under `dir` ("/" and other unsafe characters become "_").
std::filesystem::path FileFor(const std::filesystem::path& dir, const std::string& name);
// The clip stored for `name` at `version`, or nullptr: missing (problem stays empty) or not
// usable (problem says why).
std::shared_ptr<AudioClip> Load(const std::filesystem::path& dir, const std::string& name, uint32_t version,
                                std::string& problem);
// Stores the clip, as 16-bit when that is how it is held; false (problem says why) when the
// folder or file cannot be written.
bool Store(const std::filesystem::path& dir, const std::string& name, uint32_t version, const AudioClip& clip,
           std::string& problem);
uint64_t Checksum(const float* samples, size_t count);

}  // namespace km::SoundCache
