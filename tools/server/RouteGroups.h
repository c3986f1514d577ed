#pragma once
// The server's routes come in groups, each registered by one function in its own file. To add
// a group: write Register<Name>Routes in <Name>Routes.cpp, declare it here and call it in
// RegisterAllRoutes (main.cpp). A group's paths must not overlap another's: the database owns
// every path ending in ".json", the ads /ads/, the operators' view /ops/, the browsers' rules
// every OPTIONS request.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/online/DbService.h"
#include "platform/online/Leaderboard.h"
#include "platform/online/RecordStore.h"
#include "tools/server/FailureLog.h"
#include "tools/server/HttpServer.h"
#include "tools/server/RequestLimits.h"

// Requests per second over the last few seconds, counted without a lock.
class RequestRate {
 public:
  void Count();
  double PerSecond(int seconds = 10) const;

 private:
  static int64_t Second();
  std::array<std::atomic<int64_t>, 32> counts_{};
  std::array<std::atomic<int64_t>, 32> seconds_{};
};

struct ServerContext {
  ServerContext(km::online::RecordStore& store, km::online::DbService& db, FailureLog& failures,
                RequestLimits& limits, HttpServer& http)
      : store(store), db(db), failures(failures), limits(limits), http(http) {}
  km::online::RecordStore& store;
  km::online::DbService& db;
  FailureLog& failures;
  RequestLimits& limits;
  HttpServer& http;
  RequestRate rate;
  // Leaderboard times stored since the start, per track (index 1..kLeaderboardTracks).
  std::array<std::atomic<int64_t>, km::online::kLeaderboardTracks + 1> racesUploaded{};
};

// GET and PATCH of /node/key….json: the real-time JSON database protocol.
void RegisterDatabaseRoutes(HttpServer& server, ServerContext& context);

// /ads/v1/...: house-ad creatives for the game's ad network and their impressions.
void RegisterAdsRoutes(HttpServer& server, ServerContext& context);

// /ops/v1/stats: the operators' figures, for the operator's credential only.
void RegisterOperatorRoutes(HttpServer& server, ServerContext& context);

// Browsers' cross-origin rules: the preflight answer and the header every reply carries.
void RegisterCorsRoutes(HttpServer& server, ServerContext& context);

// Every group, in the order their paths are tried.
void RegisterAllRoutes(HttpServer& server, ServerContext& context);

// The reply every route gives for a bad request: {"error": message} with the status.
void SendError(HttpResponse& res, int status, const std::string& message);

// The operator's credential a request carries: "Authorization: Bearer TOKEN" or the protocol's
// auth parameter.
std::string OperatorTokenOf(const HttpRequest& req);
