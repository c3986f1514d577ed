/*
 * Keeps JSON records in PostgreSQL and answers reads, merges, ordered listings and counts through
 * prepared statements. The constructor connects, brings the schema up to date, prepares the
 * statements on each pooled connection and then starts a thread that vacuums the count table. A
 * public method leases a connection, runs a statement by name through Impl::Exec and turns the
 * rows into records or numbers; a failure comes out as StoreError. Merges run in one database
 * function, and a trigger copies the counted children into record_order, which CountRange and
 * ReadFrom search. Statement names are put together both where they are prepared and where they
 * are run, so the two spellings must change together.
 */
#include "tools/server/PostgresRecordStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/Log.h"
#include "platform/online/ConnectionPool.h"
#include "platform/online/MainThread.h"

using km::online::StoredRecord;
using km::online::StoreError;
using json = nlohmann::json;

namespace {

// The protocol's order of an indexed child as SQL expressions, written once so that the index
// and the queries that must use it spell them identically. Numbers go as numeric, which keeps
// any JSON number exact and in order.
std::string RankOf(const std::string& child) {
  // A missing child makes jsonb_typeof null, which falls to ELSE and ranks 0 like a JSON null;
  // false is 1, true 2. The child's name goes into the SQL as written, so it must not hold a
  // quote.
  std::string v = "value->'" + child + "'";
  return "(CASE jsonb_typeof(" + v + ") WHEN 'boolean' THEN (CASE WHEN " + v +
         " = 'true'::jsonb THEN 2 ELSE 1 END) WHEN 'number' THEN 3 WHEN 'string' THEN 4"
         " WHEN 'object' THEN 5 WHEN 'array' THEN 5 ELSE 0 END)";
}
// The CASE guards the cast: a string such as "abc" gives null here instead of failing the whole
// statement, and the rank before it has already set it apart from the numbers.
std::string NumberOf(const std::string& child) {
  return "(CASE WHEN jsonb_typeof(value->'" + child + "') = 'number' THEN (value->>'" + child + "')::numeric END)";
}
// Collation "C" compares bytes, so the order does not depend on the locale the database was made
// with.
std::string TextOf(const std::string& child) {
  return "((CASE WHEN jsonb_typeof(value->'" + child + "') = 'string' THEN value->>'" + child +
         "' END) COLLATE \"C\")";
}

// For the last records every term is turned to DESC, not just the first, so that the index can be
// walked backwards and LIMIT keeps the far end. The rows then come in descending order, and
// ReadOrdered turns them round.
std::string OrderedSql(const std::string& child, bool last) {
  const char* dir = last ? " DESC" : " ASC";
  std::string order = child == "$key" ? std::string("key COLLATE \"C\"") + dir
                                      : RankOf(child) + dir + ", " + NumberOf(child) + dir + ", " + TextOf(child) +
                                            dir + ", key COLLATE \"C\"" + dir;
  return "SELECT key, value::text, owner FROM records WHERE node = $1 ORDER BY " + order + " LIMIT $2";
}

// These run at every start, hence IF NOT EXISTS. An index is recognised by its name alone:
// changing an expression in RankOf, NumberOf or TextOf does not rebuild an index that exists, and
// the queries would then no longer match it.
std::vector<std::string> SchemaStatements() {
  std::vector<std::string> sql = {
      "CREATE TABLE IF NOT EXISTS records ("
      " node text NOT NULL, key text NOT NULL, owner text NOT NULL, value jsonb NOT NULL,"
      " PRIMARY KEY (node, key))",
      "CREATE INDEX IF NOT EXISTS records_by_key ON records (node, key COLLATE \"C\")",
      "CREATE INDEX IF NOT EXISTS records_by_owner ON records (owner, node)"};
  // The node leads each index because every ordered query fixes it, leaving the rest of the
  // columns in the order that the query sorts by.
  for (const std::string& child : km::online::IndexedChildren())
    sql.push_back("CREATE INDEX IF NOT EXISTS records_by_" + child + " ON records (node, " + RankOf(child) + ", " +
                  NumberOf(child) + ", " + TextOf(child) + ", key COLLATE \"C\")");
  return sql;
}

// A database made before device parts were held gets its holders from the records it has: per
// node and device part, the owner of the earliest record that names that device as its own.
constexpr const char* kClaims =
    "CREATE TABLE device_claims (node text NOT NULL, device text NOT NULL, owner text NOT NULL,"
    " PRIMARY KEY (node, device))";
// The device part is what follows the key's last underscore: "a_7_xyz" gives "xyz". A key without
// an underscore gives null and one ending in an underscore gives an empty text; both are left out.
// DISTINCT ON keeps the first row of each node and device, so the ORDER BY is what picks the
// holder.
constexpr const char* kClaimExisting =
    "INSERT INTO device_claims (node, device, owner)"
    " SELECT DISTINCT ON (node, device) node, device, owner FROM"
    " (SELECT node, substring(key from '_([^_]*)$') AS device, owner, value->>'deviceId' AS named,"
    "  CASE WHEN jsonb_typeof(value->'ts') = 'number' THEN (value->>'ts')::numeric END AS ts FROM records) r"
    " WHERE device IS NOT NULL AND device <> ''"
    " ORDER BY node, device, (named = device) DESC NULLS LAST, ts ASC NULLS LAST"
    " ON CONFLICT DO NOTHING";

// The whole merge in one round trip. Results: 0 written, 1 another owner's record, 2 the device
// part is another owner's, 3 the record would grow past the cap, 4 the owner has made too many.
// The top-level merge is jsonb's ||; nulls go as in every store.
constexpr const char* kMergeFunction = R"(
CREATE OR REPLACE FUNCTION kotamoto_merge(p_node text, p_key text, p_owner text, p_children jsonb,
    p_device text, p_max_bytes int, p_max_records int) RETURNS int LANGUAGE plpgsql AS $$
DECLARE
  current_owner text;
  current_value jsonb;
  merged jsonb;
  holder text;
BEGIN
  FOR attempt IN 1..2 LOOP
    SELECT owner, value INTO current_owner, current_value FROM records
      WHERE node = p_node AND key = p_key FOR UPDATE;
    IF FOUND THEN
      IF current_owner <> p_owner THEN RETURN 1; END IF;
      merged := jsonb_strip_nulls(current_value || p_children);
      IF p_max_bytes > 0 AND octet_length(merged::text) > p_max_bytes THEN RETURN 3; END IF;
      UPDATE records SET value = merged WHERE node = p_node AND key = p_key;
      RETURN 0;
    END IF;
    IF p_max_records > 0 AND
       (SELECT count(*) FROM records WHERE owner = p_owner AND node = p_node) >= p_max_records THEN
      RETURN 4;
    END IF;
    IF p_device <> '' THEN
      INSERT INTO device_claims (node, device, owner) VALUES (p_node, p_device, p_owner) ON CONFLICT DO NOTHING;
      SELECT owner INTO holder FROM device_claims WHERE node = p_node AND device = p_device;
      IF holder <> p_owner THEN RETURN 2; END IF;
    END IF;
    merged := jsonb_strip_nulls(p_children);
    IF p_max_bytes > 0 AND octet_length(merged::text) > p_max_bytes THEN RETURN 3; END IF;
    INSERT INTO records (node, key, owner, value) VALUES (p_node, p_key, p_owner, merged)
      ON CONFLICT (node, key) DO NOTHING;
    IF FOUND THEN RETURN 0; END IF;
    -- Another writer made the record meanwhile: the next round merges into theirs or refuses.
  END LOOP;
  RETURN 1;
END $$)";

// The counted children's values in a table of their own, kept by a trigger on every write: an
// index on expressions over the record cannot be counted without visiting each record it lists,
// while one on plain columns can be counted from the index alone.
std::string CountedArray() {
  // Two children a and b give ARRAY['a', 'b']::text[]. The cast also lets an empty list stand,
  // since PostgreSQL cannot tell the type of a bare ARRAY[].
  std::string list;
  for (const std::string& child : km::online::CountedChildren()) list += (list.empty() ? "'" : ", '") + child + "'";
  return "ARRAY[" + list + "]::text[]";
}

// The same ranks as RankOf, for any jsonb expression, because the trigger has the child's name in
// a variable. CountRange and ReadFrom send 3 for a number, so these values must stay in step with
// them.
std::string RankIn(const std::string& v) {
  return "(CASE jsonb_typeof(" + v + ") WHEN 'boolean' THEN (CASE WHEN " + v +
         " = 'true'::jsonb THEN 2 ELSE 1 END) WHEN 'number' THEN 3 WHEN 'string' THEN 4"
         " WHEN 'object' THEN 5 WHEN 'array' THEN 5 ELSE 0 END)";
}
// Going through text to numeric keeps the digits exact; the CASE keeps other types away from the
// cast.
std::string NumberIn(const std::string& v) {
  return "(CASE WHEN jsonb_typeof(" + v + ") = 'number' THEN (" + v + ")::text::numeric END)";
}
// The empty path with #>> takes out the string itself; a cast to text would leave its JSON quotes
// on.
std::string TextIn(const std::string& v) {
  return "(CASE WHEN jsonb_typeof(" + v + ") = 'string' THEN (" + v + ") #>> '{}' END)";
}

// CreateSchema runs these in one transaction and only while record_order does not exist, so a
// change to the counted children or the trigger does not reach a database that already has the
// table. Creating the trigger locks out writers to records until the commit, so no write falls
// between it and the final INSERT that fills in the existing records.
std::vector<std::string> CountTableStatements() {
  // c is the trigger's loop variable. A record without the child still gets a row, with rank 0,
  // and an update that leaves a child as it was skips that child's row, which spares the index and
  // the pages' all-visible marks.
  std::string v = "NEW.value->c";
  return {
      "CREATE TABLE record_order (node text NOT NULL, child text NOT NULL, key text NOT NULL, rank int NOT NULL,"
      " num numeric, txt text COLLATE \"C\", PRIMARY KEY (node, child, key))"
      // A count is read from the index alone only where the table's pages are marked all-visible:
      // vacuumed after a small share of changes rather than the usual fifth.
      " WITH (autovacuum_vacuum_scale_factor = 0.02, autovacuum_vacuum_insert_scale_factor = 0.02)",
      "CREATE INDEX record_order_by_value ON record_order (node, child, rank, num, txt, key COLLATE \"C\")",
      "CREATE OR REPLACE FUNCTION kotamoto_order() RETURNS trigger LANGUAGE plpgsql AS $$\n"
      "DECLARE c text;\n"
      "BEGIN\n"
      "  IF TG_OP = 'DELETE' THEN\n"
      "    DELETE FROM record_order WHERE node = OLD.node AND child = ANY(" + CountedArray() + ") AND key = OLD.key;\n"
      "    RETURN NULL;\n"
      "  END IF;\n"
      "  FOREACH c IN ARRAY " + CountedArray() + " LOOP\n"
      "    CONTINUE WHEN TG_OP = 'UPDATE' AND (OLD.value->c) IS NOT DISTINCT FROM (NEW.value->c);\n"
      "    INSERT INTO record_order (node, child, key, rank, num, txt) VALUES (NEW.node, c, NEW.key, " + RankIn(v) +
          ", " + NumberIn(v) + ", " + TextIn(v) + ")\n"
      "      ON CONFLICT (node, child, key) DO UPDATE SET rank = excluded.rank, num = excluded.num, txt = excluded.txt;\n"
      "  END LOOP;\n"
      "  RETURN NULL;\n"
      "END $$",
      "CREATE TRIGGER record_order_sync AFTER INSERT OR DELETE OR UPDATE OF value ON records"
      " FOR EACH ROW EXECUTE FUNCTION kotamoto_order()",
      "INSERT INTO record_order (node, child, key, rank, num, txt) SELECT r.node, c, r.key, " + RankIn("r.value->c") +
          ", " + NumberIn("r.value->c") + ", " + TextIn("r.value->c") + " FROM records r CROSS JOIN unnest(" +
          CountedArray() + ") AS c"};
}

// The records between two bounds of a counted child's order. An open bound is written as a rank
// beyond every record's (-1 below, 9 above), so that one statement serves every range; between two
// numbers the rank is fixed, which the index seeks to and counts along faster.
std::string CountSql(bool fromInclusive, bool toInclusive, bool numbers) {
  // From 10 inclusive with no upper bound becomes (rank, num) >= (3, 10) AND (rank, num) <= (9,
  // 0). That takes in strings and objects too, as their ranks 4 and 5 lie above the numbers; their
  // null num does not matter because the rank already decides.
  const char* from = fromInclusive ? ">=" : ">";
  const char* to = toInclusive ? "<=" : "<";
  // The test on $5 looks idle but keeps both forms at the same six parameters: PostgreSQL cannot
  // prepare a statement that skips a parameter whose type it then cannot tell.
  std::string range = numbers ? std::string("rank = $3::int AND $5::int = $3::int AND num ") + from +
                                    " $4::numeric AND num " + to + " $6::numeric"
                              : std::string("(rank, num) ") + from + " ($3::int, $4::numeric) AND (rank, num) " + to +
                                    " ($5::int, $6::numeric)";
  return "SELECT count(*) FROM record_order WHERE node = $1 AND child = $2 AND " + range;
}

// The records from a bound of a counted child's order on, first ones first, found through the
// same table's index.
std::string ReadFromSql(bool inclusive) {
  // An exclusive bound passes over every record with that number, whatever its key: after 10, the
  // values 10, 10, 12 give just 12. Text and key in the ORDER BY settle ties.
  return std::string("SELECT r.key, r.value::text, r.owner FROM record_order o JOIN records r ON r.node = o.node AND"
                     " r.key = o.key WHERE o.node = $1 AND o.child = $2 AND (o.rank, o.num) ") +
         (inclusive ? ">=" : ">") +
         " ($3::int, $4::numeric) ORDER BY o.rank, o.num, o.txt COLLATE \"C\", o.key COLLATE \"C\" LIMIT $5";
}

// Returns a copy, which outlives the connection; libpq's messages end in a newline that would
// break a log line.
std::string ErrorOf(PGconn* c) {
  std::string message = c ? PQerrorMessage(c) : "no connection";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Owns a libpq result and frees it on every way out, exceptions included; a null result is fine
// for PQclear. A copy would free it twice.
struct Result {
  PGresult* r;
  ~Result() { PQclear(r); }
};

// Owns one connection and closes it. Copying it would close it twice, so the pool is handed
// unique_ptrs.
struct PgConnection {
  PGconn* c = nullptr;
  ~PgConnection() { PQfinish(c); }
};

// Parses without throwing, so that one damaged row costs a warning and not the whole read.
// Anything but an object counts as damaged.
std::optional<json> ParseStored(const std::string& node, const std::string& key, const char* text) {
  json value = json::parse(text ? text : "", nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    km::online::WorkerWarning(km::Str("[server] stored record ", node, "/", key, " is damaged; it reads as absent"));
    return std::nullopt;
  }
  return value;
}

// Expects the columns key, value as text and owner in that order, which every record query here
// must select. Damaged rows are dropped after LIMIT has been applied, so the list can be shorter
// than the limit although more records exist.
std::vector<StoredRecord> Collect(PGresult* r, const std::string& node) {
  std::vector<StoredRecord> out;
  for (int i = 0, n = PQntuples(r); i < n; ++i) {
    std::string key = PQgetvalue(r, i, 0);
    if (auto value = ParseStored(node, key, PQgetvalue(r, i, 1))) out.push_back({key, std::move(*value), PQgetvalue(r, i, 2)});
  }
  return out;
}

// PQconnectdb hands back an object even when connecting fails, so it must be finished here, after
// its message has been copied. On success the caller owns the connection.
PGconn* ConnectOrThrow(const std::string& url) {
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string why = ErrorOf(c);
    PQfinish(c);
    throw StoreError("cannot connect to PostgreSQL: " + why);
  }
  return c;
}

// For statements without parameters. Rows count as success too, since the advisory lock calls are
// SELECTs.
void Run(PGconn* c, const std::string& sql, const char* what) {
  Result r{PQexec(c, sql.c_str())};
  if (PQresultStatus(r.r) != PGRES_COMMAND_OK && PQresultStatus(r.r) != PGRES_TUPLES_OK)
    throw StoreError(std::string(what) + ": " + ErrorOf(c));
}

// The advisory lock belongs to the session, not to a transaction: neither COMMIT nor ROLLBACK lets
// it go, so each way out unlocks it on this same connection.
void CreateSchema(PGconn* c) {
  // Several servers may start together on a fresh database: the lock lets one create the tables.
  Run(c, "SELECT pg_advisory_lock(7231)", "cannot create the records table");
  try {
    for (const std::string& sql : SchemaStatements()) Run(c, sql, "cannot create the records table");
    // to_regclass gives null for a table that does not exist, so "t" means it has yet to be made.
    Result probe{PQexec(c, "SELECT to_regclass('device_claims') IS NULL")};
    if (PQresultStatus(probe.r) == PGRES_TUPLES_OK && std::string(PQgetvalue(probe.r, 0, 0)) == "t") {
      // Table and contents are committed together. Otherwise a stop in between would leave an
      // empty table that the probe takes for finished at the next start.
      Run(c, "BEGIN", "cannot create the device table");
      Run(c, kClaims, "cannot create the device table");
      Run(c, kClaimExisting, "cannot create the device table");
      Run(c, "COMMIT", "cannot create the device table");
    }
    Result counted{PQexec(c, "SELECT to_regclass('record_order') IS NULL")};
    if (PQresultStatus(counted.r) == PGRES_TUPLES_OK && std::string(PQgetvalue(counted.r, 0, 0)) == "t") {
      Run(c, "BEGIN", "cannot create the count table");
      for (const std::string& sql : CountTableStatements()) Run(c, sql, "cannot create the count table");
      Run(c, "COMMIT", "cannot create the count table");
    }
    // Replaced at each start, so an edited body reaches existing databases. Changed parameter
    // types would make a second function beside the old one instead.
    Run(c, kMergeFunction, "cannot create the merge function");
  } catch (...) {
    // The rollback must come first: a failed transaction refuses every other statement, the unlock
    // included. Outside a transaction it merely draws a warning.
    PQexec(c, "ROLLBACK");
    PQexec(c, "SELECT pg_advisory_unlock(7231)");
    throw;
  }
  Run(c, "SELECT pg_advisory_unlock(7231)", "cannot create the records table");
}

}  // namespace

// Counts are read from the count table's index alone only on pages marked all-visible, which
// takes a vacuum after every change; left to the database's own schedule a count after a burst of
// new riders visits every row it counts for a minute or more. So the table is vacuumed here, on a
// connection of its own, within a few seconds of a write (a vacuum passes the pages already
// marked at once). Another server vacuuming it at the same moment is left to it.
namespace {
class CountTableUpkeep {
 public:
  explicit CountTableUpkeep(std::string url) : url_(std::move(url)), thread_([this] { Run(); }) {}
  // The flag is set under the mutex so that the thread cannot miss the wake-up between testing it
  // and going to sleep. The join waits for a vacuum under way.
  ~CountTableUpkeep() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Called from the threads that write. It takes no lock and wakes nobody, so a burst of writes
  // costs one flag and one vacuum at the next round.
  void Changed() { changed_.store(true, std::memory_order_relaxed); }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false after five seconds without a stop, which is when a round of work is due, and
    // true once stopping_ is set.
    while (!wake_.wait_for(lock, std::chrono::seconds(5), [this] { return stopping_; })) {
      // Cleared before the vacuum, so a write that lands during it sets the flag again and gets
      // the next round.
      if (!changed_.exchange(false)) continue;
      // The destructor needs this mutex to set stopping_; the next wait tests the flag before
      // sleeping.
      lock.unlock();
      Vacuum();
      lock.lock();
    }
  }
  void Vacuum() {
    // Connects on first use and again after a loss. If that fails too, the command below fails and
    // is reported like any other failure.
    if (!connection_.c || PQstatus(connection_.c) != CONNECTION_OK) {
      PQfinish(connection_.c);
      connection_.c = PQconnectdb(url_.c_str());
    }
    // Sent on its own, as VACUUM cannot run inside a transaction block.
    Result r{PQexec(connection_.c, "VACUUM (SKIP_LOCKED) record_order")};
    bool ok = PQresultStatus(r.r) == PGRES_COMMAND_OK;
    // Said once per spell of failures: the database being away is logged by the requests already.
    if (!ok && !failing_) km::online::WorkerWarning("[server] the count table could not be vacuumed: " + ErrorOf(connection_.c));
    failing_ = !ok;
  }

  std::string url_;
  // Used by the upkeep thread alone, so it needs no lock.
  PgConnection connection_;
  std::atomic<bool> changed_{false};
  bool failing_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // Declared last: the thread starts in the constructor and uses the members above, which must
  // exist by then.
  std::thread thread_;
};
}  // namespace

struct PostgresRecordStore::Impl {
  std::string url;
  km::online::ConnectionPool<PgConnection> pool;
  std::unique_ptr<CountTableUpkeep> upkeep;  // last: stopped before the pool goes

  // Prepared statements live in one database session, so this runs on each new connection and
  // again after a reset. Parameter types are left for the server to work out from the columns and
  // casts.
  static void Prepare(PGconn* c) {
    std::vector<std::pair<std::string, std::string>> statements = {
        {"read_node", "SELECT key, value::text, owner FROM records WHERE node = $1 ORDER BY key COLLATE \"C\" LIMIT $2"},
        {"read_record", "SELECT key, value::text, owner FROM records WHERE node = $1 AND key = $2"},
        {"merge", "SELECT kotamoto_merge($1, $2, $3, $4::jsonb, $5, $6::int, $7::int)"},
        {"count_nodes", "SELECT node, count(*) FROM records GROUP BY node ORDER BY node"}};
    // Eight statements, one for each mix of bounds; from inclusive, to exclusive, both numbers is
    // "count_from_before_numbers". CountRange builds the same names.
    for (bool from : {false, true})
      for (bool to : {false, true})
        for (bool numbers : {false, true})
          statements.emplace_back(std::string("count_") + (from ? "from" : "after") + (to ? "_to" : "_before") +
                                      (numbers ? "_numbers" : ""),
                                  CountSql(from, to, numbers));
    for (bool inclusive : {false, true})
      statements.emplace_back(std::string("read_") + (inclusive ? "from" : "after"), ReadFromSql(inclusive));
    for (bool last : {false, true}) {
      statements.emplace_back(std::string("ordered_$key_") + (last ? "last" : "first"), OrderedSql("$key", last));
      for (const std::string& child : km::online::IndexedChildren())
        statements.emplace_back("ordered_" + child + (last ? "_last" : "_first"), OrderedSql(child, last));
    }
    for (auto& [name, sql] : statements) {
      Result r{PQprepare(c, name.c_str(), sql.c_str(), 0, nullptr)};
      if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw StoreError("prepare: " + ErrorOf(c));
    }
  }

  // Runs a prepared statement; a connection the database dropped is reset and tried once more.
  PGresult* Exec(PgConnection& lease, const std::string& name, std::initializer_list<const std::string*> params) {
    // Holds pointers into the caller's strings, which must live until the call returns. All
    // parameters travel as text, and the SQL casts turn them into numbers where needed.
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const std::string* p : params) {
      values.push_back(p->c_str());
      lengths.push_back(static_cast<int>(p->size()));
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      PGresult* r = PQexecPrepared(lease.c, name.c_str(), static_cast<int>(values.size()), values.data(),
                                   lengths.data(), nullptr, 0);
      ExecStatusType status = PQresultStatus(r);
      // The caller owns the result and wraps it in Result.
      if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return r;
      PQclear(r);
      // An error on a live connection is the statement's own and would only repeat, so just a lost
      // connection earns the second try. The first run may have committed before the link broke,
      // so whatever is prepared here must bear being run twice.
      if (PQstatus(lease.c) == CONNECTION_OK || attempt == 1) break;
      PQreset(lease.c);
      if (PQstatus(lease.c) != CONNECTION_OK) break;
      // The reset opened a new session, which has none of the statements yet.
      Prepare(lease.c);
    }
    throw StoreError(name + ": " + ErrorOf(lease.c));
  }
};

// The order matters: preparing needs the tables and the merge function, so the schema is created
// on the first connection before anything is prepared.
PostgresRecordStore::PostgresRecordStore(const std::string& url, int connections) : impl_(std::make_unique<Impl>()) {
  impl_->url = url;
  auto first = std::make_unique<PgConnection>();
  first->c = ConnectOrThrow(url);
  CreateSchema(first->c);
  Impl::Prepare(first->c);
  impl_->pool.Add(std::move(first));
  // Starts at 1 because the first connection is already in the pool: 4 asks for three more, while
  // 0 or a negative number still leaves one.
  for (int i = 1; i < std::max(1, connections); ++i) {
    auto more = std::make_unique<PgConnection>();
    more->c = ConnectOrThrow(url);
    Impl::Prepare(more->c);
    impl_->pool.Add(std::move(more));
  }
  impl_->upkeep = std::make_unique<CountTableUpkeep>(url);
}

PostgresRecordStore::~PostgresRecordStore() = default;

std::vector<StoredRecord> PostgresRecordStore::ReadNode(const std::string& node, size_t max) {
  auto lease = impl_->pool.Take();
  // LIMIT takes a signed 64-bit number, so the largest size_t, often meant as "no limit", is
  // lowered to fit.
  std::string limit = std::to_string(std::min<size_t>(max, INT64_MAX));
  Result r{impl_->Exec(*lease, "read_node", {&node, &limit})};
  return Collect(r.r, node);
}

std::vector<StoredRecord> PostgresRecordStore::ReadOrdered(const std::string& node, const std::string& child,
                                                           size_t limit, bool last) {
  // Statements were prepared for $key and the indexed children, so another name would fail in the
  // database.
  if (child != "$key" && !km::online::IsIndexedChild(child)) throw StoreError("no index on " + child);
  auto lease = impl_->pool.Take();
  std::string count = std::to_string(std::min<size_t>(limit, INT64_MAX));
  Result r{impl_->Exec(*lease, "ordered_" + child + (last ? "_last" : "_first"), {&node, &count})};
  std::vector<StoredRecord> out = Collect(r.r, node);
  // For keys a, b, c, d and a limit of 2 the query gives d, c; the caller gets c, d, ascending as
  // for the first ones.
  if (last) std::reverse(out.begin(), out.end());
  return out;
}

// The primary key allows one row at most. A damaged record gives nullopt, just as an absent one
// does.
std::optional<StoredRecord> PostgresRecordStore::ReadRecord(const std::string& node, const std::string& key) {
  auto lease = impl_->pool.Take();
  Result r{impl_->Exec(*lease, "read_record", {&node, &key})};
  std::vector<StoredRecord> found = Collect(r.r, node);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

km::online::RecordStore::Merge PostgresRecordStore::MergeRecord(const std::string& node, const std::string& key,
                                                                const std::string& ownerDigest, const json& children,
                                                                const km::online::MergeRules& rules) {
  // Replaces invalid UTF-8 instead of throwing, as dump does by default.
  std::string value = children.dump(-1, ' ', false, json::error_handler_t::replace);
  // The function takes an int, so larger caps are lowered to its maximum. 0 switches the size
  // check off there, as it does for the number of records.
  std::string maxBytes = std::to_string(std::min<size_t>(rules.maxRecordBytes, INT32_MAX));
  std::string maxRecords = std::to_string(rules.maxRecordsPerOwner);
  auto lease = impl_->pool.Take();
  Result r{impl_->Exec(*lease, "merge", {&node, &key, &ownerDigest, &value, &rules.device, &maxBytes, &maxRecords})};
  // Set after refusals as well; at worst that costs a vacuum with nothing to do.
  impl_->upkeep->Changed();
  // The numbers are those kotamoto_merge returns. 1, an unknown number or an answer without
  // exactly one row ends as NotOwner, so Written is reported only for a clear 0.
  switch (PQntuples(r.r) == 1 ? std::atoi(PQgetvalue(r.r, 0, 0)) : 1) {
    case 0: return Merge::Written;
    case 2: return Merge::DeviceTaken;
    case 3: return Merge::TooLarge;
    case 4: return Merge::TooMany;
    default: return Merge::NotOwner;
  }
}

std::vector<std::pair<std::string, int64_t>> PostgresRecordStore::CountByNode() {
  auto lease = impl_->pool.Take();
  Result r{impl_->Exec(*lease, "count_nodes", {})};
  std::vector<std::pair<std::string, int64_t>> out;
  for (int i = 0, n = PQntuples(r.r); i < n; ++i) out.emplace_back(PQgetvalue(r.r, i, 0), std::atoll(PQgetvalue(r.r, i, 1)));
  return out;
}

int64_t PostgresRecordStore::CountRange(const std::string& node, const std::string& child,
                                        const km::online::CountBound& from, const km::online::CountBound& to) {
  if (!km::online::IsCountedChild(child)) throw StoreError("no count kept of " + child);
  if ((!from.open && !from.number.is_number()) || (!to.open && !to.number.is_number()))
    throw StoreError("a counted range is bounded by numbers");
  // 3 is the rank of numbers. An open end uses -1 or 9, which no record has, so the 0 beside it is
  // never compared. From 10 with no upper bound sends 3, 10, 9, 0.
  std::string fromRank = from.open ? "-1" : "3", fromNumber = from.open ? "0" : from.number.dump();
  std::string toRank = to.open ? "9" : "3", toNumber = to.open ? "0" : to.number.dump();
  // An open end takes the inclusive name, as both would count the same. With the lower bound 10
  // inclusive and the upper one open this gives "count_from_to".
  std::string name = std::string("count_") + (from.open || from.inclusive ? "from" : "after") +
                     (to.open || to.inclusive ? "_to" : "_before") + (!from.open && !to.open ? "_numbers" : "");
  auto lease = impl_->pool.Take();
  Result r{impl_->Exec(*lease, name, {&node, &child, &fromRank, &fromNumber, &toRank, &toNumber})};
  if (PQntuples(r.r) != 1) throw StoreError("count " + node + ": no answer");
  return std::atoll(PQgetvalue(r.r, 0, 0));
}

std::vector<StoredRecord> PostgresRecordStore::ReadFrom(const std::string& node, const std::string& child,
                                                        const km::online::CountBound& from, size_t limit) {
  if (!km::online::IsCountedChild(child)) throw StoreError("no count kept of " + child);
  if (!from.open && !from.number.is_number()) throw StoreError("a counted range is bounded by numbers");
  // Encoded as in CountRange. With an open bound the list begins with the records that lack the
  // child, at rank 0, and there is no upper bound, so strings and objects follow the numbers.
  std::string rank = from.open ? "-1" : "3", number = from.open ? "0" : from.number.dump();
  std::string count = std::to_string(std::min<size_t>(limit, INT64_MAX));
  auto lease = impl_->pool.Take();
  Result r{impl_->Exec(*lease, std::string("read_") + (from.open || from.inclusive ? "from" : "after"),
                       {&node, &child, &rank, &number, &count})};
  return Collect(r.r, node);
}
