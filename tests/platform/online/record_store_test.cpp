// The SQLite store with many writers at once: writes that queue together are committed together,
// and one that is refused in the middle of them changes nothing while the others all land. And
// databases from before device parts were held and before the name pool had an index of its own,
// opened for the first time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/online/RecordStore.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using json = nlohmann::json;
using km::online::MergeRules;
using km::online::RecordStore;

class RecordStoreWriters : public km::test::HeadlessWorld {};

TEST_F(RecordStoreWriters, RefusedWritesAmongManyChangeNothingAndTheRestAllLand) {
  km::online::SqliteRecordStore store((dataDir / "records.db").string(), 4);
  ASSERT_EQ(store.MergeRecord("users", "taken", "someone", {{"name", "Ayu"}}), RecordStore::Merge::Written);
  MergeRules capped;
  capped.maxRecordBytes = 200;
  constexpr int kWriters = 16, kRounds = 60;
  std::vector<std::thread> writers;
  std::vector<int> wrong(kWriters, 0);
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      std::string owner = "writer" + std::to_string(w), key = "own" + std::to_string(w);
      for (int i = 0; i < kRounds; ++i) {
        RecordStore::Merge expected = RecordStore::Merge::Written, got;
        if (i % 3 == 0) {
          got = store.MergeRecord("users", "taken", owner, {{"name", "Hijacked"}}, capped);
          expected = RecordStore::Merge::NotOwner;
        } else if (i % 3 == 1) {
          got = store.MergeRecord("users", key, owner, {{"w" + std::to_string(i), std::string(300, 'x')}}, capped);
          expected = RecordStore::Merge::TooLarge;
        } else {
          got = store.MergeRecord("users", key, owner, {{"w" + std::to_string(i), i}}, capped);
        }
        if (got != expected) ++wrong[w];
      }
    });
  for (auto& t : writers) t.join();
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(wrong[w], 0) << "writer " << w;
    auto record = store.ReadRecord("users", "own" + std::to_string(w));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value.size(), static_cast<size_t>(kRounds / 3)) << record->value.dump();
  }
  EXPECT_EQ(store.ReadRecord("users", "taken")->value, json({{"name", "Ayu"}}));
}

TEST_F(RecordStoreWriters, ADatabaseFromBeforeGivesEachDeviceToTheOwnerOfItsFirstRecordAndIsCounted) {
  // Records as a server kept them before device parts were held: the player's own first record,
  // and one that another secret made later under the same device.
  std::string file = (dataDir / "old.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const char* old =
      "CREATE TABLE records (node TEXT NOT NULL, key TEXT NOT NULL, owner TEXT NOT NULL, value TEXT NOT NULL,"
      " PRIMARY KEY (node, key)) WITHOUT ROWID;"
      "INSERT INTO records VALUES ('users', 'playerdevA_devA', 'player', '{\"deviceId\":\"devA\",\"ts\":100,\"races\":3}');"
      "INSERT INTO records VALUES ('users', 'Alpha2_devA', 'squatter', '{\"name\":\"Alpha2\",\"ts\":200}');";
  ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  km::online::SqliteRecordStore store(file, 1);
  MergeRules devA;
  devA.device = "devA";
  EXPECT_EQ(store.MergeRecord("users", "Budi_devA", "squatter", {{"name", "Budi"}}, devA),
            RecordStore::Merge::DeviceTaken);
  EXPECT_EQ(store.MergeRecord("users", "Ayu_devA", "player", {{"name", "Ayu"}}, devA), RecordStore::Merge::Written);
  // Its records are counted from the start; the new one (no races) among them.
  km::online::CountBound three;
  three.open = false;
  three.number = 3;
  EXPECT_EQ(store.CountRange("users", "races", {}, {}), 3);
  EXPECT_EQ(store.CountRange("users", "races", three, three), 1);
  // What each owner made before stays theirs.
  EXPECT_EQ(store.MergeRecord("users", "Alpha2_devA", "squatter", {{"races", 1}}, devA), RecordStore::Merge::Written);
  EXPECT_EQ(store.MergeRecord("users", "playerdevA_devA", "player", {{"races", 1}}, devA), RecordStore::Merge::Written);
}

// What the file's schema says of an index, and how many times the schema has changed.
std::string IndexDefinition(const std::string& file, const std::string& index, int& schemaVersion) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string sql;
  auto keep = [](void* out, int, char** values, char**) {
    *static_cast<std::string*>(out) = values[0] ? values[0] : "";
    return 0;
  };
  sqlite3_exec(db, ("SELECT sql FROM sqlite_master WHERE name = '" + index + "'").c_str(), keep, &sql, nullptr);
  std::string version;
  sqlite3_exec(db, "PRAGMA schema_version", keep, &version, nullptr);
  sqlite3_close(db);
  schemaVersion = std::atoi(version.c_str());
  return sql;
}

TEST_F(RecordStoreWriters, ADatabaseFromBeforeReadsTheNamePoolInOrderFromItsFirstOpen) {
  // Players with a number, a text and no time at all, and a leaderboard record that keeps its
  // own order, written before the pool's index existed, when the index by time held every node.
  std::string file = (dataDir / "old.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const char* old =
      "CREATE TABLE records (node TEXT NOT NULL, key TEXT NOT NULL, owner TEXT NOT NULL, value TEXT NOT NULL,"
      " PRIMARY KEY (node, key)) WITHOUT ROWID;"
      "CREATE INDEX records_by_ts ON records (node, json_extract(value, '$.ts'), key);"
      "INSERT INTO records VALUES ('users', 'Ayu_devA', 'a', '{\"ts\":300}');"
      "INSERT INTO records VALUES ('users', 'Budi_devB', 'b', '{\"ts\":100}');"
      "INSERT INTO records VALUES ('users', 'Citra_devC', 'c', '{\"ts\":\"later\"}');"
      "INSERT INTO records VALUES ('users', 'Dewi_devD', 'd', '{\"races\":4}');"
      "INSERT INTO records VALUES ('lb1', 'Eka_devE', 'e', '{\"ts\":999}');"
      "INSERT INTO records VALUES ('lb1', 'Fajar_devF', 'f', '{\"ts\":5}');";
  ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  {
    km::online::SqliteRecordStore store(file, 2);
    ASSERT_EQ(store.MergeRecord("users", "Ayu_devA", "a", {{"ts", 400}}), RecordStore::Merge::Written);
    auto keys = [&](const std::string& node, size_t limit, bool last) {
      std::vector<std::string> out;
      for (auto& r : store.ReadOrdered(node, "ts", limit, last))
        out.push_back(r.key + "=" + r.value.value("ts", json()).dump());
      return out;
    };
    EXPECT_EQ(keys("users", 3, true),
              (std::vector<std::string>{"Budi_devB=100", "Ayu_devA=400", "Citra_devC=\"later\""}));
    EXPECT_EQ(keys("users", 2, false), (std::vector<std::string>{"Dewi_devD=null", "Budi_devB=100"}));
    EXPECT_EQ(keys("lb1", 5, true), (std::vector<std::string>{"Fajar_devF=5", "Eka_devE=999"}));
  }
  // The old index by time is built again without the players, whose writes would otherwise pay
  // for two; and only the first open builds anything.
  int firstVersion = 0, secondVersion = 0;
  EXPECT_NE(IndexDefinition(file, "records_by_ts", firstVersion).find("WHERE node <> 'users'"), std::string::npos);
  { km::online::SqliteRecordStore again(file, 1); }
  IndexDefinition(file, "records_by_ts", secondVersion);
  EXPECT_EQ(secondVersion, firstVersion);
}

// The keys of a node in a child's order as the records' own text gives it, straight from the file.
std::vector<std::string> KeysInTextOrder(const std::string& file, const std::string& node, const std::string& child,
                                         bool last) {
  const std::string dir = last ? " DESC" : " ASC";
  const std::string sql = "SELECT key FROM records WHERE node = '" + node + "' ORDER BY (CASE json_type(value, '$." +
                          child + "') WHEN 'false' THEN 1 WHEN 'true' THEN 2 WHEN 'integer' THEN 3 WHEN 'real' THEN 3"
                          " WHEN 'text' THEN 4 WHEN 'object' THEN 5 WHEN 'array' THEN 5 ELSE 0 END)" + dir +
                          ", json_extract(value, '$." + child + "')" + dir + ", key" + dir;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::vector<std::string> keys;
  auto keep = [](void* out, int, char** values, char**) {
    static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
    return 0;
  };
  sqlite3_exec(db, sql.c_str(), keep, &keys, nullptr);
  sqlite3_close(db);
  if (last) std::reverse(keys.begin(), keys.end());
  return keys;
}

TEST_F(RecordStoreWriters, ACountedChildReadsInTheOrderOfTheRecordsOwnValuesBeforeAndAfterWrites) {
  // A database from before, with an index of its own on the races, and values of every kind.
  std::string file = (dataDir / "counted.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const char* old =
      "CREATE TABLE records (node TEXT NOT NULL, key TEXT NOT NULL, owner TEXT NOT NULL, value TEXT NOT NULL,"
      " PRIMARY KEY (node, key)) WITHOUT ROWID;"
      "CREATE INDEX records_by_races ON records (node, json_extract(value, '$.races'), key);"
      "INSERT INTO records VALUES ('users', 'a', 'o', '{\"races\":7}');"
      "INSERT INTO records VALUES ('users', 'b', 'o', '{\"races\":2.5}');"
      "INSERT INTO records VALUES ('users', 'c', 'o', '{\"races\":\"many\"}');"
      "INSERT INTO records VALUES ('users', 'd', 'o', '{\"races\":true}');"
      "INSERT INTO records VALUES ('users', 'e', 'o', '{\"name\":\"none\"}');"
      "INSERT INTO records VALUES ('users', 'f', 'o', '{\"races\":{\"x\":1}}');"
      "INSERT INTO records VALUES ('users', 'g', 'o', '{\"races\":7}');"
      "INSERT INTO records VALUES ('lb1', 'h', 'o', '{\"races\":1}');";
  ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  km::online::SqliteRecordStore store(file, 2);
  auto keys = [&](size_t limit, bool last) {
    std::vector<std::string> out;
    for (auto& r : store.ReadOrdered("users", "races", limit, last)) out.push_back(r.key);
    return out;
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    std::vector<std::string> all = KeysInTextOrder(file, "users", "races", false);
    EXPECT_EQ(keys(100, false), all);
    EXPECT_EQ(keys(3, false), std::vector<std::string>(all.begin(), all.begin() + 3));
    EXPECT_EQ(keys(3, true), std::vector<std::string>(all.end() - 3, all.end()));
  };
  check("as stored before");
  // Changed, taken away, given to a record without one, made anew, and a write of other children.
  ASSERT_EQ(store.MergeRecord("users", "a", "o", {{"races", 1}}), RecordStore::Merge::Written);
  ASSERT_EQ(store.MergeRecord("users", "c", "o", {{"races", nullptr}}), RecordStore::Merge::Written);
  ASSERT_EQ(store.MergeRecord("users", "e", "o", {{"races", -3}}), RecordStore::Merge::Written);
  ASSERT_EQ(store.MergeRecord("users", "i", "o", {{"races", 2.5}}), RecordStore::Merge::Written);
  ASSERT_EQ(store.MergeRecord("users", "g", "o", {{"name", "Gita"}}), RecordStore::Merge::Written);
  check("after writes");
  int version = 0;
  EXPECT_EQ(IndexDefinition(file, "records_by_races", version), "") << "the records' own index on a counted child";
}

TEST_F(RecordStoreWriters, TheWriteLogIsCopiedIntoTheFileAsWritesGoOnAndStaysSmall) {
  // Without the copy each commit's pages would pile up in the log: some 100 MB for these.
  std::string file = (dataDir / "log.db").string();
  km::online::SqliteRecordStore store(file, 2);
  const std::string filler(200, 'x');
  for (int i = 0; i < 6000; ++i)
    ASSERT_EQ(store.MergeRecord("users", "p" + std::to_string(i % 500), "o", {{"ts", i}, {"races", i}, {"note", filler}}),
              RecordStore::Merge::Written);
  EXPECT_LT(std::filesystem::file_size(file + "-wal"), 32u << 20);
  EXPECT_EQ(store.ReadRecord("users", "p499")->value["ts"], 5999);
}

}  // namespace
