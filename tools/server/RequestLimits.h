#pragma once
// Requests per second allowed per client address and per device, each a bucket that fills at
// `perSecond` up to `burst`; a request takes one token or is refused (429). Buckets that have
// filled up again are forgotten, so the table holds only the clients of the last few seconds.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class RequestLimits {
 public:
  struct Rate {
    double perSecond = 0;  ///< 0: no limit
    double burst = 0;
  };
  RequestLimits(Rate perAddress, Rate perDevice) : perAddress_(perAddress), perDevice_(perDevice) {}

  // Empty when the request may go on; otherwise why not. device may be empty.
  std::string Admit(const std::string& address, const std::string& device);
  int64_t Refused() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Bucket {
    double tokens = 0;
    Clock::time_point at;
  };
  bool Take(std::unordered_map<std::string, Bucket>& table, const std::string& key, const Rate& rate,
            Clock::time_point now);
  void Forget(Clock::time_point now);

  Rate perAddress_, perDevice_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> addresses_, devices_;
  Clock::time_point lastSweep_{};
  int64_t refused_ = 0;
};
