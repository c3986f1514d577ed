/*
 * Builds the ad settings for a run by layering sources over the struct's defaults: first the
 * headless flag for autoClose, then the deployment file, then environment variables. Both sources
 * are reduced to key and text pairs and go through the same Apply, so one set of checks covers
 * them. A later source overwrites an earlier one, while a rejected number or yes/no value leaves
 * whatever the layer before it had set.
 */
#include "platform/ads/AdSettings.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"
#include "platform/online/Deployment.h"

namespace km::ads {
namespace {

std::optional<bool> ParseBool(const std::string& s) {
  if (s == "1" || s == "true" || s == "on" || s == "yes") return true;
  if (s == "0" || s == "false" || s == "off" || s == "no") return false;
  return std::nullopt;
}

std::optional<float> ParseFloat(const std::string& s) {
  try {
    // stof stops at the first character it cannot use, so "5s" gives 5 with used at 1 of 2 and is
    // refused. Empty text and overflow throw and end up as nullopt too.
    size_t used = 0;
    float v = std::stof(s, &used);
    if (used == s.size()) return v;
  } catch (...) {
  }
  return std::nullopt;
}

void SetBool(bool& field, const std::string& name, const std::string& text) {
  if (auto v = ParseBool(text)) field = *v;
  else LogWarning(Str("[AdHub] setting ", name, " is not a yes/no value; kept ", field ? "on" : "off"));
}

void SetFloat(float& field, const std::string& name, const std::string& text, float lo, float hi) {
  auto v = ParseFloat(text);
  // Both bounds are allowed values. NaN fails both comparisons, so it is refused like a number out
  // of range.
  if (v && *v >= lo && *v <= hi) field = *v;
  else LogWarning(Str("[AdHub] setting ", name, " must be a number from ", lo, " to ", hi, "; kept ", field));
}

// Empty text is accepted on purpose of the rule below, so a later source can clear a server that
// an earlier one set.
void SetServer(std::string& field, const std::string& text) {
  if (text.empty() || text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) field = text;
  else LogWarning("[AdHub] setting server must start with http:// or https://; house ads are used");
  while (!field.empty() && field.back() == '/') field.pop_back();
}

// Applies one named value, whatever its source.
void Apply(AdSettings& s, const std::string& key, const std::string& text) {
  // A key that matches no branch is skipped without a log line.
  if (key == "enabled") SetBool(s.enabled, key, text);
  else if (key == "server") SetServer(s.server, text);
  else if (key == "fillRate") SetFloat(s.fillRate, key, text, 0, 1);
  else if (key == "latency") SetFloat(s.latency, key, text, 0, 60);
  else if (key == "timeout") SetFloat(s.timeout, key, text, 0.1f, 120);
  else if (key == "closeAfter") SetFloat(s.closeAfter, key, text, 0, 30);
  else if (key == "rewardSeconds") SetFloat(s.rewardSeconds, key, text, 0.5f, 120);
  else if (key == "autoClose") SetBool(s.autoClose, key, text);
}

// Lists, objects and null become text such as "<array>", which none of the setters accepts, so
// they end in the usual warning.
std::string AsText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) return v.dump();
  return "<" + std::string(v.type_name()) + ">";
}

void ReadFile(AdSettings& s) {
  std::string path = online::DeploymentFilePath();
  std::string why;
  auto text = RegularFile::Read(path, why);
  if (!why.empty()) LogWarning(Str("[AdHub] ", path, " is not read (", why, "); its ad settings are not used"));
  if (!text) return;
  // With exceptions turned off, a syntax error comes back as a discarded value.
  nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    LogWarning(Str("[AdHub] ", path, " is not a JSON object; its ad settings are ignored"));
    return;
  }
  auto ads = root.find("ads");
  if (ads == root.end()) return;
  if (!ads->is_object()) {
    LogWarning("[AdHub] \"ads\" in the deployment file is not an object; ignored");
    return;
  }
  for (auto it = ads->begin(); it != ads->end(); ++it) Apply(s, it.key(), AsText(it.value()));
}

void ReadEnvironment(AdSettings& s) {
  const std::pair<const char*, const char*> vars[] = {
      {"KOTAMOTO_ADS", "enabled"},           {"KOTAMOTO_ADS_SERVER", "server"},
      {"KOTAMOTO_ADS_FILL", "fillRate"},     {"KOTAMOTO_ADS_LATENCY", "latency"},
      {"KOTAMOTO_ADS_TIMEOUT", "timeout"},   {"KOTAMOTO_ADS_CLOSE_AFTER", "closeAfter"},
      {"KOTAMOTO_ADS_REWARD_SECONDS", "rewardSeconds"}, {"KOTAMOTO_ADS_AUTOCLOSE", "autoClose"},
  };
  // An unset variable is skipped, but one set to an empty string is still applied.
  for (auto [var, key] : vars)
    if (const char* v = std::getenv(var)) Apply(s, key, v);
}

}  // namespace

AdSettings AdSettings::FromDeployment() {
  AdSettings s;
  // Set before the two reads, so that either of them can override it.
  s.autoClose = App::Current().headless;
  ReadFile(s);
  ReadEnvironment(s);
  return s;
}

}  // namespace km::ads
