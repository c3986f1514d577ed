// The player profile over the preference store: fresh defaults, names, device id, bike lists.
#include <gtest/gtest.h>

#include <limits>

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "profile/PlayerProfile.h"
#include "tests/support/HeadlessWorld.h"

namespace {

using Profile = km::test::HeadlessWorld;

TEST_F(Profile, FreshInstall) {
  EXPECT_FALSE(PlayerProfile::HasPrompted());
  EXPECT_FALSE(PlayerProfile::IsNamed());
  EXPECT_EQ(PlayerProfile::Name(), "");
  EXPECT_EQ(PlayerProfile::RaceDisplayName(), "You");
  EXPECT_EQ(PlayerProfile::OwnedBikes(), std::vector<int>{1});
  EXPECT_EQ(PlayerProfile::MostUsedBike(), 1);
  EXPECT_EQ(PlayerProfile::RaceCount(), 0);
}

TEST_F(Profile, DeviceIdIsFixedAtFirstUseAndKeysFollowTheName) {
  std::string id = PlayerProfile::DeviceId();
  ASSERT_FALSE(id.empty());
  km::Prefs::Reload();
  EXPECT_EQ(PlayerProfile::DeviceId(), id);
  EXPECT_EQ(PlayerProfile::UploadName(), "player" + id);
  EXPECT_EQ(PlayerProfile::RtdbKey(), "player" + id + "_" + id);

  PlayerProfile::SaveName("  Rossa  ");
  km::Prefs::Reload();
  EXPECT_TRUE(PlayerProfile::IsNamed());
  EXPECT_TRUE(PlayerProfile::HasPrompted());
  EXPECT_EQ(PlayerProfile::RaceDisplayName(), "Rossa");
  EXPECT_EQ(PlayerProfile::RtdbKey(), "Rossa_" + id);
}

TEST_F(Profile, ANameStoredBeforeNamesWereCheckedIsKeptButNotSent) {
  const struct { const char* name; int named; bool refused; } cases[] = {
      {"k0nt0l", 1, true}, {"f u c k", 1, true}, {"Cassandra", 1, false}, {"k0nt0l", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " named " + std::to_string(c.named));
    km::Prefs::DeleteAll();
    km::Prefs::SetString(PlayerProfile::K_NAME, c.name);
    km::Prefs::SetInt(PlayerProfile::K_NAMED, c.named);
    km::Prefs::SetInt(PlayerProfile::K_PROMPTED, 1);
    PlayerProfile::RecordRace();
    const std::string id = PlayerProfile::DeviceId();
    km::LogCapture log;
    EXPECT_EQ(PlayerProfile::CheckStoredName(), c.refused);
    EXPECT_EQ(log.ContainsWarning("[PlayerProfile] the stored racing name may not be shown"), c.refused);
    EXPECT_EQ(log.Contains(c.name) && *c.name, false) << "the log never repeats the name";
    EXPECT_EQ(PlayerProfile::NameRefused(), c.refused);
    const bool shown = c.named == 1 && !c.refused;
    EXPECT_EQ(PlayerProfile::HasPublicName(), shown);
    EXPECT_EQ(PlayerProfile::UploadName(), shown ? std::string(c.name) : "player" + id);
    EXPECT_EQ(PlayerProfile::RtdbKey().rfind(shown ? c.name : "player", 0), 0u);
    // Nothing stored changes: the name, its flags and the counters stay as they were.
    km::Prefs::Reload();
    EXPECT_EQ(PlayerProfile::Name(), c.name);
    EXPECT_EQ(PlayerProfile::IsNamed(), c.named == 1);
    EXPECT_TRUE(PlayerProfile::HasPrompted());
    EXPECT_EQ(PlayerProfile::RaceCount(), 1);
  }
}

TEST_F(Profile, StoredDeviceIdWins) {
  km::Prefs::SetString(PlayerProfile::K_DEVICE, "abc123");
  EXPECT_EQ(PlayerProfile::DeviceId(), "abc123");
}

TEST_F(Profile, NamesAreCleaned) {
  const struct { const char* raw; const char* stored; bool named; } cases[] = {
      {"   ", "", false},
      {".$#[]/", "", false},
      {"A.B#C", "ABC", true},
      {"Budi\tSan\x01tosa", "BudiSantos", true},       // control characters go, then the cut to 10
      {"Abcdefghi jklmn", "Abcdefghi", true},          // the cut leaves a blank, which is trimmed
      {"\xC3\x89l\xC3\xA9onore Dupont", "\xC3\x89l\xC3\xA9onore D", true},  // 10 characters, not 10 bytes
      {"\xF0\x9F\x8F\x8D\xEF\xB8\x8F Moto Gang", "\xF0\x9F\x8F\x8D\xEF\xB8\x8F Moto G", true},  // emoji is 2 units
      {"Ok\xFF\xFEName", "OkName", true},              // malformed bytes are dropped
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.raw);
    PlayerProfile::SaveName(c.raw);
    km::Prefs::Reload();
    EXPECT_EQ(PlayerProfile::Name(), c.stored);
    EXPECT_EQ(PlayerProfile::IsNamed(), c.named);
    EXPECT_TRUE(PlayerProfile::HasPrompted());
    EXPECT_EQ(PlayerProfile::RaceDisplayName(), c.named ? c.stored : "You");
  }
  PlayerProfile::SaveSkipped();
  EXPECT_FALSE(PlayerProfile::IsNamed());
  EXPECT_EQ(PlayerProfile::Name(), "");
}

TEST_F(Profile, OwnedBikeListsAreReadForgivingly) {
  const struct { const char* stored; std::vector<int> owned; } cases[] = {
      {"3, ,3,x,,12,0,2", {3, 2}}, {"x", {1}}, {"", {1}}, {"10,1", {10, 1}}, {" 4 ", {4}}};
  for (auto& c : cases) {
    km::Prefs::SetString(PlayerProfile::K_OWNED, c.stored);
    EXPECT_EQ(PlayerProfile::OwnedBikes(), c.owned) << '"' << c.stored << '"';
  }
  km::Prefs::Delete(PlayerProfile::K_OWNED);
  PlayerProfile::AddOwnedBike(5);
  km::Prefs::Reload();
  EXPECT_EQ(km::Prefs::GetString(PlayerProfile::K_OWNED), "1,5");
  km::Prefs::SetInt("marker", 1);
  PlayerProfile::AddOwnedBike(5);  // already owned: nothing is written
  km::Prefs::Reload();
  EXPECT_FALSE(km::Prefs::Has("marker"));
}

TEST_F(Profile, BikeUseAndRaceCounters) {
  PlayerProfile::RecordBikeUse(0);
  PlayerProfile::RecordBikeUse(11);
  EXPECT_TRUE(km::Prefs::Keys().empty());
  for (int i = 0; i < 4; ++i) {
    PlayerProfile::RecordBikeUse(7);
    PlayerProfile::RecordBikeUse(2);
  }
  PlayerProfile::RecordBikeUse(9);
  PlayerProfile::RecordRace();
  km::Prefs::Reload();
  EXPECT_EQ(PlayerProfile::BikeUsage(7), 4);
  EXPECT_EQ(PlayerProfile::MostUsedBike(), 2);  // a tie goes to the lower number
  EXPECT_EQ(PlayerProfile::RaceCount(), 1);
}

TEST_F(Profile, DamagedAndOutOfRangeValuesReadSafely) {
  km::Prefs::SetInt(PlayerProfile::K_NAMED, 2);           // a flag is true only when exactly 1
  km::Prefs::SetString(PlayerProfile::K_PROMPTED, "1");   // the wrong type reads as absent
  km::Prefs::SetInt(PlayerProfile::K_RACES, -5);
  km::Prefs::SetInt("pp_use_3", -2);
  km::Prefs::SetInt("pp_use_6", 1);
  km::Prefs::SetInt(PlayerProfile::K_OWNED, 7);
  EXPECT_FALSE(PlayerProfile::IsNamed());
  EXPECT_FALSE(PlayerProfile::HasPrompted());
  EXPECT_EQ(PlayerProfile::RaceDisplayName(), "You");
  EXPECT_EQ(PlayerProfile::RaceCount(), 0);
  EXPECT_EQ(PlayerProfile::BikeUsage(3), 0);
  EXPECT_EQ(PlayerProfile::MostUsedBike(), 6);
  EXPECT_EQ(PlayerProfile::OwnedBikes(), std::vector<int>{1});
  PlayerProfile::RecordRace();
  EXPECT_EQ(PlayerProfile::RaceCount(), 1) << "counting goes on from the repaired value";

  // Counters at the top stay there rather than wrapping round.
  km::Prefs::SetInt(PlayerProfile::K_RACES, std::numeric_limits<int>::max());
  km::Prefs::SetInt("pp_use_2", std::numeric_limits<int>::max());
  PlayerProfile::RecordRace();
  PlayerProfile::RecordBikeUse(2);
  EXPECT_EQ(PlayerProfile::RaceCount(), std::numeric_limits<int>::max());
  EXPECT_EQ(PlayerProfile::BikeUsage(2), std::numeric_limits<int>::max());
}

}  // namespace
