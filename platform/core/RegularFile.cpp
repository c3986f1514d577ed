/*
 * Opens and reads regular files, names what else stands at a path, and finds free names for
 * copies. Read takes its descriptor from OpenForReading and closes it on every way out; whoever
 * calls OpenForReading directly must close it. Failures come back as a return value with the
 * reason in `why`, which is cleared first so that no earlier reason survives.
 */
#include "platform/core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace km::RegularFile {
namespace {
const char* KindName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "not a plain file";
}

std::string Refusal(mode_t mode) { return std::string("it is ") + KindName(mode) + ", not a regular file"; }
}  // namespace

int OpenForReading(const std::filesystem::path& path, std::string& why) {
  why.clear();
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer that never comes.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // ENOTDIR means a parent in the path is not a folder, so nothing can be there: like ENOENT it
    // leaves `why` empty, which Prefs takes as no store yet.
    if (errno != ENOENT && errno != ENOTDIR) why = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    why = Refusal(st.st_mode);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> Read(const std::filesystem::path& path, std::string& why, size_t maxBytes) {
  int fd = OpenForReading(path, why);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat st {};
  // The size only sets the reservation. The file may change while it is read, so the loop runs to
  // its end and counts the bytes it gets.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), maxBytes));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    // Tested before appending: with maxBytes 10, a file of 10 bytes passes and one of 11 fails.
    if (text.size() + static_cast<size_t>(n) > maxBytes) {
      why = "it is longer than " + std::to_string(maxBytes) + " bytes";
      ::close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

bool AbsentOrRegular(const std::filesystem::path& path, std::string& why) {
  why.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;  // missing (or unreachable: the opener says so)
  if (S_ISREG(st.st_mode)) return true;
  why = Refusal(st.st_mode);
  return false;
}

std::string KindOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return KindName(st.st_mode);
}

std::filesystem::path UnusedName(const std::filesystem::path& base) {
  std::filesystem::path name = base;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link also counts as taken. With base and
  // base-2 present, the result is base-3.
  for (int n = 2; std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::not_found; ++n) {
    name = base;
    name += "-" + std::to_string(n);
  }
  return name;
}

}  // namespace km::RegularFile
