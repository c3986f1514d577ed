#pragma once
// The online database as the game sees it: one client interface, three backends.
//
//   DbBackend        blocking requests, run on the client's worker thread only
//     embedded       SQLite file in the data directory (the default: no endpoint configured)
//     REST           the real-time JSON database protocol over HTTP(S): a hosted database or
//                    kotamoto-server
//   Database         the asynchronous face: requests queue for one worker thread; each
//                    completion is handed back to the main thread (MainThread.h) before any
//                    game state is touched. Nothing waits for the network on the main thread.
//
// Writes carry the device's secret; a server binds a record to the first secret that writes
// it and refuses others (401). Paths are checked segment by segment (DbPath.h) before they
// reach a URL or a statement.
#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/online/DbService.h"
#include "platform/online/Deployment.h"

namespace km::online {

// A value read from the database with its key. Children come in the order the database
// delivered them: by the query's ordering child when there was one, else by key.
class DbSnapshot {
 public:
  DbSnapshot() = default;
  DbSnapshot(std::string key, nlohmann::json value, std::vector<std::string> order = {})
      : key_(std::move(key)), value_(std::move(value)), order_(std::move(order)) {}
  bool Exists() const { return !value_.is_null(); }
  const std::string& Key() const { return key_; }
  const nlohmann::json& Value() const { return value_; }
  std::vector<DbSnapshot> Children() const;
  bool HasChild(const std::string& name) const;
  DbSnapshot Child(const std::string& name) const;
  // The text form: a text as it is, true/false, a number in decimal, an object as JSON.
  std::string Text() const;

 private:
  std::string key_;
  nlohmann::json value_;
  std::vector<std::string> order_;
};

struct DbResult {
  bool ok = false;
  int status = 0;       // HTTP status, or the protocol status of the embedded database
  std::string error;    // why it failed; never holds a credential
  DbSnapshot snapshot;  // what was read (a write: the children written)
  std::any prepared;    // what a worker-side step made of the snapshot
};

class DbBackend {
 public:
  virtual ~DbBackend() = default;
  virtual DbResult Get(const std::vector<std::string>& path, const DbQuery& query) = 0;
  virtual DbResult Patch(const std::vector<std::string>& path, const nlohmann::json& children) = 0;
  // Any thread: ends a request in flight soon (it then fails).
  virtual void Cancel() {}
  virtual const char* Kind() const = 0;
};

// The embedded database at path. A file that is not a database is moved aside (kept, never
// deleted) and a fresh one is made. nullptr with the reason when it cannot be opened at all.
std::unique_ptr<DbBackend> MakeEmbeddedBackend(const std::string& path, const std::string& secret,
                                               std::string& error);
// What the REST client makes of one reply to a request for `path`: the value for a 200 with a JSON
// body (ordered as `query` asks), else a failure saying why (the server's own error text cut to a
// line). `error` may hold what the server sent back: the backend redacts it before it leaves.
struct HttpAnswer;
DbResult ReadRestReply(const HttpAnswer& answer, const std::vector<std::string>& path, const DbQuery& query,
                       size_t maxReplyBytes);
// The REST client. nullptr with the reason when the url is not http(s)://host[:port][/path].
std::unique_ptr<DbBackend> MakeRestBackend(const DatabaseSettings& settings, const std::string& secret,
                                           std::string& error);

class Database {
 public:
  using Prepare = std::function<void(DbResult&)>;  // worker thread
  using Done = std::function<void(DbResult)>;      // main thread
  explicit Database(std::unique_ptr<DbBackend> backend);
  ~Database();  // cancels what is in flight, drops what waits; no completion runs afterwards
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Get(std::vector<std::string> path, DbQuery query, Prepare prepare, Done done);
  void Patch(std::vector<std::string> path, nlohmann::json children, Done done);
  const char* Kind() const { return kind_; }
  // Requests queued or running (any thread).
  int Outstanding() const { return outstanding_.load(); }
  // Main thread, when the game ends: lets queued and running requests finish for at most this
  // long, so that a profile written just before quitting still leaves. True when all finished.
  bool FinishWithin(double seconds);

  struct Worker;

 private:
  std::shared_ptr<Worker> worker_;
  const char* kind_;
  std::atomic<int> outstanding_{0};
};

// Removes every known credential (the url's user and password, the auth token, the secret)
// from a text before it is logged.
std::string Redact(std::string text, const std::vector<std::string>& secrets);

}  // namespace km::online
