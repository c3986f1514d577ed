/*
 * Collects report values in one JSON object, where deferred ones are computed when Data is called
 * and the latest Set or SetLater for a key wins.
 */
#include "platform/core/Report.h"

#include <map>

namespace km::Report {
namespace {
nlohmann::json& Store() {
  static nlohmann::json data = nlohmann::json::object();
  return data;
}
std::map<std::string, std::function<nlohmann::json()>>& Pending() {
  static std::map<std::string, std::function<nlohmann::json()>> pending;
  return pending;
}
}  // namespace

nlohmann::json& Data() {
  nlohmann::json& data = Store();
  auto& pending = Pending();
  if (!pending.empty()) {
    // Moved out before the functions run, so one that calls SetLater cannot change the map being
    // walked; its entry waits for the next Data.
    auto due = std::move(pending);
    pending.clear();
    for (auto& [key, make] : due) data[key] = make();
  }
  return data;
}
void Set(const std::string& key, nlohmann::json value) {
  Pending().erase(key);
  Store()[key] = std::move(value);
}
void SetLater(const std::string& key, std::function<nlohmann::json()> make) { Pending()[key] = std::move(make); }
void Clear() {
  Pending().clear();
  Store() = nlohmann::json::object();
}
}  // namespace km::Report
