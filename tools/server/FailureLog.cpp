/*
 * Counts reported failures under one lock, decides there whether a line is due, and writes it
 * after the lock is released, so a slow log does not hold up other reporters.
 */
#include "tools/server/FailureLog.h"

#include "platform/core/Log.h"

void FailureLog::Report(const std::string& what) {
  std::string line;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++total_;
    Clock::time_point now = Clock::now();
    if (logged_ && now - lastLine_ < interval_) {
      ++unlogged_;
      return;
    }
    line = unlogged_ > 0 ? km::Str(what, " (and ", unlogged_, " more failures since the last line)") : what;
    unlogged_ = 0;
    logged_ = true;
    lastLine_ = now;
  }
  km::LogWarning("[server] " + line);
}

int64_t FailureLog::Total() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}
