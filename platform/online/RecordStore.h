#pragma once
// Where the online database keeps its records: one JSON object per (node, key), bound to the
// digest of the secret that first wrote it. The embedded database and kotamoto-server over
// SQLite use SqliteRecordStore; the server over PostgreSQL has its own store with the same face.
// Every method may be called from several threads at once.
//
// Reads cost what they return: a node is read either whole up to a bound the caller gives, or
// ordered by one of the indexed children (IndexedChildren) or by key, first or last N, straight
// from an index. Nothing reads every record of a node to answer a bounded question.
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

struct StoredRecord {
  std::string key;
  nlohmann::json value;
  std::string owner;  // digest of the owner's secret
};

// Children every store keeps an index on, for every node: the ordered reads the game makes (the
// name pool by last visit, the most active players, the leaderboards by time).
const std::vector<std::string>& IndexedChildren();
bool IsIndexedChild(const std::string& child);

// Children whose values every store also keeps in a table of their own, so that the records in
// a range of a child's order can be counted without reading one (a player's rank among all the
// riders of a track). Counting touches that table's index only: as much of it as the range holds.
const std::vector<std::string>& CountedChildren();
bool IsCountedChild(const std::string& child);

// One end of a counted range: a number, or open.
struct CountBound {
  bool open = true;
  nlohmann::json number;   ///< when not open: a JSON number
  bool inclusive = true;   ///< the bound's own value is in the range
};

// What a write may do beyond merging. A key's device part is the text after its last "_": the
// first owner that creates a record with a device part holds that part in the node from then
// on, so nobody can take the record key a player will move to when they rename.
struct MergeRules {
  std::string device;          ///< "" when the key names no device
  size_t maxRecordBytes = 0;   ///< largest record after the merge, as stored JSON (0: no cap)
  int maxRecordsPerOwner = 0;  ///< most records one owner may create in the node (0: no cap)
};

class RecordStore {
 public:
  enum class Merge { Written, NotOwner, DeviceTaken, TooLarge, TooMany };
  virtual ~RecordStore() = default;
  // At most `max` records of the node, in key order. Throws StoreError.
  virtual std::vector<StoredRecord> ReadNode(const std::string& node, size_t max) = 0;
  // The first (or last) `limit` records of the node ordered by an indexed child (or by "$key")
  // in the protocol's order (absent child first, then false, true, numbers, texts, objects;
  // ties by key); always returned in ascending order.
  virtual std::vector<StoredRecord> ReadOrdered(const std::string& node, const std::string& child, size_t limit,
                                                bool last) = 0;
  virtual std::optional<StoredRecord> ReadRecord(const std::string& node, const std::string& key) = 0;
  // Replaces the given children of the record whole (a null child removes it), creating the
  // record bound to ownerDigest when absent; refuses when another digest owns it or the rules
  // forbid it. Atomic: a refused merge changes nothing.
  virtual Merge MergeRecord(const std::string& node, const std::string& key, const std::string& ownerDigest,
                            const nlohmann::json& children, const MergeRules& rules) = 0;
  // Records per node (operators' figures). May cost a scan of the node's index.
  virtual std::vector<std::pair<std::string, int64_t>> CountByNode() = 0;
  // Records of the node whose counted child lies between the bounds in the protocol's order
  // (absent first, then false, true, numbers, texts, objects). Throws StoreError.
  virtual int64_t CountRange(const std::string& node, const std::string& child, const CountBound& from,
                             const CountBound& to) = 0;
  // The first `limit` records of the node from a bound of a counted child's order on (the
  // fastest laps, leaving out riders without one), in ascending order. Throws StoreError.
  virtual std::vector<StoredRecord> ReadFrom(const std::string& node, const std::string& child, const CountBound& from,
                                             size_t limit) = 0;
};

// The merge every store applies: top-level children replaced whole, nulls removed at any depth.
void MergeChildren(nlohmann::json& record, const nlohmann::json& children);
// The device part of a record key ("Ayu_dev123" -> "dev123"), "" when there is none.
std::string DevicePart(const std::string& key);

class SqliteRecordStore final : public RecordStore {
 public:
  // Opens (creating) the file with `connections` connections for concurrent readers. A file
  // that is not a database throws StoreError with damaged set; the file is left as it is.
  SqliteRecordStore(const std::string& path, int connections = 1);
  ~SqliteRecordStore() override;
  std::vector<StoredRecord> ReadNode(const std::string& node, size_t max) override;
  std::vector<StoredRecord> ReadOrdered(const std::string& node, const std::string& child, size_t limit,
                                        bool last) override;
  std::optional<StoredRecord> ReadRecord(const std::string& node, const std::string& key) override;
  Merge MergeRecord(const std::string& node, const std::string& key, const std::string& ownerDigest,
                    const nlohmann::json& children, const MergeRules& rules = {}) override;
  std::vector<std::pair<std::string, int64_t>> CountByNode() override;
  int64_t CountRange(const std::string& node, const std::string& child, const CountBound& from,
                     const CountBound& to) override;
  std::vector<StoredRecord> ReadFrom(const std::string& node, const std::string& child, const CountBound& from,
                                     size_t limit) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace km::online
