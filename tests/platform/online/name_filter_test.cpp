// The check a racing name passes before other players see it, over a table of names.
#include <gtest/gtest.h>

#include "platform/online/NameFilter.h"

namespace {

TEST(NameFilter, RefusesOffensiveWordsHoweverTheyAreSpelledAndKeepsOrdinaryNames) {
  const struct { const char* name; bool fit; } cases[] = {
      // Ordinary racing names, some with an offensive word's letters inside them.
      {"Ayu", true}, {"Budi99", true}, {"Wahyu S.", true}, {"Cassandra", true}, {"Taichi", true},
      {"Scorpio", true}, {"Asuka", true}, {"Babington", true}, {"Class 4", true}, {"Hancock", true},
      {"\xC3\x89lise", true}, {"", true},
      // English, plain, with digits and signs for letters, spaced out, stretched, in capitals.
      {"fuck", false}, {"FuCkEr", false}, {"sh1t", false}, {"b!tch", false}, {"f u c k", false},
      {"fuuuuck", false}, {"a55", false}, {"A$$", false}, {"xx_ASS_xx", false}, {"c0ck", false},
      // Indonesian, the same ways.
      {"kontol", false}, {"k0nt0l", false}, {"KONTOL99", false}, {"4njing", false}, {"@njing", false},
      {"bangs4t", false}, {"memek", false}, {"j4ncuk", false}, {"asu", false}, {"Babi", false},
      {"t a i", false}, {"g0bl0k", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why = km::online::NameProblem(c.name);
    EXPECT_EQ(why.empty(), c.fit) << why;
  }
}

}  // namespace
