#pragma once
// What a run did, written as JSON by --report: the host fills frames and timings; game code
// adds its own sections (race results, top speed...).
#include <nlohmann/json.hpp>
#include <string>

namespace km::Report {
nlohmann::json& Data();
void Set(const std::string& key, nlohmann::json value);
void Clear();
}  // namespace km::Report
