#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/online/ConnectionPool.h"
#include "platform/online/MainThread.h"
#include "platform/online/RecordStore.h"
#include "platform/online/Secret.h"

namespace km::online {
namespace {

using json = nlohmann::json;

// Goes down through objects only: {"a":{"b":null,"c":1}} becomes {"a":{"c":1}}, but a null inside
// an array stays. An object that loses all its members stays as an empty object.
json StripNulls(const json& value) {
  if (!value.is_object()) return value;
  json out = json::object();
  for (auto it = value.begin(); it != value.end(); ++it)
    if (!it.value().is_null()) out[it.key()] = StripNulls(it.value());
  return out;
}

// The protocol's order of an indexed child as two SQL expressions, written once here so that
// the index and every query that must use it spell them identically.
std::string RankOf(const std::string& child) {
  return "(CASE json_type(value, '$." + child +
         "') WHEN 'false' THEN 1 WHEN 'true' THEN 2 WHEN 'integer' THEN 3 WHEN 'real' THEN 3"
         " WHEN 'text' THEN 4 WHEN 'object' THEN 5 WHEN 'array' THEN 5 ELSE 0 END)";
}
std::string ValueOf(const std::string& child) { return "json_extract(value, '$." + child + "')"; }

std::string OrderOf(const std::string& child, bool last) {
  const char* dir = last ? " DESC" : " ASC";
  return child == "$key" ? std::string("key") + dir : RankOf(child) + dir + ", " + ValueOf(child) + dir + ", key" + dir;
}

// The read every garage visit makes, the name pool: the players by their last visit. SQLite
// drops a connection's cached pages whenever another connection has written, and every visit
// writes, so through an index of keys alone each of the pool's hundreds of records came from a
// page of its own, read afresh on every visit, more of them the more players there were. This
// index holds the records themselves in the pool's order: the read touches as many pages as it
// returns. The players' node only: the analytics events are large and never read in this order.
struct WholeRecordsOrder {
  const char* node;
  const char* child;
};
constexpr WholeRecordsOrder kWholeRecordsOrders[] = {{"users", "ts"}};

// The child's index of keys leaves out the nodes read in its order from whole records: every
// write of theirs would only pay for both. The terms, " AND node <> 'users'", go in the index's
// definition and in every query of it alike, or the query could not use it.
std::string OtherNodes(const std::string& child) {
  std::string terms;
  for (const WholeRecordsOrder& o : kWholeRecordsOrders)
    if (child == o.child) terms += std::string(" AND node <> '") + o.node + "'";
  return terms;
}

std::string KeysIndex(const std::string& child) { return "records_by_" + child; }

std::string KeysIndexColumns(const std::string& child) {
  std::string others = OtherNodes(child);
  return "records (node, " + RankOf(child) + ", " + ValueOf(child) + ", key)" +
         (others.empty() ? "" : " WHERE" + others.substr(4));
}

std::string OrderedSql(const std::string& child, bool last) {
  std::string from = child == "$key" ? "records" : "records INDEXED BY " + KeysIndex(child);
  return "SELECT key, value, owner FROM " + from + " WHERE node = ?1" + (child == "$key" ? "" : OtherNodes(child)) +
         " ORDER BY " + OrderOf(child, last) + " LIMIT ?2";
}

std::string WholeRecordsIndex(const WholeRecordsOrder& o) {
  return std::string("records_of_") + o.node + "_by_" + o.child;
}

std::string WholeRecordsIndexColumns(const WholeRecordsOrder& o) {
  return "records (" + RankOf(o.child) + ", " + ValueOf(o.child) + ", key, owner, value) WHERE node = '" + o.node + "'";
}

// The node is one of the fixed names above, never input. INDEXED BY makes the statement fail to
// prepare, rather than quietly read the slow way, should the index ever stop fitting the query.
// ?1 (the node) is left unused so that the statement binds like every other ordered read.
std::string WholeRecordsSql(const WholeRecordsOrder& o, bool last) {
  return "SELECT key, value, owner FROM records INDEXED BY " + WholeRecordsIndex(o) + " WHERE node = '" + o.node +
         "' ORDER BY " + OrderOf(o.child, last) + " LIMIT ?2";
}

// The records between two bounds of a counted child's order. An open bound is written as a rank
// beyond every record's (-1 below, 9 above), so that one statement serves every range; between two
// numbers the rank is fixed, which the index seeks to and counts along twice as fast.
std::string CountSql(bool fromInclusive, bool toInclusive, bool numbers) {
  const char* from = fromInclusive ? ">=" : ">";
  const char* to = toInclusive ? "<=" : "<";
  std::string range = numbers ? std::string("rank = 3 AND value ") + from + " ?4 AND value " + to + " ?6"
                              : std::string("(rank, value) ") + from + " (?3, ?4) AND (rank, value) " + to + " (?5, ?6)";
  return "SELECT count(*) FROM record_order WHERE node = ?1 AND child = ?2 AND " + range;
}

// The records from a bound of a counted child's order on, first ones first, found through the
// same table's index.
std::string ReadFromSql(bool inclusive) {
  return std::string("SELECT r.key, r.value, r.owner FROM record_order o JOIN records r ON r.node = o.node AND"
                     " r.key = o.key WHERE o.node = ?1 AND o.child = ?2 AND (o.rank, o.value) ") +
         (inclusive ? ">=" : ">") + " (?3, ?4) ORDER BY o.rank, o.value, o.key LIMIT ?5";
}

// The records in a counted child's order, from the count table's index: it holds the same rank
// and value as an index of the records would, so the records need no index of their own on the
// child, which every write that changed the record paid for with two reads of its text.
std::string CountedOrderSql(const std::string& child, bool last) {
  const char* dir = last ? " DESC" : " ASC";
  return "SELECT r.key, r.value, r.owner FROM record_order o INDEXED BY record_order_by_value JOIN records r ON"
         " r.node = o.node AND r.key = o.key WHERE o.node = ?1 AND o.child = '" + child + "' ORDER BY o.rank" + dir +
         ", o.value" + dir + ", o.key" + dir + " LIMIT ?2";
}

// One connection with its statements, prepared once: the SQL text never holds a value, every
// value goes in through a bound parameter (the child names above come from the fixed list).
struct Connection {
  sqlite3* db = nullptr;
  sqlite3_stmt* readNode = nullptr;
  sqlite3_stmt* readRecord = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* countOwned = nullptr;
  sqlite3_stmt* claim = nullptr;
  sqlite3_stmt* claimOwner = nullptr;
  sqlite3_stmt* countNodes = nullptr;
  std::map<std::pair<std::string, bool>, sqlite3_stmt*> ordered;
  std::map<std::tuple<bool, bool, bool>, sqlite3_stmt*> counted;  // by inclusive lower, upper bound, numbers
  std::map<bool, sqlite3_stmt*> readFrom;                  // by inclusive bound
  sqlite3_stmt* writeCounted = nullptr;
  std::map<std::tuple<std::string, std::string, bool>, sqlite3_stmt*> wholeOrdered;  // by node, child, last
  // A batch of writes is one transaction of a savepoint per write: prepared once like the rest,
  // as parsing them again took more of the committing thread than a write's own index needs.
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* savepoint = nullptr;
  sqlite3_stmt* rollbackToSavepoint = nullptr;
  sqlite3_stmt* releaseSavepoint = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;

  sqlite3_stmt* OrderedRead(const std::string& node, const std::string& child, bool last) const {
    if (auto whole = wholeOrdered.find({node, child, last}); whole != wholeOrdered.end()) return whole->second;
    if (auto found = ordered.find({child, last}); found != ordered.end()) return found->second;
    throw StoreError("no index on " + child);
  }

  ~Connection() {
    for (sqlite3_stmt* s : {readNode, readRecord, upsert, countOwned, claim, claimOwner, countNodes})
      sqlite3_finalize(s);
    for (auto& [_, s] : ordered) sqlite3_finalize(s);
    for (auto& [_, s] : counted) sqlite3_finalize(s);
    for (auto& [_, s] : readFrom) sqlite3_finalize(s);
    sqlite3_finalize(writeCounted);
    for (sqlite3_stmt* s : {begin, savepoint, rollbackToSavepoint, releaseSavepoint, commit, rollback})
      sqlite3_finalize(s);
    for (auto& [_, s] : wholeOrdered) sqlite3_finalize(s);
    if (db) sqlite3_close(db);
  }
};

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  // The code and message belong to the latest call on this connection, so they are read before
  // anything else touches it and copied before unwinding can close it.
  int code = db ? sqlite3_errcode(db) : SQLITE_CANTOPEN;
  std::string message = what + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
  throw StoreError(message, code == SQLITE_NOTADB || code == SQLITE_CORRUPT);
}

void Exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, sql.substr(0, 60));
}

// Steps a statement that returns no rows and resets it; false when it failed.
bool Run(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

void RunOrFail(sqlite3* db, sqlite3_stmt* stmt, const std::string& what) {
  if (!Run(stmt)) Fail(db, what);
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
    Fail(db, "prepare");
  return stmt;
}

void Bind(sqlite3_stmt* stmt, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once; the caller may pass a temporary, as
  // MergeRecord does with the dumped record.
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string Column(sqlite3_stmt* stmt, int index) {
  const unsigned char* text = sqlite3_column_text(stmt, index);
  // The byte count is asked for after the text, so it measures the UTF-8 form; using it keeps zero
  // bytes inside the text.
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, index)))
              : std::string();
}

// The rank and value of a child in the protocol's order as the count table keeps them (as
// RankIn and ValueIn give them: true and false are 1 and 0, an object its JSON text).
void BindCounted(sqlite3_stmt* s, int rankIndex, const json* v) {
  int rank = !v || v->is_null() ? 0 : v->is_boolean() ? (v->get<bool>() ? 2 : 1) : v->is_number() ? 3
             : v->is_string() ? 4 : 5;
  sqlite3_bind_int(s, rankIndex, rank);
  if (rank == 0) sqlite3_bind_null(s, rankIndex + 1);
  else if (rank < 3) sqlite3_bind_int(s, rankIndex + 1, rank - 1);
  else if (v->is_number_integer() && (!v->is_number_unsigned() || v->get<uint64_t>() <= INT64_MAX))
    sqlite3_bind_int64(s, rankIndex + 1, v->get<int64_t>());
  else if (v->is_number()) sqlite3_bind_double(s, rankIndex + 1, v->get<double>());
  else if (v->is_string()) Bind(s, rankIndex + 1, v->get_ref<const std::string&>());
  else Bind(s, rankIndex + 1, v->dump(-1, ' ', false, json::error_handler_t::replace));
}

// Resets the statement whatever way the scope is left.
struct Statement {
  sqlite3_stmt* s;
  explicit Statement(sqlite3_stmt* stmt) : s(stmt) {}
  ~Statement() {
    // A statement that is not reset can keep its read transaction open. Callers declare this after
    // the lease, so the reset happens before another thread can take the connection.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

std::optional<json> ParseStored(const std::string& node, const std::string& key, const std::string& text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    WorkerWarning(Str("[OnlineDb] stored record ", node, "/", key, " is damaged; it reads as absent"));
    return std::nullopt;
  }
  return value;
}

// Rows of key, value, owner as records; damaged ones are left out.
std::vector<StoredRecord> Collect(sqlite3* db, sqlite3_stmt* s, const std::string& node) {
  std::vector<StoredRecord> out;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::string key = Column(s, 0);
    if (auto value = ParseStored(node, key, Column(s, 1)))
      out.push_back({std::move(key), std::move(*value), Column(s, 2)});
  }
  if (rc != SQLITE_DONE) Fail(db, "read " + node);
  return out;
}

// A database made before device parts were held gets its holders from the records it has: per
// node and device part, the owner of the earliest record that names that device as its own.
void ClaimExistingDevices(sqlite3* db) {
  sqlite3_stmt* rows = Prepare(db,
                               "SELECT node, key, owner, json_extract(value, '$.deviceId'), json_extract(value, '$.ts')"
                               " FROM records");
  struct Best {
    std::string owner;
    bool namesDevice = false;
    double ts = 0;
  };
  std::map<std::pair<std::string, std::string>, Best> best;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    std::string device = DevicePart(Column(rows, 1));
    if (device.empty()) continue;
    Best candidate{Column(rows, 2), Column(rows, 3) == device, sqlite3_column_double(rows, 4)};
    auto [it, added] = best.emplace(std::make_pair(Column(rows, 0), device), candidate);
    Best& b = it->second;
    if (!added && (candidate.namesDevice > b.namesDevice ||
                   (candidate.namesDevice == b.namesDevice && candidate.ts < b.ts)))
      b = candidate;
  }
  sqlite3_finalize(rows);
  sqlite3_stmt* insert = Prepare(db, "INSERT OR IGNORE INTO device_claims (node, device, owner) VALUES (?1, ?2, ?3)");
  for (auto& [where, b] : best) {
    Bind(insert, 1, where.first);
    Bind(insert, 2, where.second);
    Bind(insert, 3, b.owner);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

// The counted children's values live in a table of their own, one row per record and child,
// kept by every write that changes one (WriteCounted): an index on expressions over the record's
// text cannot be counted without reading each record it lists, while an index on plain columns
// can. RankIn and ValueIn fill it from the records a database from before holds; WriteCounted
// gives the same rank and value.
std::string RankIn(const std::string& record, const std::string& child) {
  return "(CASE json_type(" + record + ", '$." + child +
         "') WHEN 'false' THEN 1 WHEN 'true' THEN 2 WHEN 'integer' THEN 3 WHEN 'real' THEN 3"
         " WHEN 'text' THEN 4 WHEN 'object' THEN 5 WHEN 'array' THEN 5 ELSE 0 END)";
}
std::string ValueIn(const std::string& record, const std::string& child) {
  return "json_extract(" + record + ", '$." + child + "')";
}

void CreateCountTable(sqlite3* db) {
  sqlite3_stmt* probe = Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'record_order'");
  bool existed = sqlite3_step(probe) == SQLITE_ROW;
  sqlite3_finalize(probe);
  // Kept by triggers for a while; every write now keeps it itself.
  for (const char* trigger : {"record_order_insert", "record_order_update", "record_order_delete"})
    Exec(db, std::string("DROP TRIGGER IF EXISTS ") + trigger);
  if (existed) return;
  std::string fill;
  for (const std::string& child : CountedChildren())
    fill += std::string(fill.empty() ? "" : " UNION ALL ") + "SELECT node, '" + child + "', key, " +
            RankIn("value", child) + ", " + ValueIn("value", child) + " FROM records";
  // One transaction, so that no write of another process falls between the copy and the first
  // write that keeps the table.
  Exec(db, "BEGIN IMMEDIATE");
  try {
    Exec(db,
         "CREATE TABLE IF NOT EXISTS record_order (node TEXT NOT NULL, child TEXT NOT NULL, key TEXT NOT NULL,"
         " rank INTEGER NOT NULL, value, PRIMARY KEY (node, child, key)) WITHOUT ROWID");
    Exec(db, "CREATE INDEX IF NOT EXISTS record_order_by_value ON record_order (node, child, rank, value)");
    Exec(db, "INSERT OR REPLACE INTO record_order (node, child, key, rank, value) " + fill);
    Exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::optional<std::string> StoredIndex(sqlite3* db, const std::string& name) {
  sqlite3_stmt* probe = Prepare(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1");
  Bind(probe, 1, name);
  std::optional<std::string> sql;
  if (sqlite3_step(probe) == SQLITE_ROW) sql = Column(probe, 0);
  sqlite3_finalize(probe);
  return sql;
}

// Creates the index; a database from before that holds another definition under its name has
// it built again, once, from the records it has (SQLite keeps each index's statement as it was
// written, less IF NOT EXISTS). Looked at again inside the transaction, so that two processes
// opening the file at once build it once.
void EnsureIndex(sqlite3* db, const std::string& name, const std::string& columns) {
  const std::string wanted = "CREATE INDEX " + name + " ON " + columns;
  std::optional<std::string> stored = StoredIndex(db, name);
  if (!stored) return Exec(db, "CREATE INDEX IF NOT EXISTS " + name + " ON " + columns);
  if (*stored == wanted) return;
  Exec(db, "BEGIN IMMEDIATE");
  try {
    if (StoredIndex(db, name) != wanted) {
      Exec(db, "DROP INDEX IF EXISTS " + name);
      Exec(db, wanted);
    }
    Exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void CreateSchema(sqlite3* db) {
  Exec(db,
       "CREATE TABLE IF NOT EXISTS records ("
       " node TEXT NOT NULL, key TEXT NOT NULL, owner TEXT NOT NULL, value TEXT NOT NULL,"
       " PRIMARY KEY (node, key)) WITHOUT ROWID");
  Exec(db, "CREATE INDEX IF NOT EXISTS records_by_owner ON records (owner, node)");
  CreateCountTable(db);
  for (const std::string& child : IndexedChildren())
    if (IsCountedChild(child))
      Exec(db, "DROP INDEX IF EXISTS " + KeysIndex(child));  // read from the count table instead
    else
      EnsureIndex(db, KeysIndex(child), KeysIndexColumns(child));
  for (const WholeRecordsOrder& o : kWholeRecordsOrders)
    EnsureIndex(db, WholeRecordsIndex(o), WholeRecordsIndexColumns(o));
  sqlite3_stmt* probe = Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'device_claims'");
  bool claimsExisted = sqlite3_step(probe) == SQLITE_ROW;
  sqlite3_finalize(probe);
  if (claimsExisted) return;
  Exec(db, "BEGIN IMMEDIATE");
  Exec(db,
       "CREATE TABLE IF NOT EXISTS device_claims (node TEXT NOT NULL, device TEXT NOT NULL, owner TEXT NOT NULL,"
       " PRIMARY KEY (node, device)) WITHOUT ROWID");
  ClaimExistingDevices(db);
  Exec(db, "COMMIT");
}

}  // namespace

void MergeChildren(json& record, const json& children) {
  if (!record.is_object()) record = json::object();
  for (auto it = children.begin(); it != children.end(); ++it) {
    // Merging {"a":null,"b":{"y":2}} into {"a":1,"b":{"x":1}} gives {"b":{"y":2}}: b is replaced,
    // not merged member by member.
    if (it.value().is_null())
      record.erase(it.key());
    else
      record[it.key()] = StripNulls(it.value());
  }
}

std::string DevicePart(const std::string& key) {
  size_t underscore = key.rfind('_');
  return underscore == std::string::npos ? std::string() : key.substr(underscore + 1);
}

const std::vector<std::string>& IndexedChildren() {
  static const std::vector<std::string> children = {"ts", "races", "lapMs", "raceMs"};
  return children;
}

bool IsIndexedChild(const std::string& child) {
  for (const std::string& c : IndexedChildren())
    if (c == child) return true;
  return false;
}

const std::vector<std::string>& CountedChildren() {
  // MergeOne holds the value of each before a merge, in an array of as many.
  static const std::vector<std::string> children = {"races", "lapMs", "raceMs"};
  return children;
}

bool IsCountedChild(const std::string& child) {
  for (const std::string& c : CountedChildren())
    if (c == child) return true;
  return false;
}

struct SqliteRecordStore::Impl {
  std::string path;
  ConnectionPool<Connection> pool;
  // Writes of this process queue here and are committed in batches by one thread at a time: a
  // second writer would only sleep in SQLite's busy wait. Other processes on the same file
  // still meet the busy timeout.
  struct PendingMerge {
    const std::string* node;
    const std::string* key;
    const std::string* owner;
    const json* children;
    const MergeRules* rules;
    Merge result = Merge::Written;
    std::exception_ptr error;
    bool done = false;
  };
  std::mutex queueMutex;
  std::condition_variable committed;
  std::vector<PendingMerge*> queue;
  bool committing = false;

  // Most of the log of writes is copied into the database file by a thread of its own rather
  // than by the commit that filled it: that copy and its sync held the committing thread, and
  // every writer queued behind it, for milliseconds each time. The log can start over only once
  // all of it is in the file, which a copy beside continuous writes never sees, so the next
  // commit after that thread's copy does the last few pages itself. A commit is as safe either
  // way: it is in the log before its writer is told.
  static constexpr int kCheckpointFrames = 1000;  // the pages the log holds before a copy
  enum class Copy { None, Running, Done };
  sqlite3* checkpointDb = nullptr;
  std::mutex checkpointMutex;
  std::condition_variable checkpointWanted;
  Copy copy = Copy::None;
  bool stopping = false;
  std::thread checkpointer;

  // Runs on the committing thread after each commit, with the log's size in pages.
  static int OnCommit(void* self, sqlite3* db, const char*, int framesInLog) {
    if (framesInLog < kCheckpointFrames) return SQLITE_OK;
    auto* impl = static_cast<Impl*>(self);
    std::unique_lock<std::mutex> lock(impl->checkpointMutex);
    if (impl->copy == Copy::None) {
      impl->copy = Copy::Running;
      impl->checkpointWanted.notify_one();
    } else if (impl->copy == Copy::Done) {
      impl->copy = Copy::None;
      lock.unlock();
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
  }

  void StartCheckpoints() {
    if (sqlite3_open_v2(path.c_str(), &checkpointDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      Fail(checkpointDb, "open " + path);
    Exec(checkpointDb, "PRAGMA synchronous=NORMAL");
    checkpointer = std::thread([this] { RunCheckpoints(); });
  }

  void RunCheckpoints() {
    std::unique_lock<std::mutex> lock(checkpointMutex);
    for (;;) {
      checkpointWanted.wait(lock, [this] { return copy == Copy::Running || stopping; });
      if (stopping) return;
      lock.unlock();
      // Busy only while another process copies the same log; the next commit asks again.
      int rc = sqlite3_wal_checkpoint_v2(checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        LogWarning("records: copying the write log into " + path + " failed: " + sqlite3_errmsg(checkpointDb));
      lock.lock();
      copy = Copy::Done;
    }
  }

  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(checkpointMutex);
      stopping = true;
      checkpointWanted.notify_one();
    }
    if (checkpointer.joinable()) checkpointer.join();
    if (checkpointDb) sqlite3_close(checkpointDb);
  }

  Merge MergeOne(Connection& c, const PendingMerge& w);
  void WriteCounted(Connection& c, const PendingMerge& w, const json& record, const std::array<json, 3>& before,
                    bool created);
  void CommitBatch(std::vector<PendingMerge*>& batch);

  // The database library opens its files blocking: a pipe in the place of one would hang the
  // worker for good, so the names are looked at first. The files are left as they are.
  void RefuseSpecialFiles() const {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::string why;
      if (!RegularFile::AbsentOrRegular(path + suffix, why)) throw StoreError(path + suffix + ": " + why);
    }
  }

  std::unique_ptr<Connection> Open(bool createSchema) {
    auto c = std::make_unique<Connection>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    RefuseSpecialFiles();
    if (sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) Fail(c->db, "open " + path);
    sqlite3_busy_timeout(c->db, 5000);
    // WAL lets readers go on while one writer commits; NORMAL syncs at checkpoints, so a commit
    // survives a crash of the process (not necessarily a power cut) and costs no fsync of its own.
    Exec(c->db, "PRAGMA journal_mode=WAL");
    Exec(c->db, "PRAGMA synchronous=NORMAL");
    // The pages a bounded read touches stay in memory (a city's node is tens of megabytes) until
    // another connection writes. The file is not mapped: SQLite unmaps all of it at a
    // connection's first read after another's write, which on a server that writes on every
    // visit cost a fault per page and an unmap that grew with the file, where a read of the page
    // into the cache costs the same at any size.
    Exec(c->db, "PRAGMA cache_size=-16000");
    Exec(c->db, "PRAGMA mmap_size=0");
    sqlite3_wal_hook(c->db, &Impl::OnCommit, this);  // in the place of the copy at commit
    if (createSchema) CreateSchema(c->db);
    c->readNode = Prepare(c->db, "SELECT key, value, owner FROM records WHERE node = ?1 ORDER BY key LIMIT ?2");
    c->readRecord = Prepare(c->db, "SELECT key, value, owner FROM records WHERE node = ?1 AND key = ?2");
    c->upsert = Prepare(c->db,
                        "INSERT INTO records (node, key, owner, value) VALUES (?1, ?2, ?3, ?4)"
                        " ON CONFLICT (node, key) DO UPDATE SET value = excluded.value");
    c->countOwned = Prepare(c->db, "SELECT count(*) FROM records WHERE owner = ?1 AND node = ?2");
    c->claim = Prepare(c->db, "INSERT OR IGNORE INTO device_claims (node, device, owner) VALUES (?1, ?2, ?3)");
    c->claimOwner = Prepare(c->db, "SELECT owner FROM device_claims WHERE node = ?1 AND device = ?2");
    c->countNodes = Prepare(c->db, "SELECT node, count(*) FROM records GROUP BY node ORDER BY node");
    // IMMEDIATE takes the write lock before reading, so two writers (threads or processes)
    // cannot both read the old record and each drop the other's children.
    c->begin = Prepare(c->db, "BEGIN IMMEDIATE");
    c->savepoint = Prepare(c->db, "SAVEPOINT one_write");
    c->rollbackToSavepoint = Prepare(c->db, "ROLLBACK TO one_write");
    c->releaseSavepoint = Prepare(c->db, "RELEASE one_write");
    c->commit = Prepare(c->db, "COMMIT");
    c->rollback = Prepare(c->db, "ROLLBACK");
    for (const std::string& child : IndexedChildren())
      for (bool last : {false, true})
        c->ordered[{child, last}] =
            Prepare(c->db, IsCountedChild(child) ? CountedOrderSql(child, last) : OrderedSql(child, last));
    for (bool last : {false, true}) c->ordered[{"$key", last}] = Prepare(c->db, OrderedSql("$key", last));
    for (bool from : {false, true})
      for (bool to : {false, true})
        for (bool numbers : {false, true}) c->counted[{from, to, numbers}] = Prepare(c->db, CountSql(from, to, numbers));
    for (bool inclusive : {false, true}) c->readFrom[inclusive] = Prepare(c->db, ReadFromSql(inclusive));
    c->writeCounted = Prepare(c->db,
                              "INSERT INTO record_order (node, child, key, rank, value) VALUES (?1, ?2, ?3, ?4, ?5)"
                              " ON CONFLICT (node, child, key) DO UPDATE SET rank = excluded.rank, value = excluded.value");
    for (const WholeRecordsOrder& o : kWholeRecordsOrders)
      for (bool last : {false, true})
        c->wholeOrdered[{o.node, o.child, last}] = Prepare(c->db, WholeRecordsSql(o, last));
    return c;
  }

  // Whether the owner may create a record in the node under these rules; Written when it may.
  Merge MayCreate(Connection& c, const std::string& node, const std::string& ownerDigest, const MergeRules& rules) {
    if (rules.maxRecordsPerOwner > 0) {
      Statement st(c.countOwned);
      Bind(st.s, 1, ownerDigest);
      Bind(st.s, 2, node);
      if (sqlite3_step(st.s) != SQLITE_ROW) Fail(c.db, "count records");
      if (sqlite3_column_int64(st.s, 0) >= rules.maxRecordsPerOwner) return Merge::TooMany;
    }
    if (!rules.device.empty()) {
      {
        Statement st(c.claim);
        Bind(st.s, 1, node);
        Bind(st.s, 2, rules.device);
        Bind(st.s, 3, ownerDigest);
        if (sqlite3_step(st.s) != SQLITE_DONE) Fail(c.db, "claim device");
      }
      Statement st(c.claimOwner);
      Bind(st.s, 1, node);
      Bind(st.s, 2, rules.device);
      if (sqlite3_step(st.s) != SQLITE_ROW) Fail(c.db, "read device claim");
      if (!SameDigest(Column(st.s, 0), ownerDigest)) return Merge::DeviceTaken;
    }
    return Merge::Written;
  }
};

SqliteRecordStore::SqliteRecordStore(const std::string& path, int connections) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  for (int i = 0; i < std::max(1, connections); ++i) impl_->pool.Add(impl_->Open(i == 0));
  impl_->StartCheckpoints();
}

SqliteRecordStore::~SqliteRecordStore() = default;

std::vector<StoredRecord> SqliteRecordStore::ReadNode(const std::string& node, size_t max) {
  auto c = impl_->pool.Take();
  Statement st(c->readNode);
  Bind(st.s, 1, node);
  sqlite3_bind_int64(st.s, 2, static_cast<sqlite3_int64>(std::min<uint64_t>(max, INT64_MAX)));
  return Collect(c->db, st.s, node);
}

std::vector<StoredRecord> SqliteRecordStore::ReadOrdered(const std::string& node, const std::string& child,
                                                         size_t limit, bool last) {
  auto c = impl_->pool.Take();
  Statement st(c->OrderedRead(node, child, last));
  Bind(st.s, 1, node);
  sqlite3_bind_int64(st.s, 2, static_cast<sqlite3_int64>(std::min<uint64_t>(limit, INT64_MAX)));
  std::vector<StoredRecord> out = Collect(c->db, st.s, node);
  if (last) std::reverse(out.begin(), out.end());
  return out;
}

std::optional<StoredRecord> SqliteRecordStore::ReadRecord(const std::string& node, const std::string& key) {
  auto c = impl_->pool.Take();
  Statement st(c->readRecord);
  Bind(st.s, 1, node);
  Bind(st.s, 2, key);
  std::vector<StoredRecord> found = Collect(c->db, st.s, node);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// One write inside the open transaction: the record read, checked and written, or refused
// with nothing changed once its savepoint is rolled back.
RecordStore::Merge SqliteRecordStore::Impl::MergeOne(Connection& c, const PendingMerge& w) {
  json record = json::object();
  {
    Statement st(c.readRecord);
    Bind(st.s, 1, *w.node);
    Bind(st.s, 2, *w.key);
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_ROW) {
      if (!SameDigest(Column(st.s, 2), *w.owner)) return Merge::NotOwner;
      if (auto stored = ParseStored(*w.node, *w.key, Column(st.s, 1))) record = std::move(*stored);
    } else if (rc != SQLITE_DONE) {
      Fail(c.db, "read record");
    } else if (Merge may = MayCreate(c, *w.node, *w.owner, *w.rules); may != Merge::Written) {
      return may;
    }
  }
  const bool created = record.empty();
  std::array<json, 3> counted;  // the counted children before the merge (races, lapMs, raceMs)
  for (size_t i = 0; i < counted.size(); ++i)
    if (auto it = record.find(CountedChildren()[i]); it != record.end()) counted[i] = *it;
  MergeChildren(record, *w.children);
  std::string text = record.dump(-1, ' ', false, json::error_handler_t::replace);
  if (w.rules->maxRecordBytes > 0 && text.size() > w.rules->maxRecordBytes) return Merge::TooLarge;
  {
    Statement st(c.upsert);
    Bind(st.s, 1, *w.node);
    Bind(st.s, 2, *w.key);
    Bind(st.s, 3, *w.owner);
    Bind(st.s, 4, text);
    if (sqlite3_step(st.s) != SQLITE_DONE) Fail(c.db, "write record");
  }
  WriteCounted(c, w, record, counted, created);
  return Merge::Written;
}

// The count table's rows of the record for the children this write changed (all of them for a
// new record): most writes change none and cost nothing here.
void SqliteRecordStore::Impl::WriteCounted(Connection& c, const PendingMerge& w, const json& record,
                                           const std::array<json, 3>& before, bool created) {
  for (size_t i = 0; i < before.size(); ++i) {
    const std::string& child = CountedChildren()[i];
    auto it = record.find(child);
    const json* now = it == record.end() ? nullptr : &*it;
    if (!created && (now ? *now == before[i] && before[i].type() == now->type() : before[i].is_null())) continue;
    Statement st(c.writeCounted);
    Bind(st.s, 1, *w.node);
    Bind(st.s, 2, child);
    Bind(st.s, 3, *w.key);
    BindCounted(st.s, 4, now);
    if (sqlite3_step(st.s) != SQLITE_DONE) Fail(c.db, "write record order");
  }
}

// The writes that queued while the last transaction ran, in one transaction: one commit (and
// one write of the log) for all of them. Each has a savepoint of its own, so a write that is
// refused or fails leaves the others as they are.
void SqliteRecordStore::Impl::CommitBatch(std::vector<PendingMerge*>& batch) {
  auto c = pool.Take();
  sqlite3* db = c->db;
  try {
    RunOrFail(db, c->begin, "BEGIN IMMEDIATE");
    for (PendingMerge* w : batch) {
      RunOrFail(db, c->savepoint, "SAVEPOINT one_write");
      try {
        w->result = MergeOne(*c, *w);
        if (w->result != Merge::Written) RunOrFail(db, c->rollbackToSavepoint, "ROLLBACK TO one_write");
      } catch (...) {
        w->error = std::current_exception();
        Run(c->rollbackToSavepoint);
      }
      RunOrFail(db, c->releaseSavepoint, "RELEASE one_write");
    }
    RunOrFail(db, c->commit, "COMMIT");
  } catch (...) {
    Run(c->rollback);
    for (PendingMerge* w : batch) w->error = std::current_exception();
  }
}

RecordStore::Merge SqliteRecordStore::MergeRecord(const std::string& node, const std::string& key,
                                                  const std::string& ownerDigest, const json& children,
                                                  const MergeRules& rules) {
  using PendingMerge = Impl::PendingMerge;
  PendingMerge mine{&node, &key, &ownerDigest, &children, &rules, Merge::Written, nullptr, false};
  Impl& impl = *impl_;
  std::unique_lock<std::mutex> lock(impl.queueMutex);
  impl.queue.push_back(&mine);
  // The first writer to find nobody committing commits everything queued so far, its own write
  // among them; the others wait for their turn to be done by it or by the next leader.
  while (!mine.done) {
    if (impl.committing) {
      impl.committed.wait(lock);
      continue;
    }
    impl.committing = true;
    std::vector<PendingMerge*> batch;
    batch.swap(impl.queue);
    lock.unlock();
    impl.CommitBatch(batch);
    lock.lock();
    for (PendingMerge* w : batch) w->done = true;
    impl.committing = false;
    impl.committed.notify_all();
  }
  if (mine.error) std::rethrow_exception(mine.error);
  return mine.result;
}

std::vector<std::pair<std::string, int64_t>> SqliteRecordStore::CountByNode() {
  auto c = impl_->pool.Take();
  Statement st(c->countNodes);
  std::vector<std::pair<std::string, int64_t>> out;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) out.emplace_back(Column(st.s, 0), sqlite3_column_int64(st.s, 1));
  if (rc != SQLITE_DONE) Fail(c->db, "count records");
  return out;
}

namespace {
void BindBound(sqlite3_stmt* s, int rankIndex, const CountBound& bound, int openRank) {
  sqlite3_bind_int(s, rankIndex, bound.open ? openRank : 3);
  if (bound.open) sqlite3_bind_int(s, rankIndex + 1, 0);
  else if (bound.number.is_number_integer()) sqlite3_bind_int64(s, rankIndex + 1, bound.number.get<int64_t>());
  else sqlite3_bind_double(s, rankIndex + 1, bound.number.get<double>());
}
}  // namespace

int64_t SqliteRecordStore::CountRange(const std::string& node, const std::string& child, const CountBound& from,
                                      const CountBound& to) {
  if (!IsCountedChild(child)) throw StoreError("no count kept of " + child);
  if ((!from.open && !from.number.is_number()) || (!to.open && !to.number.is_number()))
    throw StoreError("a counted range is bounded by numbers");
  auto c = impl_->pool.Take();
  Statement st(c->counted.at({from.open || from.inclusive, to.open || to.inclusive, !from.open && !to.open}));
  Bind(st.s, 1, node);
  Bind(st.s, 2, child);
  BindBound(st.s, 3, from, -1);
  BindBound(st.s, 5, to, 9);
  if (sqlite3_step(st.s) != SQLITE_ROW) Fail(c->db, "count " + node);
  return sqlite3_column_int64(st.s, 0);
}

std::vector<StoredRecord> SqliteRecordStore::ReadFrom(const std::string& node, const std::string& child,
                                                     const CountBound& from, size_t limit) {
  if (!IsCountedChild(child)) throw StoreError("no count kept of " + child);
  if (!from.open && !from.number.is_number()) throw StoreError("a counted range is bounded by numbers");
  auto c = impl_->pool.Take();
  Statement st(c->readFrom.at(from.open || from.inclusive));
  Bind(st.s, 1, node);
  Bind(st.s, 2, child);
  BindBound(st.s, 3, from, -1);
  sqlite3_bind_int64(st.s, 5, static_cast<sqlite3_int64>(std::min<uint64_t>(limit, INT64_MAX)));
  return Collect(c->db, st.s, node);
}

}  // namespace km::online
