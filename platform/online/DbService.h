#pragma once
// The real-time JSON database protocol, served over a RecordStore. kotamoto-server puts HTTP in
// front of it; the embedded database calls it directly. Paths are node/key/child...; a read
// gives the value there (null when absent); a write merges children into one record
// (node/key), needs the writer's device secret and resolves {".sv": "timestamp"} to the
// server's time in milliseconds. Replies carry an HTTP status: 200, 400 for a malformed
// request, 401 for a writer who is not the record's owner or a reader without the right,
// 413 for a record or body over its cap, 429 for a device that made too many records, 503 when
// storage fails (the reason goes to the server's log, never to the client).
//
// Who reads what. The operator (the credential set on the server) reads everything. A device
// reads its own records whole (it proves itself with its secret, as for a write). Everyone
// else reads only what other players may see: in "users" and the leaderboards the public
// children of each record, under a stand-in key, since a record's key holds its device's
// identifier; "events" and any other node not at all.
//
// Reads cost what they return: a node read whole holds at most maxUnboundedRecords records;
// a larger one is read with orderBy on an indexed child and limitToLast or limitToFirst.
// How many records lie in a range of a child's order is asked with count=true, orderBy on a
// counted child and the range's ends ("/leaderboard3.json?orderBy="lapMs"&startAt=1&
// endBefore=61250&count=true" gives the riders faster than 61.25 s); the reply is a bare number
// and costs what the range's index entries cost, whatever the node holds. startAt or startAfter
// with limitToFirst reads from such a bound on ("startAt=1&limitToFirst=10": the ten fastest
// laps, riders without one left out).
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/online/RecordStore.h"

namespace km::online {

struct DbQuery {
  DbQuery() = default;
  DbQuery(std::string orderBy, int limitToLast = 0) : orderBy(std::move(orderBy)), limitToLast(limitToLast) {}
  std::string orderBy;   // "" no order, "$key" by key, else a child's name
  int limitToLast = 0;   // 0: all
  int limitToFirst = 0;  // 0: all; never together with limitToLast
  std::string auth;      // the protocol's auth parameter: the operator's credential, when given
  // Ours: with count, the reply is the number of records in the range of the ordering child
  // that startAt/startAfter and endAt/endBefore give (numbers; none: open), not the records.
  bool count = false;
  nlohmann::json startAt, startAfter, endAt, endBefore;  // null: not given
};

struct DbOutcome {
  int status = 200;
  nlohmann::json value;  // the value read or the children written
  std::string error;     // for a status other than 200: what the client is told
  std::string internal;  // for the server's log only (a store's own message)
};

// Keys of an object's children in the protocol's order for the query: by the ordering child
// (absent or null first, then false, true, numbers, texts, objects), ties by key; without an
// order, by key. With limitToLast only the last N remain, with limitToFirst the first N.
std::vector<std::string> OrderedKeys(const nlohmann::json& object, const DbQuery& query);

// Who makes a request: the device secret it sent and the operator's credential, if either.
struct Requester {
  std::string secret;
  std::string operatorToken;
};

class DbService {
 public:
  struct Limits {
    size_t maxBodyBytes = 64 * 1024;         ///< largest write body (bytes)
    size_t maxChildren = 512;                ///< most children in one write
    int maxDepth = 16;                       ///< deepest nesting of a written value
    int maxLimit = 1000;                     ///< largest limitToLast / limitToFirst
    size_t maxUnboundedRecords = 1000;       ///< largest node read whole or ordered by a child without an index
    size_t maxProfileBytes = 4 * 1024;       ///< largest record in "users" and the leaderboards (bytes of JSON)
    size_t maxEventsBytes = 256 * 1024;      ///< largest record of a device's analytics events (bytes of JSON)
    int maxRecordsPerDevice = 32;            ///< most records one device secret may create in one node
  };

  explicit DbService(RecordStore& store);
  DbService(RecordStore& store, Limits limits);

  DbOutcome Read(const std::vector<std::string>& path, const DbQuery& query, const Requester& who = {});
  DbOutcome Write(const std::vector<std::string>& path, const nlohmann::json& children, const std::string& secret);

  // HTTP face: the raw request target ("/users/a%20b.json?orderBy=%22races%22&limitToLast=3")
  // and body, as they came off the wire.
  DbOutcome HandleGet(const std::string& target, const Requester& who = {});
  DbOutcome HandlePatch(const std::string& target, const std::string& body, const std::string& secret);

  // Splits and checks a raw target. False with the reason for a target that is not a
  // database path or has a malformed query.
  static bool ParseTarget(const std::string& target, std::vector<std::string>& path, DbQuery& query,
                          std::string& error);
  const Limits& GetLimits() const { return limits_; }

  // The operator's credential (kept as a digest); empty: nobody is the operator.
  void SetOperatorToken(const std::string& token);
  bool IsOperator(const std::string& token) const;

  // The clock written for the timestamp placeholder (milliseconds since 1970). Tests set it.
  std::function<int64_t()> now;

 private:
  struct View;
  View ViewFor(const std::string& node, const Requester& who, const DbQuery& query) const;
  DbOutcome ReadNode(const std::string& node, const DbQuery& query, const View& view);
  DbOutcome ReadRecord(const std::vector<std::string>& path, const View& view);
  DbOutcome CountNode(const std::vector<std::string>& path, const DbQuery& query, const View& view);
  MergeRules RulesFor(const std::string& node, const std::string& key) const;
  std::string CheckRecordRules(const std::string& node, const nlohmann::json& children, int& status) const;

  RecordStore& store_;
  Limits limits_;
  std::string operatorDigest_;
  std::string keySalt_;
};

}  // namespace km::online
