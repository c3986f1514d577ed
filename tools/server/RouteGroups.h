#pragma once
// The server's routes come in groups, each registered by one function in its own file. To add
// a group: write Register<Name>Routes in <Name>Routes.cpp, declare it here and call it in
// RegisterAllRoutes (main.cpp). A group's patterns must not overlap another's: the database
// owns every target ending in ".json".
#include <httplib.h>

#include "platform/online/DbService.h"
#include "platform/online/RecordStore.h"

struct ServerContext {
  km::online::RecordStore& store;
  km::online::DbService& db;
};

// GET and PATCH of /node/key….json: the real-time JSON database protocol.
void RegisterDatabaseRoutes(httplib::Server& server, ServerContext& context);

// /ads/v1/...: house-ad creatives for the game's ad network and their impressions.
void RegisterAdsRoutes(httplib::Server& server, ServerContext& context);

// Browsers' cross-origin rules: the preflight answer and the header every reply carries.
void RegisterCorsRoutes(httplib::Server& server, ServerContext& context);

// Every group, in the order their patterns are tried.
void RegisterAllRoutes(httplib::Server& server, ServerContext& context);

// The reply every route gives for a bad request: {"error": message} with the status.
void SendError(httplib::Response& res, int status, const std::string& message);
