#pragma once
// For tests of things that used to hang (a pipe where a file should be): if the guarded scope has
// not ended within its time, the test process ends with a message, so a regression fails the
// suite instead of stopping it. The time is a ceiling far above the normal run, never a measure.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace km::test {

class HangGuard {
 public:
  HangGuard(double seconds, std::string what) : what_(std::move(what)) {
    watcher_ = std::thread([this, seconds] {
      std::unique_lock lock(mutex_);
      if (!ended_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "HANG: %s did not end within %.0f s\n", what_.c_str(), seconds);
        std::fflush(stderr);
        std::_Exit(124);
      }
    });
  }
  ~HangGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    watcher_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace km::test
