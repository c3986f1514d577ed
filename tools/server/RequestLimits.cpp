/*
 * Decides whether each request still has tokens, first for its address and then for its device.
 * Admit holds one mutex over both tables, the sweep time and the refusal count. Under that lock it
 * lets Forget drop idle buckets, then Take refill and charge the request's own, so neither helper
 * locks by itself.
 */
#include "tools/server/RequestLimits.h"

#include <algorithm>

#include "platform/core/Log.h"

bool RequestLimits::Take(std::unordered_map<std::string, Bucket>& table, const std::string& key, const Rate& rate,
                         Clock::time_point now) {
  if (rate.perSecond <= 0) return true;
  auto [it, added] = table.try_emplace(key, Bucket{rate.burst, now});
  Bucket& b = it->second;
  if (!added) {
    // No timer refills buckets; the time passed does. At 10 a second, 4 tokens become 9 after 0.5
    // s.
    b.tokens = std::min(rate.burst, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate.perSecond);
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void RequestLimits::Forget(Clock::time_point now) {
  if (now - lastSweep_ < std::chrono::seconds(5)) return;
  lastSweep_ = now;
  auto sweep = [&](std::unordered_map<std::string, Bucket>& table, const Rate& rate) {
    if (rate.perSecond <= 0) return;
    double refill = rate.burst / rate.perSecond;  // seconds for an empty bucket to fill
    // At 10 a second and burst 30, a bucket idle over 3 s would be full, exactly as Take creates
    // it anew.
    for (auto it = table.begin(); it != table.end();)
      it = std::chrono::duration<double>(now - it->second.at).count() > refill ? table.erase(it) : std::next(it);
  };
  sweep(addresses_, perAddress_);
  sweep(devices_, perDevice_);
}

std::string RequestLimits::Admit(const std::string& address, const std::string& device) {
  Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  Forget(now);
  if (!Take(addresses_, address, perAddress_, now)) {
    ++refused_;
    return km::Str("too many requests from this address: at most ", perAddress_.perSecond, " a second");
  }
  // A request refused here has already spent its address token.
  if (!device.empty() && !Take(devices_, device, perDevice_, now)) {
    ++refused_;
    return km::Str("too many requests from this device: at most ", perDevice_.perSecond, " a second");
  }
  return "";
}

int64_t RequestLimits::Refused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}
