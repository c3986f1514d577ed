/*
 * Keeps records in one PostgreSQL table through a fixed pool of connections shared by the calling
 * threads. The constructor creates the table, then fills the pool with prepared connections.
 * ReadNode, ReadRecord and MergeRecord each take one lease, waiting while no connection is idle,
 * run a prepared statement by name through Exec, and give the connection back when the lease
 * leaves scope. A failed statement surfaces as StoreError, while a damaged stored value reads as
 * absent.
 */
#include "tools/server/PostgresRecordStore.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/online/MainThread.h"

using km::online::StoreError;
using json = nlohmann::json;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS records ("
    " node text NOT NULL, key text NOT NULL, owner text NOT NULL, value jsonb NOT NULL,"
    " PRIMARY KEY (node, key))";

// The top-level merge is jsonb's ||, nulls go as in every store; the WHERE keeps another
// device's record untouched, and then no row comes back.
constexpr const char* kMerge =
    "INSERT INTO records (node, key, owner, value) VALUES ($1, $2, $3, jsonb_strip_nulls($4::jsonb))"
    " ON CONFLICT (node, key) DO UPDATE SET value = jsonb_strip_nulls(records.value || $4::jsonb)"
    " WHERE records.owner = excluded.owner RETURNING 1";

std::string ErrorOf(PGconn* c) {
  std::string message = c ? PQerrorMessage(c) : "no connection";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Frees the result on every way out of a scope, throws included; PQclear accepts null.
struct Result {
  PGresult* r;
  ~Result() { PQclear(r); }
};

std::optional<json> ParseStored(const std::string& node, const std::string& key, const char* text) {
  // With exceptions off, bad text, or the empty string standing in for null, gives a discarded
  // value.
  json value = json::parse(text ? text : "", nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    km::online::WorkerWarning(km::Str("[server] stored record ", node, "/", key, " is damaged; it reads as absent"));
    return std::nullopt;
  }
  return value;
}

}  // namespace

struct PostgresRecordStore::Impl {
  std::string url;
  // all keeps each pooled connection for the final close; idle holds those not on lease and is
  // guarded by mutex.
  std::vector<PGconn*> all, idle;
  std::mutex mutex;
  std::condition_variable returned;

  PGconn* Connect() {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      // The message belongs to the connection, so it is copied before PQfinish.
      std::string why = ErrorOf(c);
      PQfinish(c);
      throw StoreError("cannot connect to PostgreSQL: " + why);
    }
    Prepare(c);
    return c;
  }

  // Prepared statements live in the database session, so a new or reset connection needs them
  // again. The records table must already exist, or preparing fails.
  static void Prepare(PGconn* c) {
    const struct { const char* name; const char* sql; int params; } statements[] = {
        {"read_node", "SELECT key, value::text FROM records WHERE node = $1 ORDER BY key COLLATE \"C\"", 1},
        {"read_record", "SELECT value::text FROM records WHERE node = $1 AND key = $2", 2},
        {"merge", kMerge, 4}};
    for (auto& s : statements) {
      Result r{PQprepare(c, s.name, s.sql, s.params, nullptr)};
      if (PQresultStatus(r.r) != PGRES_COMMAND_OK) throw StoreError(std::string("prepare: ") + ErrorOf(c));
    }
  }

  struct Lease {
    Impl& impl;
    PGconn* c;
    ~Lease() {
      {
        // The lock ends before the notify, so the woken thread need not wait for it.
        std::lock_guard<std::mutex> lock(impl.mutex);
        impl.idle.push_back(c);
      }
      impl.returned.notify_one();
    }
  };

  // Blocks with no time limit, so a thread must not take a second lease while holding one.
  Lease Take() {
    std::unique_lock<std::mutex> lock(mutex);
    returned.wait(lock, [&] { return !idle.empty(); });
    PGconn* c = idle.back();
    idle.pop_back();
    // Built directly in the caller's variable, so no temporary's destructor returns the connection
    // early.
    return Lease{*this, c};
  }

  // Runs a prepared statement; a connection the database dropped is reset and tried once more.
  PGresult* Exec(Lease& lease, const char* name, std::initializer_list<const std::string*> params) {
    // Only pointers are kept, so the caller's strings must outlive the call.
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const std::string* p : params) {
      values.push_back(p->c_str());
      lengths.push_back(static_cast<int>(p->size()));
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      PGresult* r = PQexecPrepared(lease.c, name, static_cast<int>(values.size()), values.data(), lengths.data(),
                                   nullptr, 0);
      ExecStatusType status = PQresultStatus(r);
      if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return r;
      PQclear(r);
      // An error on a live connection is not retried; only a lost connection gets the second
      // attempt.
      if (PQstatus(lease.c) == CONNECTION_OK || attempt == 1) break;
      PQreset(lease.c);
      if (PQstatus(lease.c) != CONNECTION_OK) break;
      Prepare(lease.c);
    }
    throw StoreError(std::string(name) + ": " + ErrorOf(lease.c));
  }
};

PostgresRecordStore::PostgresRecordStore(const std::string& url, int connections) : impl_(std::make_unique<Impl>()) {
  impl_->url = url;
  try {
    PGconn* first = PQconnectdb(url.c_str());
    if (PQstatus(first) != CONNECTION_OK) {
      std::string why = ErrorOf(first);
      PQfinish(first);
      throw StoreError("cannot connect to PostgreSQL: " + why);
    }
    // Several servers may start together on a fresh database: the lock lets one create the table.
    for (const char* sql : {"SELECT pg_advisory_lock(7231)", kSchema, "SELECT pg_advisory_unlock(7231)"}) {
      Result r{PQexec(first, sql)};
      if (PQresultStatus(r.r) != PGRES_COMMAND_OK && PQresultStatus(r.r) != PGRES_TUPLES_OK) {
        std::string why = ErrorOf(first);
        // Closing the session also releases the advisory lock if creating the table failed while
        // it was held.
        PQfinish(first);
        throw StoreError("cannot create the records table: " + why);
      }
    }
    Impl::Prepare(first);
    impl_->all.push_back(first);
    // The first connection counts towards the pool: 16 opens 15 more, and 0 or less leaves one.
    for (int i = 1; i < std::max(1, connections); ++i) impl_->all.push_back(impl_->Connect());
  } catch (...) {
    // The destructor does not run when the constructor throws, so pooled connections are closed
    // here.
    for (PGconn* c : impl_->all) PQfinish(c);
    throw;
  }
  impl_->idle = impl_->all;
}

PostgresRecordStore::~PostgresRecordStore() {
  for (PGconn* c : impl_->all) PQfinish(c);
}

std::vector<std::pair<std::string, json>> PostgresRecordStore::ReadNode(const std::string& node) {
  auto lease = impl_->Take();
  Result r{impl_->Exec(lease, "read_node", {&node})};
  std::vector<std::pair<std::string, json>> out;
  for (int i = 0, n = PQntuples(r.r); i < n; ++i) {
    std::string key = PQgetvalue(r.r, i, 0);
    // A damaged record is left out; the rest of the node still comes back.
    if (auto value = ParseStored(node, key, PQgetvalue(r.r, i, 1))) out.emplace_back(std::move(key), std::move(*value));
  }
  return out;
}

std::optional<json> PostgresRecordStore::ReadRecord(const std::string& node, const std::string& key) {
  auto lease = impl_->Take();
  Result r{impl_->Exec(lease, "read_record", {&node, &key})};
  if (PQntuples(r.r) == 0) return std::nullopt;
  return ParseStored(node, key, PQgetvalue(r.r, 0, 0));
}

km::online::RecordStore::Merge PostgresRecordStore::MergeRecord(const std::string& node, const std::string& key,
                                                                const std::string& ownerDigest,
                                                                const json& children) {
  // Removing a child is a null in the merge; jsonb_strip_nulls then drops it from the record.
  std::string value = children.dump(-1, ' ', false, json::error_handler_t::replace);
  auto lease = impl_->Take();
  // Merging {"b":null,"c":3} into {"a":1,"b":2} stores {"a":1,"c":3}. An insert or update returns
  // one row, a differing owner none.
  Result r{impl_->Exec(lease, "merge", {&node, &key, &ownerDigest, &value})};
  return PQntuples(r.r) == 1 ? Merge::Written : Merge::NotOwner;
}
