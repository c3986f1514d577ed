#pragma once
// The ads endpoint of the game server: serves house-ad creatives to the game's ad network and
// counts their impressions.
//
//   GET  /ads/v1/creative?format=interstitial|rewarded[&device=ID]
//        200 one creative (the next of that format in turn), as the game reads it:
//            {"id", "title", "cta", "image": base64 PNG, "accent"?: [r, g, b]}
//        204 no creative of that format (the game's "no fill"); 400 unknown format or bad id
//   POST /ads/v1/impression  {"id": creative id, "format": ..., "device"?: ID}
//        204 counted; 400 malformed, unknown creative, or a body over 4 KB
//   GET  /ads/v1/stats       {"impressions": {"<id>": count, ...}, "requests": n, "requestsWithDevice": n}
//
// Impressions are kept in SQLite (a file, or in memory for ":memory:"). Device identifiers are
// stored only as the game sent them; with its privacy switch on the game sends none.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ads/AdTypes.h"

namespace httplib {
class Server;
}
struct sqlite3;

namespace km::adsroutes {

class AdCatalogue {
 public:
  // `database`: the SQLite file impressions are counted in (":memory:" keeps them in memory).
  explicit AdCatalogue(const std::string& database = ":memory:");
  ~AdCatalogue();
  AdCatalogue(const AdCatalogue&) = delete;
  AdCatalogue& operator=(const AdCatalogue&) = delete;

  // Adds a creative made in code (its picture is encoded as PNG). False when it fails the checks.
  bool Add(ads::AdFormat format, const ads::AdCreative& creative);
  // Reads <dir>/interstitial/*.json and <dir>/rewarded/*.json, each one creative as served.
  // A file that fails the checks is logged and left out. Returns how many were added.
  int LoadFolder(const std::filesystem::path& dir);
  // Writes every creative in the layout LoadFolder reads.
  bool SaveFolder(const std::filesystem::path& dir) const;
  size_t Count(ads::AdFormat format) const;

  int Impressions(const std::string& id) const;
  int ImpressionsWithDevice() const;  ///< impressions that named the device they were shown on
  int Requests() const { return requests_; }
  int RequestsWithDevice() const { return requestsWithDevice_; }

  // Registers the routes above on `server`; the catalogue must outlive it.
  void AddRoutes(httplib::Server& server);

  // One request to the endpoint, for any HTTP server: the method, the path, the query
  // parameters (decoded; nullopt when absent) and the body. nullopt when the path is not ours.
  struct Reply {
    int status = 200;
    std::string body;  // JSON; empty for 204
  };
  using Param = std::function<std::optional<std::string>(const std::string& name)>;
  std::optional<Reply> Handle(const std::string& method, const std::string& path, const Param& param,
                              const std::string& body);

 private:
  struct Entry {
    std::string id;
    std::string json;  // the reply body, checked once when added
  };
  bool AddChecked(ads::AdFormat format, const std::string& json);
  bool Count(const std::string& id, const std::string& format, const std::string& device);
  bool Knows(const std::string& id) const;

  mutable std::mutex mutex_;  // the server answers on several threads
  std::vector<Entry> entries_[2];
  size_t next_[2] = {0, 0};
  int requests_ = 0, requestsWithDevice_ = 0;
  sqlite3* db_ = nullptr;
};

// The registration call for the game server: one line where its routes are set up.
void AddAdsRoutes(httplib::Server& server, AdCatalogue& catalogue);

}  // namespace km::adsroutes
