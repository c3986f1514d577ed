// Track files: track 1 as shipped, and what a damaged file does.
#include <gtest/gtest.h>

#include "content/tracks/TrackData.h"
#include "platform/core/Log.h"
#include "platform/core/Resources.h"

namespace km::content {
namespace {

// Loads shipped tracks by number and parses damaged JSON given as text, checking both the
// resulting track and the warnings. A broken format or waypoint list must give no track at all,
// while a bad single value must leave a usable track with a default in its place. The LogCapture
// is opened before the load, because the warning is what tells a reported fallback from a silent
// one.
TEST(TrackFiles, TrackOneIsAClosedCircuitWithEverythingARaceNeeds) {
  SetLogEcho(false);
  LogCapture log;
  auto track = LoadTrack(1);
  ASSERT_TRUE(track.has_value());
  EXPECT_FALSE(log.ContainsWarning("track"));
  EXPECT_EQ(track->number, 1);
  EXPECT_EQ(track->laps, 5);
  EXPECT_EQ(track->countdownFrom, 5);
  EXPECT_GE(track->waypoints.size(), 20u);
  EXPECT_GT(track->PathLength(), 600.0f);
  // Every leg is shorter than the arrival radius is wide, so no waypoint can be ridden past.
  for (size_t i = 0; i < track->waypoints.size(); ++i) {
    // The modulo closes the circuit: the last waypoint is measured against waypoint 0.
    float leg = glm::distance(track->waypoints[i], track->waypoints[(i + 1) % track->waypoints.size()]);
    EXPECT_LT(leg, 2 * track->arriveRadius) << "leg " << i;
  }
  // The line stands on waypoint 0; the player starts behind it, beyond reach of waypoint 1.
  EXPECT_LT(glm::distance(track->startLine.position, track->waypoints[0]), 1.0f);
  TrackPose start = track->PlayerStart();
  EXPECT_LT(start.position.z, track->waypoints[0].z);
  vec3 toFirst = track->waypoints[1] - start.position;
  EXPECT_GT(glm::length(vec2(toFirst.x, toFirst.z)), track->arriveRadius);
  EXPECT_GE(track->grid.size(), 6u);
  EXPECT_GE(track->intro.path.size(), 2u);
}

TEST(TrackFiles, EveryPackagedTrackLoadsCleanly) {
  SetLogEcho(false);
  int found = 0;
  for (int n = 1; n <= 20; ++n) {
    // Gaps in the numbering are allowed; the final count only makes sure that the loop found
    // something to check.
    if (!Resources::FindFile(TrackResourceName(n))) continue;
    ++found;
    // A fresh capture for each track keeps one track's warning from failing the next.
    LogCapture log;
    auto track = LoadTrack(n);
    ASSERT_TRUE(track.has_value()) << "track " << n;
    EXPECT_EQ(track->number, n);
    EXPECT_FALSE(log.ContainsWarning("track file")) << "track " << n;
  }
  EXPECT_GE(found, 1);
}

TEST(TrackFiles, AMissingTrackIsReportedNotInvented) {
  SetLogEcho(false);
  LogCapture log;
  EXPECT_FALSE(LoadTrack(21).has_value());
  EXPECT_TRUE(log.ContainsWarning("tracks/track21.json"));
}

TEST(TrackFiles, DamagedFilesGiveNoTrackAndSayWhy) {
  SetLogEcho(false);
  struct Case { const char* name; const char* text; const char* logged; };
  // The number 1e300 is valid JSON but far beyond the range of a float, so it must be refused like
  // the text "x". Points count from 0, which makes the second one "point 1".
  const Case cases[] = {
      {"not JSON", "{\"format\": 1, \"waypoints\": [", "not a JSON object"},
      {"a list", "[1, 2, 3]", "not a JSON object"},
      {"unknown format", R"({"format": 2, "waypoints": [[0,0],[0,9],[9,9]]})", "format 2 is not 1"},
      {"format as text", R"({"format": "1", "waypoints": [[0,0],[0,9],[9,9]]})", "is not 1"},
      {"no path", R"({"format": 1})", "no \"waypoints\""},
      {"two waypoints", R"({"format": 1, "waypoints": [[0,0],[0,9]]})", "at least 3 waypoints"},
      {"a bad point", R"({"format": 1, "waypoints": [[0,0],[0,"x"],[9,9]]})", "point 1 of \"waypoints\""},
      {"a huge point", R"({"format": 1, "waypoints": [[0,0],[0,1e300],[9,9]]})", "point 1 of \"waypoints\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_FALSE(ParseTrack(c.text, "test.json").has_value());
    EXPECT_TRUE(log.ContainsWarning(c.logged));
    EXPECT_TRUE(log.ContainsWarning("test.json"));
  }
}

TEST(TrackFiles, BadValuesFallBackToDefaultsOneByOne) {
  SetLogEcho(false);
  LogCapture log;
  // Each value is bad in its own way: laps is out of range, countdownFrom has the wrong type, the
  // width is negative, playerSlot 4 points past a list of one, and the city's least height is
  // above its greatest.
  auto track = ParseTrack(R"({"format": 1, "laps": 0, "countdownFrom": "five", "road": {"width": -3},
      "waypoints": [[0, 0], [0, 2, 50], [50, 50]], "grid": {"playerSlot": 4, "slots": [{"position": [1, 0, -5]}]},
      "city": {"minHeight": 30, "maxHeight": 10}})", "test.json");
  ASSERT_TRUE(track.has_value());
  EXPECT_EQ(track->laps, 5);
  EXPECT_EQ(track->countdownFrom, 5);
  EXPECT_EQ(track->roadWidth, 14.0f);
  // Three numbers are x, y and z, while two are x and z on the ground.
  EXPECT_EQ(track->waypoints[1], vec3(0, 2, 50));
  EXPECT_EQ(track->playerSlot, 0);
  EXPECT_EQ(track->PlayerStart().position, vec3(1, 0, -5));
  // Only the order of the two heights is promised here, not which values they end up with.
  EXPECT_LE(track->city.minHeight, track->city.maxHeight);
  // Without its own start line the line faces along the first leg.
  EXPECT_EQ(track->startLine.position, vec3(0));
  // The first leg runs from (0, 0, 0) to (0, 2, 50), straight along +z, and that direction is
  // heading 0.
  EXPECT_NEAR(track->startLine.heading, 0.0f, 1e-3f);
  for (const char* key : {"\"laps\"", "\"countdownFrom\"", "\"width\"", "\"playerSlot\""})
    EXPECT_TRUE(log.ContainsWarning(key)) << key;
}

}  // namespace
}  // namespace km::content
