#pragma once
// Where the online database keeps its records: one JSON object per (node, key), bound to the
// digest of the secret that first wrote it. The embedded database and kotamoto-server over
// SQLite use SqliteRecordStore; the server over PostgreSQL has its own store with the same face.
// Every method may be called from several threads at once.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace km::online {

struct StoreError : std::runtime_error {
  StoreError(const std::string& what, bool damaged = false) : std::runtime_error(what), damaged(damaged) {}
  bool damaged;  // the file is not a database at all (as opposed to busy, full, unreadable)
};

class RecordStore {
 public:
  enum class Merge { Written, NotOwner };
  virtual ~RecordStore() = default;
  // Every record of the node, in key order. Throws StoreError.
  virtual std::vector<std::pair<std::string, nlohmann::json>> ReadNode(const std::string& node) = 0;
  virtual std::optional<nlohmann::json> ReadRecord(const std::string& node, const std::string& key) = 0;
  // Replaces the given children of the record whole (a null child removes it), creating the
  // record bound to ownerDigest when absent; refuses when another digest owns it. Atomic.
  virtual Merge MergeRecord(const std::string& node, const std::string& key, const std::string& ownerDigest,
                            const nlohmann::json& children) = 0;
};

// The merge every store applies: top-level children replaced whole, nulls removed at any depth.
void MergeChildren(nlohmann::json& record, const nlohmann::json& children);

class SqliteRecordStore final : public RecordStore {
 public:
  // Opens (creating) the file with `connections` connections for concurrent readers. A file
  // that is not a database throws StoreError with damaged set; the file is left as it is.
  SqliteRecordStore(const std::string& path, int connections = 1);
  ~SqliteRecordStore() override;
  std::vector<std::pair<std::string, nlohmann::json>> ReadNode(const std::string& node) override;
  std::optional<nlohmann::json> ReadRecord(const std::string& node, const std::string& key) override;
  Merge MergeRecord(const std::string& node, const std::string& key, const std::string& ownerDigest,
                    const nlohmann::json& children) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace km::online
