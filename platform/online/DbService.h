#pragma once
// The real-time JSON database protocol, served over a RecordStore. kotamoto-server puts HTTP in
// front of it; the embedded database calls it directly. Paths are node/key/child...; a read
// gives the value there (null when absent); a write merges children into one record
// (node/key), needs the writer's device secret and resolves {".sv": "timestamp"} to the
// server's time in milliseconds. Replies carry an HTTP status: 200, 400 for a malformed
// request, 401 for a writer who is not the record's owner, 500 when storage fails.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/online/RecordStore.h"

namespace km::online {

struct DbQuery {
  std::string orderBy;  // "" no order, "$key" by key, else a child's name
  int limitToLast = 0;  // 0: all
};

struct DbOutcome {
  int status = 200;
  nlohmann::json value;  // the value read or the children written
  std::string error;     // for a status other than 200
};

// Keys of an object's children in the protocol's order for the query: by the ordering child
// (absent or null first, then false, true, numbers, texts, objects), ties by key; without an
// order, by key. With limitToLast only the last N remain.
std::vector<std::string> OrderedKeys(const nlohmann::json& object, const DbQuery& query);

class DbService {
 public:
  struct Limits {
    size_t maxBodyBytes = 64 * 1024;  ///< largest write body (bytes)
    size_t maxChildren = 512;         ///< most children in one write
    int maxDepth = 16;                ///< deepest nesting of a written value
    int maxLimit = 100000;            ///< largest limitToLast
  };

  explicit DbService(RecordStore& store) : store_(store) {}
  DbService(RecordStore& store, Limits limits) : store_(store), limits_(limits) {}

  DbOutcome Read(const std::vector<std::string>& path, const DbQuery& query);
  DbOutcome Write(const std::vector<std::string>& path, const nlohmann::json& children, const std::string& secret);

  // HTTP face: the raw request target ("/users/a%20b.json?orderBy=%22races%22&limitToLast=3")
  // and body, as they came off the wire.
  DbOutcome HandleGet(const std::string& target);
  DbOutcome HandlePatch(const std::string& target, const std::string& body, const std::string& secret);

  // Splits and checks a raw target. False with the reason for a target that is not a
  // database path or has a malformed query.
  static bool ParseTarget(const std::string& target, std::vector<std::string>& path, DbQuery& query,
                          std::string& error);
  const Limits& GetLimits() const { return limits_; }

  // The clock written for the timestamp placeholder (milliseconds since 1970). Tests set it.
  std::function<int64_t()> now;

 private:
  RecordStore& store_;
  Limits limits_;
};

}  // namespace km::online
