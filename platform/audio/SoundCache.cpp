/*
 * Turns an audio clip into one checked file on disk and back. Store writes a header, the clip's
 * name and its raw samples to a temporary file, then renames it into place. Load reads the file
 * into memory and tests header, name, length and checksum in turn; the first failed test gives the
 * reason and no clip. Both find the file through FileFor and hash with ChecksumOfBytes, so the two
 * sides must change together.
 */
#include "platform/audio/SoundCache.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "platform/core/RegularFile.h"

namespace km::SoundCache {

namespace {
constexpr char kMagic[4] = {'K', 'M', 'S', 'C'};

// At four bytes a float this allows 2^28 × 4 bytes, or 1 GiB of samples, so Load's product of
// count and sample size cannot overflow.
constexpr uint64_t kMaxSamples = uint64_t(1) << 28;
constexpr uint32_t kMaxNameBytes = 4096;

// Copied to and from the file as raw memory: field order, padding and the machine's byte order are
// all part of the format.
struct Header {
  char magic[4];
  uint32_t format, version, sampleRate, channels;
  uint64_t count, checksum;
};
constexpr size_t kMaxFileBytes = sizeof(Header) + 4 + kMaxNameBytes + kMaxSamples * sizeof(float);

// Whole eight-byte words go in first, then the remaining bytes singly: 20 bytes make two word
// rounds and four byte rounds. Another grouping gives other values, and files already stored would
// fail their check.
uint64_t ChecksumOfBytes(const void* data, size_t n) {
  uint64_t h = 1469598103934665603ull;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Eight bytes a round keeps the check cheap next to reading the file.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    h = (h ^ word) * 1099511628211ull;
  }
  for (; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

// Float samples win when both arrays are filled; an empty clip counts as float.
bool Held16Bit(const AudioClip& clip) { return clip.samples.empty() && !clip.pcm16.empty(); }
}  // namespace

// Different names can share a file: "a/b" and "a_b" both give "a_b.kmsnd". Load tells them apart
// by the name stored inside.
std::filesystem::path FileFor(const std::filesystem::path& dir, const std::string& name) {
  std::string file;
  for (char c : name) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    file += safe ? c : '_';
  }
  return dir / (file + ".kmsnd");
}

uint64_t Checksum(const float* samples, size_t count) { return ChecksumOfBytes(samples, count * sizeof(float)); }

std::shared_ptr<AudioClip> Load(const std::filesystem::path& dir, const std::string& name, uint32_t version,
                                std::string& problem) {
  problem.clear();
  auto bytes = RegularFile::Read(FileFor(dir, name), problem, kMaxFileBytes);
  if (!bytes) return nullptr;  // missing: no problem; refused or unreadable: problem says why
  auto bad = [&](const char* why) -> std::shared_ptr<AudioClip> {
    problem = std::string(why);
    return nullptr;
  };
  size_t at = 0;
  // Never moves `at` past the end, so size minus `at` cannot wrap below zero here or in the length
  // tests further down.
  auto take = [&](void* to, size_t n) {
    if (bytes->size() - at < n) return false;
    std::memcpy(to, bytes->data() + at, n);
    at += n;
    return true;
  };
  Header h{};
  if (!take(&h, sizeof h)) return bad("it is shorter than its header");
  if (std::memcmp(h.magic, kMagic, 4) != 0 || (h.format != kFormat && h.format != kFormat16))
    return bad("it is not a sound cache file of this game");
  if (h.version != version) return bad("it was made by another version of the sound's recipe");
  // Must come before the count sizes a buffer. A stereo file with count 7 is refused, as its last
  // frame would be incomplete.
  if (h.channels < 1 || h.channels > 8 || h.sampleRate < 1000 || h.sampleRate > 192000 || h.count == 0 ||
      h.count % h.channels != 0 || h.count > kMaxSamples)
    return bad("its header does not describe a sound");
  uint32_t nameLength = 0;
  if (!take(&nameLength, 4) || nameLength > kMaxNameBytes || bytes->size() - at < nameLength)
    return bad("it is shorter than its clip's name");
  if (bytes->compare(at, nameLength, name) != 0 || nameLength != name.size()) return bad("it holds another clip");
  at += nameLength;
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sampleRate = static_cast<int>(h.sampleRate);
  clip->channels = static_cast<int>(h.channels);
  const bool as16 = h.format == kFormat16;
  const size_t sampleBytes = h.count * (as16 ? sizeof(int16_t) : sizeof(float));
  // Only an exact length passes these two tests, so the last take cannot fail.
  if (bytes->size() - at < sampleBytes) return bad("it is shorter than its samples");
  if (bytes->size() - at > sampleBytes) return bad("it has bytes after its samples");
  void* samples = nullptr;
  if (as16) {
    clip->pcm16.resize(h.count);
    samples = clip->pcm16.data();
  } else {
    clip->samples.resize(h.count);
    samples = clip->samples.data();
  }
  take(samples, sampleBytes);
  if (ChecksumOfBytes(samples, sampleBytes) != h.checksum) return bad("its samples fail their checksum");
  return clip;
}

bool Store(const std::filesystem::path& dir, const std::string& name, uint32_t version, const AudioClip& clip,
           std::string& problem) {
  problem.clear();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path file = FileFor(dir, name);
  std::filesystem::path tmp = file;
  // The process id keeps two processes off one temporary file.
  tmp += ".tmp" + std::to_string(::getpid());
  Header h{};
  std::memcpy(h.magic, kMagic, 4);
  const bool as16 = Held16Bit(clip);
  const void* samples = as16 ? static_cast<const void*>(clip.pcm16.data()) : static_cast<const void*>(clip.samples.data());
  const size_t sampleBytes = as16 ? clip.pcm16.size() * sizeof(int16_t) : clip.samples.size() * sizeof(float);
  h.format = as16 ? kFormat16 : kFormat;
  h.version = version;
  h.sampleRate = static_cast<uint32_t>(clip.sampleRate);
  h.channels = static_cast<uint32_t>(clip.channels);
  h.count = as16 ? clip.pcm16.size() : clip.samples.size();
  h.checksum = ChecksumOfBytes(samples, sampleBytes);
  {
    // Whatever stands at the temporary name (a crash's leftover, a pipe) goes first: a plain open
    // would write into it, or wait on it for good.
    std::filesystem::remove(tmp, ec);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    const uint32_t nameLength = static_cast<uint32_t>(name.size());
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(reinterpret_cast<const char*>(&nameLength), 4);
    out.write(name.data(), static_cast<std::streamsize>(name.size()));
    out.write(static_cast<const char*>(samples), static_cast<std::streamsize>(sampleBytes));
    // Flushing first brings out a late write error, such as a full disk. A failed open is caught
    // here too, and with it a folder that could not be created.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      problem = "cannot write " + tmp.string();
      return false;
    }
  }
  // The stream closed with its block. The rename swaps the file in one step, so a reader meets the
  // old sound or the new one, not a partial file.
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    problem = "cannot replace " + file.string();
    return false;
  }
  return true;
}

}  // namespace km::SoundCache
