#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "tools/server/RouteGroups.h"

namespace {

constexpr const char* kSecretHeader = "X-Device-Secret";
constexpr const char* kJsonTarget = R"(/.*\.json)";

// "Authorization: Bearer TOKEN" carries the operator's credential (the protocol's auth
// parameter does too).
std::string BearerToken(const httplib::Request& req) {
  std::string value = req.get_header_value("Authorization");
  const std::string scheme = "Bearer ";
  return value.rfind(scheme, 0) == 0 ? value.substr(scheme.size()) : std::string();
}

void Reply(httplib::Response& res, ServerContext& context, const km::online::DbOutcome& outcome) {
  if (outcome.status != 200) {
    if (!outcome.internal.empty()) context.failures.Report(outcome.internal);
    SendError(res, outcome.status, outcome.error);
    return;
  }
  res.status = 200;
  res.set_content(outcome.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

}  // namespace

void SendError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

void RegisterDatabaseRoutes(httplib::Server& server, ServerContext& context) {
  // The raw target is used, not the decoded path: decoding first would turn %2F into a slash
  // and let one key reach into another's path.
  server.Get(kJsonTarget, [&context](const httplib::Request& req, httplib::Response& res) {
    km::online::Requester who{req.get_header_value(kSecretHeader), BearerToken(req)};
    Reply(res, context, context.db.HandleGet(req.target, who));
  });
  server.Patch(kJsonTarget, [&context](const httplib::Request& req, httplib::Response& res) {
    Reply(res, context, context.db.HandlePatch(req.target, req.body, req.get_header_value(kSecretHeader)));
  });
}
