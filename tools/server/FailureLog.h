#pragma once
// Failures written to the server's log at a bounded rate: the first of a burst at once, then
// at most one line per interval saying how many more there were. A database that goes away
// under heavy load gives a few lines a minute, not one per request.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class FailureLog {
 public:
  explicit FailureLog(double intervalSeconds = 10) : interval_(intervalSeconds) {}
  // Any thread.
  void Report(const std::string& what);
  // Failures reported since the start (operators' figures).
  int64_t Total() const;

 private:
  using Clock = std::chrono::steady_clock;
  mutable std::mutex mutex_;
  std::chrono::duration<double> interval_;
  Clock::time_point lastLine_{};
  bool logged_ = false;
  int64_t unlogged_ = 0;
  int64_t total_ = 0;
};
