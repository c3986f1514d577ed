#include <sqlite3.h>

#include <condition_variable>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/online/MainThread.h"
#include "platform/online/RecordStore.h"
#include "platform/online/Secret.h"

namespace km::online {
namespace {

using json = nlohmann::json;

json StripNulls(const json& value) {
  if (!value.is_object()) return value;
  json out = json::object();
  for (auto it = value.begin(); it != value.end(); ++it)
    if (!it.value().is_null()) out[it.key()] = StripNulls(it.value());
  return out;
}

// One connection with its statements, prepared once: the SQL text never holds a value, every
// value goes in through a bound parameter.
struct Connection {
  sqlite3* db = nullptr;
  sqlite3_stmt* readNode = nullptr;
  sqlite3_stmt* readRecord = nullptr;
  sqlite3_stmt* readOwned = nullptr;
  sqlite3_stmt* upsert = nullptr;

  ~Connection() {
    for (sqlite3_stmt* s : {readNode, readRecord, readOwned, upsert}) sqlite3_finalize(s);
    if (db) sqlite3_close(db);
  }
};

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  int code = db ? sqlite3_errcode(db) : SQLITE_CANTOPEN;
  std::string message = what + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
  throw StoreError(message, code == SQLITE_NOTADB || code == SQLITE_CORRUPT);
}

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, sql);
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) Fail(db, "prepare");
  return stmt;
}

void Bind(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string Column(sqlite3_stmt* stmt, int index) {
  const unsigned char* text = sqlite3_column_text(stmt, index);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, index)))
              : std::string();
}

// Resets the statement whatever way the scope is left.
struct Statement {
  sqlite3_stmt* s;
  explicit Statement(sqlite3_stmt* stmt) : s(stmt) {}
  ~Statement() {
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

}  // namespace

void MergeChildren(json& record, const json& children) {
  if (!record.is_object()) record = json::object();
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it.value().is_null())
      record.erase(it.key());
    else
      record[it.key()] = StripNulls(it.value());
  }
}

struct SqliteRecordStore::Impl {
  std::string path;
  std::vector<std::unique_ptr<Connection>> all;
  std::vector<Connection*> idle;
  std::mutex mutex;
  std::condition_variable returned;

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
    if (createSchema)
      Exec(c->db,
           "CREATE TABLE IF NOT EXISTS records ("
           " node TEXT NOT NULL, key TEXT NOT NULL, owner TEXT NOT NULL, value TEXT NOT NULL,"
           " PRIMARY KEY (node, key)) WITHOUT ROWID");
    c->readNode = Prepare(c->db, "SELECT key, value FROM records WHERE node = ?1 ORDER BY key");
    c->readRecord = Prepare(c->db, "SELECT value FROM records WHERE node = ?1 AND key = ?2");
    c->readOwned = Prepare(c->db, "SELECT owner, value FROM records WHERE node = ?1 AND key = ?2");
    c->upsert = Prepare(c->db,
                        "INSERT INTO records (node, key, owner, value) VALUES (?1, ?2, ?3, ?4)"
                        " ON CONFLICT (node, key) DO UPDATE SET value = excluded.value");
    return c;
  }

  struct Lease {
    Impl& impl;
    Connection* c;
    ~Lease() {
      {
        std::lock_guard<std::mutex> lock(impl.mutex);
        impl.idle.push_back(c);
      }
      impl.returned.notify_one();
    }
  };

  Lease Take() {
    std::unique_lock<std::mutex> lock(mutex);
    returned.wait(lock, [&] { return !idle.empty(); });
    Connection* c = idle.back();
    idle.pop_back();
    return Lease{*this, c};
  }
};

SqliteRecordStore::SqliteRecordStore(const std::string& path, int connections) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  for (int i = 0; i < std::max(1, connections); ++i) {
    impl_->all.push_back(impl_->Open(i == 0));
    impl_->idle.push_back(impl_->all.back().get());
  }
}

SqliteRecordStore::~SqliteRecordStore() = default;

std::vector<std::pair<std::string, json>> SqliteRecordStore::ReadNode(const std::string& node) {
  auto lease = impl_->Take();
  Statement st(lease.c->readNode);
  Bind(st.s, 1, node);
  std::vector<std::pair<std::string, json>> out;
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    std::string key = Column(st.s, 0);
    if (auto value = ParseStored(node, key, Column(st.s, 1))) out.emplace_back(std::move(key), std::move(*value));
  }
  if (rc != SQLITE_DONE) Fail(lease.c->db, "read " + node);
  return out;
}

std::optional<json> SqliteRecordStore::ReadRecord(const std::string& node, const std::string& key) {
  auto lease = impl_->Take();
  Statement st(lease.c->readRecord);
  Bind(st.s, 1, node);
  Bind(st.s, 2, key);
  int rc = sqlite3_step(st.s);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) Fail(lease.c->db, "read record");
  return ParseStored(node, key, Column(st.s, 0));
}

RecordStore::Merge SqliteRecordStore::MergeRecord(const std::string& node, const std::string& key,
                                                  const std::string& ownerDigest, const json& children) {
  auto lease = impl_->Take();
  sqlite3* db = lease.c->db;
  // IMMEDIATE takes the write lock before reading, so two writers (threads or processes) cannot
  // both read the old record and each drop the other's children.
  Exec(db, "BEGIN IMMEDIATE");
  try {
    json record = json::object();
    {
      Statement st(lease.c->readOwned);
      Bind(st.s, 1, node);
      Bind(st.s, 2, key);
      int rc = sqlite3_step(st.s);
      if (rc == SQLITE_ROW) {
        if (!SameDigest(Column(st.s, 0), ownerDigest)) {
          sqlite3_reset(st.s);
          Exec(db, "ROLLBACK");
          return Merge::NotOwner;
        }
        if (auto stored = ParseStored(node, key, Column(st.s, 1))) record = std::move(*stored);
      } else if (rc != SQLITE_DONE) {
        Fail(db, "read record");
      }
    }
    MergeChildren(record, children);
    {
      Statement st(lease.c->upsert);
      Bind(st.s, 1, node);
      Bind(st.s, 2, key);
      Bind(st.s, 3, ownerDigest);
      Bind(st.s, 4, record.dump(-1, ' ', false, json::error_handler_t::replace));
      if (sqlite3_step(st.s) != SQLITE_DONE) Fail(db, "write record");
    }
    Exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return Merge::Written;
}

}  // namespace km::online
