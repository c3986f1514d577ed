/*
 * Serves GET and PATCH on paths ending in .json by passing the raw target, the device secret and,
 * for reads, the operator token to context.db, then turning its outcome into a reply. Failures
 * become a JSON error object through SendError, which other route groups use as well.
 */
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "tools/server/RouteGroups.h"

namespace {

constexpr const char* kSecretHeader = "X-Device-Secret";

bool IsDatabasePath(const std::string& path) {
  const std::string suffix = ".json";
  // The path must be longer than the suffix, so ".json" alone does not match but "/.json" does.
  return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void Reply(HttpResponse& res, ServerContext& context, const km::online::DbOutcome& outcome) {
  if (outcome.status != 200) {
    // The internal text goes to the failure log; the client is sent outcome.error instead.
    if (!outcome.internal.empty()) context.failures.Report(outcome.internal);
    SendError(res, outcome.status, outcome.error);
    return;
  }
  res.status = 200;
  // The replace handler swaps invalid UTF-8 for U+FFFD; by default dump would throw.
  res.body = outcome.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void SendError(HttpResponse& res, int status, const std::string& message) {
  res.status = status;
  res.body = nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  res.contentType = "application/json";
}

std::string OperatorTokenOf(const HttpRequest& req) {
  std::string value = req.Header("Authorization");
  const std::string scheme = "Bearer ";
  // Without a Bearer header the auth query parameter is used, which is empty when absent.
  return value.rfind(scheme, 0) == 0 ? value.substr(scheme.size()) : req.Param("auth");
}

void RegisterDatabaseRoutes(HttpServer& server, ServerContext& context) {
  // The raw target is used, not a decoded path: decoding first would turn %2F into a slash and
  // let one key reach into another's path.
  server.Route("GET", IsDatabasePath, [&context](const HttpRequest& req, HttpResponse& res) {
    km::online::Requester who{req.Header(kSecretHeader), OperatorTokenOf(req)};
    Reply(res, context, context.db.HandleGet(req.target, who));
  });
  server.Route("PATCH", IsDatabasePath, [&context](const HttpRequest& req, HttpResponse& res) {
    km::online::DbOutcome outcome = context.db.HandlePatch(req.target, req.body, req.Header(kSecretHeader));
    if (outcome.status == 200) {
      std::vector<std::string> path;
      km::online::DbQuery query;
      std::string error;
      // Only a successful write gets here, and the empty check protects path[0].
      if (km::online::DbService::ParseTarget(req.target, path, query, error) && !path.empty())
        if (int track = km::online::LeaderboardTrack(path[0]); track > 0) context.racesUploaded[track].fetch_add(1);
    }
    Reply(res, context, outcome);
  });
}
