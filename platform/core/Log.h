#pragma once
// Logging: plain lines, warnings and errors. Tests capture what was written with LogCapture.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace km {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

void Log(const std::string& text);
void LogWarning(const std::string& text);
void LogError(const std::string& text);
void LogAt(LogLevel level, const std::string& text);

// Glue any streamable values into one string: Str("lap ", 3, " of ", 5).
template <class... Args>
std::string Str(const Args&... args) {
  std::ostringstream out;
  (out << ... << args);
  return out.str();
}

// Silences console output (tests, benchmarks) while keeping captures working.
void SetLogEcho(bool echo);

// Collects every line logged while it lives. Captures nest; each sees all lines.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  bool Contains(const std::string& fragment) const;
  bool ContainsWarning(const std::string& fragment) const;
  int Count(const std::string& fragment) const;
  void Clear() { lines_.clear(); }

 private:
  friend void LogAt(LogLevel, const std::string&);
  std::vector<LogLine> lines_;
};

}  // namespace km
