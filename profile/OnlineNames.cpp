#include "profile/OnlineNames.h"

#include <cstdlib>
#include <exception>

#include "platform/core/Log.h"
#include "platform/online/AnalyticsLog.h"

namespace {

struct State {
  bool ready = false;
  std::vector<std::string> pool;
  bool initStarted = false;
  bool initDone = false;
  bool initOk = false;
  std::vector<std::function<void()>> pending;
};

State& S() {
  static State state;
  return state;
}

constexpr const char* kAvailable = "Available";

}  // namespace

std::string OnlineNames::DB_URL() {
  const char* url = std::getenv("KOTAMOTO_DB_URL");
  return url ? url : "";
}

bool OnlineNames::Ready() { return S().ready; }
std::vector<std::string>& OnlineNames::Pool() { return S().pool; }

void OnlineNames::EnsureInit(std::function<void()> callback) {
  State& s = S();
  if (s.initDone) {
    if (callback) callback();
    return;
  }
  if (callback) s.pending.push_back(std::move(callback));
  if (s.initStarted) return;
  s.initStarted = true;
  // The dependency check is local (can events be stored on this device?), so its answer is
  // known at once; it still goes through the same completion as a remote check would.
  auto reason = km::Analytics::Unavailable();
  FinishInit(reason ? *reason : kAvailable);
}

void OnlineNames::FinishInit(const std::string& dependencyStatus) {
  State& s = S();
  s.initDone = true;
  if (dependencyStatus != kAvailable) {
    km::LogWarning("[OnlineNames] Dependensi layanan online tidak tersedia: " + dependencyStatus);
  } else {
    s.initOk = true;
    if (DB_URL().empty())
      km::Log("[OnlineNames] no online database configured; the profile stays on this device");
    else
      // The address may carry credentials, so it is never written to the log.
      km::Log("[OnlineNames] no online database client in this build; the configured database is not contacted");
    try {
      km::Analytics::SetCollectionEnabled(true);
      km::Analytics::LogEvent("app_open");
    } catch (const std::exception& e) {
      km::LogWarning(std::string("[Analytics] init: ") + e.what());
    }
  }
  std::vector<std::function<void()>> callbacks;
  callbacks.swap(s.pending);
  for (auto& callback : callbacks) {
    try {
      callback();
    } catch (...) {
      // One failing request must not keep the later ones from running.
    }
  }
}

void OnlineNames::SyncAndFetch() {
  // Without an open database there is nothing to upload or fetch: the empty pool is final.
  EnsureInit([] { S().ready = true; });
}

void OnlineNames::PushProfile() {
  // An upload needs an open database, which this build never has: the request only makes sure
  // the service is initialised (so analytics work from here on) and uploads nothing.
  EnsureInit(nullptr);
}

void OnlineNames::FetchTopPlayers(int limit, std::function<void(std::vector<PlayerRank>)> callback) {
  (void)limit;  // only a database query would be limited
  EnsureInit([callback = std::move(callback)] {
    if (callback) callback({});
  });
}

void OnlineNames::LogEvent(const std::string& name) {
  if (!S().initOk) return;
  try {
    km::Analytics::LogEvent(name);
  } catch (...) {
  }
}

void OnlineNames::LogEvent(const std::string& name, const std::string& parameter, int64_t value) {
  if (!S().initOk) return;
  try {
    km::Analytics::LogEvent(name, parameter, value);
  } catch (...) {
  }
}

void OnlineNames::ResetForTests() {
  S() = State{};
  km::Analytics::ResetForTests();
}
