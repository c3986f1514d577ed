// The SQLite store with many writers at once: writes that queue together are committed together,
// and one that is refused in the middle of them changes nothing while the others all land.
#include <gtest/gtest.h>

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

}  // namespace
