// Pages of other origins (the browser build of the game, served from wherever it is hosted) may
// read and write the database: a browser asks first (a preflight OPTIONS request) and then lets
// the page see a reply only when it says so. No cookies or logins travel with these requests (a
// write carries its device's secret in its own header), so any origin is allowed.
#include "tools/server/RouteGroups.h"

namespace {
constexpr const char* kAllowedMethods = "GET, PATCH, POST, OPTIONS";
constexpr const char* kAllowedHeaders = "Accept, Content-Type, X-Device-Secret";
}  // namespace

void RegisterCorsRoutes(HttpServer& server, ServerContext&) {
  server.Route(
      "OPTIONS", [](const std::string&) { return true; },
      [](const HttpRequest&, HttpResponse& res) {
        res.status = 204;
        res.headers.emplace_back("Access-Control-Allow-Methods", kAllowedMethods);
        res.headers.emplace_back("Access-Control-Allow-Headers", kAllowedHeaders);
        res.headers.emplace_back("Access-Control-Max-Age", "600");  // one preflight per path for ten minutes
      });
  // Every reply, errors included: a page must be able to read why a write was refused.
  server.finish = [](const HttpRequest&, HttpResponse& res) {
    res.headers.emplace_back("Access-Control-Allow-Origin", "*");
  };
}
