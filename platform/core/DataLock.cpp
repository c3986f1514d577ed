#include "platform/core/DataLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"

namespace km::DataLock {
namespace {
// Folders this process holds. A second flock from the same process on a new descriptor would
// conflict with its own first one, so a held folder is not locked again.
std::set<std::filesystem::path>& HeldFolders() {
  static std::set<std::filesystem::path> held;
  return held;
}

std::filesystem::path Canonical(const std::filesystem::path& dir) {
  std::error_code ec;
  auto path = std::filesystem::weakly_canonical(dir, ec);
  return ec ? dir : path;
}

std::string HolderOf(int fd) {
  char text[32] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
  return pid > 0 ? Str("process ", pid) : std::string("another process");
}

// A crash between writing a temporary file and renaming it leaves the temporary behind; only
// the folder's holder may take them away, as nobody else can be writing them.
void RemoveLeftovers(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("prefs.json.tmp", 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
}
}  // namespace

Outcome Acquire(const std::filesystem::path& dir, std::string& why) {
  why.clear();
  const std::filesystem::path folder = Canonical(dir);
  if (HeldFolders().count(folder)) return Outcome::Held;
  const std::filesystem::path file = folder / "kotamoto.lock";
  if (std::string kind = RegularFile::KindOf(file); !kind.empty()) {
    why = Str(file.string(), " is ", kind, ", not a lock file");
    return Outcome::Unavailable;
  }
  // Kept open, never closed: closing it would let go of the lock.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    why = Str("cannot open ", file.string(), ": ", std::strerror(errno));
    return Outcome::Unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) why = Str(HolderOf(fd), " is already using the data folder ", folder.string());
    else why = Str("cannot lock ", file.string(), ": ", std::strerror(error));
    ::close(fd);
    return error == EWOULDBLOCK ? Outcome::Busy : Outcome::Unavailable;
  }
  // Who holds it, for the message the next one gives.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
    LogWarning(Str("cannot note this process in ", file.string(), "; the lock holds all the same"));
  HeldFolders().insert(folder);
  RemoveLeftovers(folder);
  return Outcome::Held;
}

}  // namespace km::DataLock
