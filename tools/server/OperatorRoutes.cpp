// The operators' view: how many players, who raced where, and how busy the server is.
//
//   GET /ops/v1/stats   (the operator's credential as a bearer token or the auth parameter)
//   {"players": n, "records": {"<node>": n, ...}, "ridersPerTrack": {"<track>": n, ...},
//    "racesUploaded": {"<track>": n, ...}, "requestsPerSecond": r, "requests": n,
//    "refused": n, "deadlineCuts": n, "failures": n, "connections": n}
//
// ridersPerTrack counts the players on each leaderboard; racesUploaded the times this server
// has stored since it started. kotamoto-server --stats URL prints the same for a person.
#include <chrono>
#include <nlohmann/json.hpp>

#include "tools/server/RouteGroups.h"

int64_t RequestRate::Second() {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

void RequestRate::Count() {
  int64_t now = Second();
  size_t slot = static_cast<size_t>(now) % counts_.size();
  // The first request of a new second clears what the slot held from 32 seconds ago.
  int64_t seen = seconds_[slot].load(std::memory_order_relaxed);
  if (seen != now && seconds_[slot].compare_exchange_strong(seen, now)) counts_[slot].store(0);
  counts_[slot].fetch_add(1, std::memory_order_relaxed);
}

double RequestRate::PerSecond(int seconds) const {
  int64_t now = Second();
  int64_t total = 0;
  for (int64_t s = now - seconds; s < now; ++s) {
    size_t slot = static_cast<size_t>(s) % counts_.size();
    if (seconds_[slot].load() == s) total += counts_[slot].load();
  }
  return static_cast<double>(total) / seconds;
}

void RegisterOperatorRoutes(HttpServer& server, ServerContext& context) {
  server.Route(
      "GET", [](const std::string& path) { return path == "/ops/v1/stats"; },
      [&context](const HttpRequest& req, HttpResponse& res) {
        if (!context.db.IsOperator(OperatorTokenOf(req))) return SendError(res, 401, "the operator's credential is needed");
        nlohmann::json records = nlohmann::json::object(), riders = nlohmann::json::object(),
                       uploaded = nlohmann::json::object();
        try {
          for (auto& [node, count] : context.store.CountByNode()) {
            records[node] = count;
            if (int track = km::online::LeaderboardTrack(node); track > 0) riders[std::to_string(track)] = count;
          }
        } catch (const km::online::StoreError& e) {
          context.failures.Report(std::string("stats: ") + e.what());
          return SendError(res, 503, "the database is unavailable; try again later");
        }
        for (int track = 1; track <= km::online::kLeaderboardTracks; ++track)
          if (int64_t n = context.racesUploaded[track].load(); n > 0) uploaded[std::to_string(track)] = n;
        HttpServer::Figures http = context.http.Counts();
        res.body = nlohmann::json{{"players", records.value("users", 0)},
                                  {"records", records},
                                  {"ridersPerTrack", riders},
                                  {"racesUploaded", uploaded},
                                  {"requestsPerSecond", context.rate.PerSecond()},
                                  {"requests", http.requests},
                                  {"refused", context.limits.Refused()},
                                  {"deadlineCuts", http.deadlineCuts},
                                  {"failures", context.failures.Total()},
                                  {"connections", http.open}}
                       .dump();
      });
}
