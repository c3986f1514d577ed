// The run report: sections set at once, and sections built only when the report is read.
#include <gtest/gtest.h>

#include "platform/core/Report.h"

namespace km {
namespace {

TEST(RunReport, ALaterSectionIsBuiltOnceWhenReadFromTheLastThingGiven) {
  Report::Clear();
  int built = 0;
  for (int lap = 1; lap <= 3; ++lap)
    Report::SetLater("race", [&built, lap] {
      ++built;
      return nlohmann::json{{"lap", lap}};
    });
  Report::Set("frames", 10);
  EXPECT_EQ(built, 0);
  EXPECT_EQ(Report::Data()["race"]["lap"], 3);
  EXPECT_EQ(Report::Data()["frames"], 10);
  EXPECT_EQ(built, 1);  // read again: already built
}

TEST(RunReport, SettingOrClearingASectionDropsItsLaterBuild) {
  Report::Clear();
  bool built = false;
  Report::SetLater("race", [&built] {
    built = true;
    return nlohmann::json("stale");
  });
  Report::Set("race", "given");
  EXPECT_EQ(Report::Data()["race"], "given");
  Report::SetLater("race", [&built] {
    built = true;
    return nlohmann::json("stale");
  });
  Report::Clear();
  EXPECT_FALSE(Report::Data().contains("race"));
  EXPECT_FALSE(built);
}

}  // namespace
}  // namespace km
