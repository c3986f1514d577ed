/*
 * Sends each log line first to the living LogCapture objects and then, if echo is on, to the
 * console. Captures add themselves to a shared list when constructed and leave it when destroyed,
 * which is why they cannot be copied: a copy would not be on the list.
 */
#include "platform/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace km {
namespace {
std::vector<LogCapture*>& Captures() {
  // Built on first use, so logging works even from another file's static initialisers.
  static std::vector<LogCapture*> captures;
  return captures;
}
bool g_echo = true;
}  // namespace

void SetLogEcho(bool echo) { g_echo = echo; }

void LogAt(LogLevel level, const std::string& text) {
  for (LogCapture* capture : Captures()) capture->lines_.push_back({level, text});
  if (!g_echo) return;
  switch (level) {
    // Flushed at once because stdout may be buffered, and lines would otherwise appear late beside
    // those on stderr.
    case LogLevel::Info: std::fprintf(stdout, "%s\n", text.c_str()); std::fflush(stdout); break;
    case LogLevel::Warning: std::fprintf(stderr, "warning: %s\n", text.c_str()); break;
    case LogLevel::Error: std::fprintf(stderr, "error: %s\n", text.c_str()); break;
  }
}

void Log(const std::string& text) { LogAt(LogLevel::Info, text); }
void LogWarning(const std::string& text) { LogAt(LogLevel::Warning, text); }
void LogError(const std::string& text) { LogAt(LogLevel::Error, text); }

LogCapture::LogCapture() { Captures().push_back(this); }
LogCapture::~LogCapture() {
  auto& captures = Captures();
  captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
}

bool LogCapture::Contains(const std::string& fragment) const { return Count(fragment) > 0; }

bool LogCapture::ContainsWarning(const std::string& fragment) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    return line.level != LogLevel::Info && line.text.find(fragment) != std::string::npos;
  });
}

// Counts matching lines, not occurrences: a line holding the fragment twice adds 1.
int LogCapture::Count(const std::string& fragment) const {
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& line) {
    return line.text.find(fragment) != std::string::npos;
  }));
}

}  // namespace km
