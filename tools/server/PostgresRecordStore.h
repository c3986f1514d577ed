#pragma once
// Records in PostgreSQL, so that several server processes behind one address share one
// database. The tables and the merge function are created on first use; every value goes in
// as a bound parameter.
#include <memory>
#include <string>

#include "platform/online/RecordStore.h"

class PostgresRecordStore final : public km::online::RecordStore {
 public:
  // Connects `connections` times to the database at url (a libpq connection string or URI).
  // Throws StoreError when it cannot; the message never holds the url.
  PostgresRecordStore(const std::string& url, int connections);
  ~PostgresRecordStore() override;
  std::vector<km::online::StoredRecord> ReadNode(const std::string& node, size_t max) override;
  std::vector<km::online::StoredRecord> ReadOrdered(const std::string& node, const std::string& child, size_t limit,
                                                    bool last) override;
  std::optional<km::online::StoredRecord> ReadRecord(const std::string& node, const std::string& key) override;
  Merge MergeRecord(const std::string& node, const std::string& key, const std::string& ownerDigest,
                    const nlohmann::json& children, const km::online::MergeRules& rules) override;
  std::vector<std::pair<std::string, int64_t>> CountByNode() override;
  int64_t CountRange(const std::string& node, const std::string& child, const km::online::CountBound& from,
                     const km::online::CountBound& to) override;
  std::vector<km::online::StoredRecord> ReadFrom(const std::string& node, const std::string& child,
                                                 const km::online::CountBound& from, size_t limit) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
