#pragma once
// What a run did, written as JSON by --report: the host fills frames and timings; game code
// adds its own sections (race results, top speed...).
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace km::Report {
// The whole report, with every section given to SetLater built.
nlohmann::json& Data();
void Set(const std::string& key, nlohmann::json value);
// For a section that changes many times before anyone reads the report: `make` (which should
// hold its own copy of what it shows) runs once, when the report is next read, unless the
// section is set again before that.
void SetLater(const std::string& key, std::function<nlohmann::json()> make);
void Clear();
}  // namespace km::Report
