#pragma once
// Deployment settings of the online service: where the database is and how to reach it. They
// come from <data dir>/deployment.json or from the environment (which wins), never from code:
//
//   { "database": { "url": "https://…", "auth": "…", "connectTimeoutMs": 5000,
//                   "timeoutMs": 10000, "maxResponseBytes": 8388608 } }
//
//   KOTAMOTO_DB_URL, KOTAMOTO_DB_AUTH
//
// With no url the game keeps its records in the embedded database in the data directory. The
// url and the auth token are credentials: they are never logged. A damaged file is reported
// and reads as no settings.
#include <cstddef>
#include <string>

namespace km::online {

struct DatabaseSettings {
  std::string url;                             ///< "" for the embedded database
  std::string authToken;                       ///< sent as the protocol's auth parameter, when set
  int connectTimeoutMs = 5000;                 ///< longest wait for a connection (ms, 100..60000)
  int totalTimeoutMs = 10000;                  ///< longest whole request (ms, 500..120000)
  size_t maxResponseBytes = 8 * 1024 * 1024;   ///< largest reply accepted (bytes, 1 KiB..256 MiB)
};

std::string DeploymentFilePath();
DatabaseSettings LoadDatabaseSettings();

}  // namespace km::online
