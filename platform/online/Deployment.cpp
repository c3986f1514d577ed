/*
 * Builds the database settings in layers: the struct's defaults, then the valid fields of the JSON
 * file, then the environment variables. A missing, unreadable or damaged file only drops its own
 * layer, so the environment is consulted either way.
 */
#include "platform/online/Deployment.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"

namespace km::online {
namespace {

using json = nlohmann::json;

// Clamps while the value is still a double, because converting an out-of-range double to T is
// undefined; 50 for connectTimeoutMs becomes 100. T is deduced from out, lo and hi alike, so their
// types must match.
template <class T>
void ReadNumber(const json& section, const char* name, T& out, T lo, T hi) {
  auto it = section.find(name);
  if (it == section.end()) return;
  if (!it->is_number()) {
    LogWarning(Str("[OnlineNames] deployment setting \"", name, "\" is not a number; the default is used"));
    return;
  }
  double v = it->get<double>();
  out = static_cast<T>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

std::string DeploymentFilePath() { return (Paths::DataDir() / "deployment.json").string(); }

DatabaseSettings LoadDatabaseSettings() {
  DatabaseSettings s;
  std::string why;
  auto text = RegularFile::Read(DeploymentFilePath(), why);
  if (!why.empty()) LogWarning("[OnlineNames] " + DeploymentFilePath() + " is not read (" + why + "); the defaults are used");
  if (text) {
    // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
    json file = json::parse(*text, nullptr, false);
    if (file.is_discarded() || !file.is_object()) {
      LogWarning("[OnlineNames] " + DeploymentFilePath() + " is damaged; it is ignored");
    } else if (auto db = file.find("database"); db != file.end() && db->is_object()) {
      if (auto url = db->find("url"); url != db->end() && url->is_string()) s.url = url->get<std::string>();
      if (auto auth = db->find("auth"); auth != db->end() && auth->is_string()) s.authToken = auth->get<std::string>();
      ReadNumber(*db, "connectTimeoutMs", s.connectTimeoutMs, 100, 60000);
      ReadNumber(*db, "timeoutMs", s.totalTimeoutMs, 500, 120000);
      ReadNumber(*db, "maxResponseBytes", s.maxResponseBytes, size_t{1024}, size_t{256} << 20);
    }
  }
  // A variable set to empty text still replaces the file's value: an empty url selects the
  // embedded database.
  if (const char* url = std::getenv("KOTAMOTO_DB_URL")) s.url = url;
  if (const char* auth = std::getenv("KOTAMOTO_DB_AUTH")) s.authToken = auth;
  return s;
}

}  // namespace km::online
