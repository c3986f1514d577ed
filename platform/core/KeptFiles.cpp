/*
 * Writes and reads files that end in a checksum of their own bytes. Write sends each piece the
 * caller's `fill` puts through both the stream and Hash, appends the sum and renames the finished
 * temporary into place. Reader walks a byte string in the same order and sums as it goes, so
 * ReadsItsSum has to come right after the last field.
 */
#include "platform/core/KeptFiles.h"

#include <unistd.h>

#include <cstring>
#include <fstream>

namespace km::KeptFiles {

uint64_t Hash(uint64_t h, const void* data, size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

bool Reader::Read(void* to, size_t n) {
  if (Left() < n) return false;
  std::memcpy(to, bytes_.data() + at_, n);
  sum_ = Hash(sum_, bytes_.data() + at_, n);
  at_ += n;
  return true;
}

bool Reader::ReadsItsSum() {
  // Copied first, because Read adds the stored eight bytes to sum_ as well.
  const uint64_t expected = sum_;
  uint64_t stored = 0;
  return Read(&stored, 8) && stored == expected;
}

bool Write(const std::filesystem::path& file, const std::function<void(const Put&)>& fill, std::string& why) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path tmp = file;
  // The process id keeps two processes that write the same file from sharing one temporary.
  tmp += ".tmp" + std::to_string(::getpid());
  {
    // Whatever stands at the temporary name (a crash's leftover, a pipe) goes first: a plain open
    // would write into it, or wait on it for good.
    std::filesystem::remove(tmp, ec);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    uint64_t sum = kHashStart;
    fill([&](const void* from, size_t n) {
      out.write(static_cast<const char*>(from), static_cast<std::streamsize>(n));
      sum = Hash(sum, from, n);
    });
    out.write(reinterpret_cast<const char*>(&sum), 8);
    if (!out.flush()) {
      why = "it could not be written";
      out.close();
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    why = ec.message();
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace km::KeptFiles
