// The ads endpoint (/ads/v1/...): house-ad creatives for the game's ad network, and their
// impressions counted. What it serves is a folder of creatives (KOTAMOTO_ADS_DIR; the game's
// own posters are written by kotamoto-houseads); without one every request gets "no fill".
// Impressions go to a SQLite file of their own (KOTAMOTO_ADS_DB, default kotamoto-ads.db).
#include <cstdlib>
#include <memory>

#include "platform/core/Log.h"
#include "tools/adsroutes/AdsRoutes.h"
#include "tools/server/RouteGroups.h"

void RegisterAdsRoutes(HttpServer& server, ServerContext&) {
  const char* db = std::getenv("KOTAMOTO_ADS_DB");
  static auto catalogue = std::make_unique<km::adsroutes::AdCatalogue>(db && *db ? db : "kotamoto-ads.db");
  if (const char* dir = std::getenv("KOTAMOTO_ADS_DIR"); dir && *dir) {
    int added = catalogue->LoadFolder(dir);
    km::Log(km::Str("[server] ads: ", added, " creatives from ", dir));
  } else {
    km::Log("[server] ads: no creatives folder (KOTAMOTO_ADS_DIR); ad requests get no fill");
  }
  auto serve = [](const HttpRequest& req, HttpResponse& res) {
    auto param = [&req](const std::string& name) -> std::optional<std::string> {
      if (!req.HasParam(name)) return std::nullopt;
      return req.Param(name);
    };
    auto reply = catalogue->Handle(req.method, req.path, param, req.body);
    if (!reply) return SendError(res, 404, "no such endpoint");
    res.status = reply->status;
    res.body = reply->body;
  };
  auto ours = [](const std::string& path) { return path.rfind("/ads/", 0) == 0; };
  server.Route("GET", ours, serve);
  server.Route("POST", ours, serve);
}
