/*
 * Holds the run's report as one process-wide JSON object; Set replaces a section already under
 * that key.
 */
#include "platform/core/Report.h"

namespace km::Report {
nlohmann::json& Data() {
  static nlohmann::json data = nlohmann::json::object();
  return data;
}
void Set(const std::string& key, nlohmann::json value) { Data()[key] = std::move(value); }
void Clear() { Data() = nlohmann::json::object(); }
}  // namespace km::Report
