#pragma once
// Files the game keeps of work that is slow to do again (the navigation tiles, the road colliders'
// trees): a header, fields in order, and last a checksum of every byte before it. A kept file is
// only a shortcut, so a damaged one is read as "build it anew", never trusted.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace km::KeptFiles {

// The checksum of kept files, also their keys' hash (64-bit FNV-1a).
constexpr uint64_t kHashStart = 1469598103934665603ull;
uint64_t Hash(uint64_t h, const void* data, size_t n);

// Reads a kept file's fields in order, summing what it reads.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  // False, reading nothing, when fewer than `n` bytes are left.
  bool Read(void* to, size_t n);
  size_t Left() const { return bytes_.size() - at_; }
  // Reads the stored checksum: true when it matches everything read before it.
  bool ReadsItsSum();

 private:
  const std::string& bytes_;
  size_t at_ = 0;
  uint64_t sum_ = kHashStart;
};

using Put = std::function<void(const void* from, size_t n)>;

// Writes `file` whole under a temporary name and renames it, so that a reader never sees half a
// file; `fill` puts the fields, the checksum goes last. False with `why` when it could not.
bool Write(const std::filesystem::path& file, const std::function<void(const Put&)>& fill, std::string& why);

}  // namespace km::KeptFiles
