#include "platform/online/AnalyticsLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Paths.h"

namespace km::Analytics {
namespace {

bool g_enabled = false;
uint64_t g_sequence = 0;

// Names each event once, for good: an upload that is sent again after a crash writes the same
// child again instead of counting the event twice.
std::string NextEventId() {
  static const std::string run = [] {
    std::random_device device;
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", device(), device());
    return std::string(text);
  }();
  return run + "-" + std::to_string(++g_sequence);
}

double NowUnix() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

void Append(const nlohmann::json& record) {
  if (!g_enabled) throw std::runtime_error("analytics collection is off");
  std::error_code ec;
  std::filesystem::create_directories(Paths::DataDir(), ec);
  std::string line = record.dump() + "\n";
  // Without blocking: a pipe or a device in the log's place must not hang the game.
  int fd = ::open(FilePath().c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + FilePath());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error(FilePath() + " is not a regular file");
  }
  // A line cut short earlier (a crash, a full disk) is closed first, so this event starts a line
  // of its own instead of being glued to the broken one.
  char last = '\n';
  if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
  // One write of a whole line with O_APPEND keeps lines whole even if two processes log at once.
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ok = ::fsync(fd) == 0 && ok;
  // A write the disk could only take part of is taken back, so no half line stays behind.
  if (!ok && ::ftruncate(fd, st.st_size) == 0) ::fsync(fd);
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + FilePath());
}

}  // namespace

std::string FilePath() { return (Paths::DataDir() / "analytics.jsonl").string(); }

std::optional<std::string> Unavailable() {
  std::error_code ec;
  std::filesystem::create_directories(Paths::DataDir(), ec);
  if (ec) return "data directory cannot be created: " + ec.message();
  if (::access(Paths::DataDir().c_str(), W_OK) != 0) return "data directory is not writable";
  return std::nullopt;
}

void SetCollectionEnabled(bool enabled) { g_enabled = enabled; }
bool CollectionEnabled() { return g_enabled; }

void LogEvent(const std::string& name) {
  Append({{"event", name}, {"t", NowUnix()}, {"id", NextEventId()}});
  Log(Str("[Analytics] ", name));
}

void LogEvent(const std::string& name, const std::string& parameter, int64_t value) {
  Append({{"event", name}, {"t", NowUnix()}, {"id", NextEventId()}, {"params", {{parameter, value}}}});
  Log(Str("[Analytics] ", name, " ", parameter, "=", value));
}

std::vector<Event> ReadEvents() {
  std::vector<Event> events;
  std::string why;
  auto text = RegularFile::Read(FilePath(), why);
  if (!why.empty()) LogWarning(Str("[Analytics] ", FilePath(), " is not read: ", why));
  std::istringstream in(text ? *text : std::string());
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty()) continue;
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object() || !record.contains("event") ||
        !record["event"].is_string()) {
      LogWarning(Str("[Analytics] ", FilePath(), " line ", lineNo, " is damaged; skipped"));
      continue;
    }
    Event e;
    e.name = record["event"].get<std::string>();
    if (record.contains("t") && record["t"].is_number()) e.unixSeconds = record["t"].get<double>();
    if (record.contains("id") && record["id"].is_string()) e.id = record["id"].get<std::string>();
    if (record.contains("params") && record["params"].is_object() && !record["params"].empty()) {
      auto it = record["params"].begin();
      e.parameter = it.key();
      if (it.value().is_number_integer()) e.value = it.value().get<int64_t>();
    }
    events.push_back(std::move(e));
  }
  return events;
}

void ResetForTests() { g_enabled = false; }

}  // namespace km::Analytics
