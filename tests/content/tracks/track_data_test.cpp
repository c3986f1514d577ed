// Track files: track 1 as shipped, and what a damaged file does.
#include <gtest/gtest.h>

#include <functional>

#include "content/tracks/TrackData.h"
#include "platform/core/Log.h"
#include "platform/core/Resources.h"

namespace km::content {
namespace {

// Puts shipped track files and inline JSON through the loader and checks the resulting TrackDef
// together with the warnings. Damage has three grades: a broken format, waypoint list or race path
// gives no track, a damaged traffic loop, railway or train is dropped while its neighbours stay,
// and a bad single value falls back to its default. Lists that are too long are cut to their first
// entries, except the waypoints, where excess refuses the file. ParseTrack's second argument is
// the name under which the warnings report the text.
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
    // The modulo brings in the closing leg, from the last waypoint back to waypoint 0.
    float leg = glm::distance(track->waypoints[i], track->waypoints[(i + 1) % track->waypoints.size()]);
    EXPECT_LT(leg, 2 * track->arriveRadius) << "leg " << i;
  }
  // The line stands on waypoint 0; the player starts behind it, beyond reach of waypoint 1.
  EXPECT_LT(glm::distance(track->startLine.position, track->waypoints[0]), 1.0f);
  TrackPose start = track->PlayerStart();
  EXPECT_LT(start.position.z, track->waypoints[0].z);
  // Only x and z go into the length below, so a difference in height cannot make the start look
  // farther from the waypoint than it is on the ground.
  vec3 toFirst = track->waypoints[1] - start.position;
  EXPECT_GT(glm::length(vec2(toFirst.x, toFirst.z)), track->arriveRadius);
  EXPECT_GE(track->grid.size(), 6u);
  EXPECT_GE(track->intro.path.size(), 2u);
}

TEST(TrackFiles, EveryPackagedTrackLoadsCleanly) {
  SetLogEcho(false);
  int found = 0;
  for (int n = 1; n <= 20; ++n) {
    // A number without a file is skipped, so the set may have gaps; the count at the end keeps the
    // test from passing on no files at all.
    if (!Resources::FindFile(TrackResourceName(n))) continue;
    ++found;
    // Opened inside the loop so that a warning is charged to the track that caused it.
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
  // Each row pairs a damaged text with a fragment of the warning it must cause. A number such as
  // 1e300 parses as JSON but does not fit a float, so it is refused at the same point index as the
  // text "x". Indices start at 0, hence "point 1" for the second point.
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
  // All the faults sit in one text, so the test also shows that one bad value does not stop the
  // others from being read and reported.
  auto track = ParseTrack(R"({"format": 1, "laps": 0, "countdownFrom": "five", "road": {"width": -3},
      "waypoints": [[0, 0], [0, 2, 50], [50, 50]], "grid": {"playerSlot": 4, "slots": [{"position": [1, 0, -5]}]},
      "city": {"minHeight": 30, "maxHeight": 10}})", "test.json");
  ASSERT_TRUE(track.has_value());
  EXPECT_EQ(track->laps, 5);
  EXPECT_EQ(track->countdownFrom, 5);
  EXPECT_EQ(track->roadWidth, 14.0f);
  EXPECT_EQ(track->waypoints[1], vec3(0, 2, 50));
  EXPECT_EQ(track->playerSlot, 0);
  EXPECT_EQ(track->PlayerStart().position, vec3(1, 0, -5));
  EXPECT_LE(track->city.minHeight, track->city.maxHeight);
  // Without its own start line the line faces along the first leg.
  EXPECT_EQ(track->startLine.position, vec3(0));
  // From (0, 0, 0) to (0, 2, 50) the leg points along +z, which is heading 0; the rise of 2 does
  // not turn it.
  EXPECT_NEAR(track->startLine.heading, 0.0f, 1e-3f);
  for (const char* key : {"\"laps\"", "\"countdownFrom\"", "\"width\"", "\"playerSlot\""})
    EXPECT_TRUE(log.ContainsWarning(key)) << key;

  // One past the last slot is as bad as far past it: the player would start on the line itself.
  auto edge = ParseTrack(R"({"format": 1, "waypoints": [[0, 0], [0, 50], [50, 50]],
      "grid": {"playerSlot": 2, "slots": [{"position": [1, 0, -5]}, {"position": [3, 0, -9]}]}})", "edge.json");
  ASSERT_TRUE(edge.has_value());
  // Two slots have the indices 0 and 1, so playerSlot 2 equals the count and is the first bad
  // value. It falls back to slot 0 at (1, 0, -5).
  EXPECT_EQ(edge->playerSlot, 0);
  EXPECT_EQ(edge->PlayerStart().position, vec3(1, 0, -5));
}


TEST(TrackFiles, TrackOneHasTrafficARailwayWithATrainRainZonesAndSkies) {
  SetLogEcho(false);
  auto track = LoadTrack(1);
  ASSERT_TRUE(track.has_value());
  // An ASSERT where an EXPECT would not do: element 0 is read next, and that is undefined on an
  // empty vector.
  ASSERT_GE(track->traffic.size(), 1u);
  EXPECT_GE(track->traffic[0].cars, 2);
  EXPECT_EQ(track->traffic[0].models.size(), 4u);
  ASSERT_GE(track->railways.size(), 1u);
  EXPECT_TRUE(track->railways[0].loop);
  ASSERT_GE(track->railways[0].trains.size(), 1u);
  EXPECT_GE(track->railways[0].trains[0].carriages, 1);
  EXPECT_GE(track->skies.size(), 4u);
  EXPECT_GE(track->rainZones.size(), 5u);
  EXPECT_GT(track->rainChance, 0.0f);
}

TEST(TrackFiles, WorldSectionsDefaultWhenAbsent) {
  SetLogEcho(false);
  LogCapture log;
  auto track = ParseTrack(R"({"format": 1, "sky": "Dusk", "waypoints": [[0, 0], [0, 200], [200, 200], [200, 0]]})",
                          "test.json");
  ASSERT_TRUE(track.has_value());
  // A section left out is not damage, so its default comes without a warning.
  EXPECT_FALSE(log.ContainsWarning("test.json"));
  EXPECT_TRUE(track->traffic.empty());
  EXPECT_TRUE(track->railways.empty());
  // Without a "skies" list the single "sky" value becomes the whole list.
  EXPECT_EQ(track->skies, std::vector<std::string>{"Dusk"});
  EXPECT_FLOAT_EQ(track->rainChance, 0.35f);
  // One zone every 60 units of the 800-unit loop, the first on the line.
  ASSERT_EQ(track->rainZones.size(), 14u);
  EXPECT_EQ(track->rainZones[0], vec3(0));
  EXPECT_LT(glm::distance(track->rainZones[1], vec3(0, 0, 60)), 1e-3f);
}

// Each damaged entry goes on its own, with a line naming it; the rest of the world stays.
TEST(TrackFiles, DamagedWorldEntriesAreDroppedOneByOne) {
  SetLogEcho(false);
  // The three numbers are what must survive: traffic loops, railways, and trains on the first
  // railway.
  struct Case { const char* name; const char* section; const char* logged; size_t traffic, railways, trains; };
  // In the first row loop 0 has a single point and goes, while loop 1 stays, so one is left. In
  // the train row the number 3 is dropped, but the empty object counts as a train made of
  // defaults. The two long rows keep every coordinate within 4000, so it is their length that gets
  // them refused and not a point out of bounds.
  const Case cases[] = {
      {"a one-point route", R"("traffic": [{"route": [[0, 0]]}, {"route": [[0, 0], [9, 9]]}])", "traffic loop 0", 1, 0, 0},
      {"a loop without route", R"("traffic": [{"cars": 3}])", "traffic loop 0", 0, 0, 0},
      {"traffic not a list", R"("traffic": {"route": []})", "\"traffic\" is not a list", 0, 0, 0},
      {"a bad point", R"("railways": [{"points": [[0, 0], [0, "x"]]}])", "railway 0", 0, 0, 0},
      {"a train that is no object", R"("railways": [{"points": [[0, 0], [9, 9]], "trains": [3, {}]}])", "train 0", 0, 1, 1},
      {"trains not a list", R"("railways": [{"points": [[0, 0], [9, 9]], "trains": 2}])", "\"trains\"", 0, 1, 0},
      {"a route longer than any race path", R"("traffic": [{"route": [[0, 0], [3000, 0], [3000, 3000]]}])", "units long", 0, 0, 0},
      {"rails longer than any race path", R"("railways": [{"points": [[0, 0], [4000, 0], [4000, 4000]]}])", "units long", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // The section is spliced in behind the waypoints and the brace closes the object, so a row
    // must hold complete key and value pairs without a comma at the end.
    auto track = ParseTrack(Str(R"({"format": 1, "waypoints": [[0, 0], [0, 90], [90, 90]], )", c.section, "}"),
                            "test.json");
    ASSERT_TRUE(track.has_value());
    EXPECT_TRUE(log.ContainsWarning(c.logged));
    EXPECT_EQ(track->traffic.size(), c.traffic);
    // Must stop the test on a mismatch, since the first railway is read below.
    ASSERT_EQ(track->railways.size(), c.railways);
    if (c.railways) {
      EXPECT_EQ(track->railways[0].trains.size(), c.trains);
    }
  }
}

TEST(TrackFiles, BadWorldValuesFallBackToDefaults) {
  SetLogEcho(false);
  LogCapture log;
  // Numbers out of range are not clamped to the nearest limit but replaced by the default: 40 cars
  // become 2, a speed of -2 becomes 12, 99 carriages become 4 and a rain chance of 1.5 becomes
  // 0.35.
  auto track = ParseTrack(R"({"format": 1, "waypoints": [[0, 0], [0, 90], [90, 90]],
      "traffic": [{"route": [[0, 0], [9, 9]], "cars": 40, "moveSpeed": -2, "models": ["Van", "Tank"]}],
      "railways": [{"points": [[0, 0], [9, 9]], "loop": "yes", "trains": [{"carriages": 99}]}],
      "skies": ["Night", "Mars"], "rainChance": 1.5, "rainZones": [[0, 0], "here"]})", "test.json");
  ASSERT_TRUE(track.has_value());
  const TrafficLoop& loop = track->traffic.at(0);
  EXPECT_EQ(loop.cars, 2);
  EXPECT_EQ(loop.moveSpeed, 12.0f);
  // In a list of names only the unknown one goes: "Tank" is dropped and "Van" stays, and the skies
  // below lose "Mars" in the same way. The default list would come back here if the whole list
  // were refused.
  EXPECT_EQ(loop.models, std::vector<CarModel>{CarModel::Van});
  EXPECT_TRUE(track->railways.at(0).loop);
  EXPECT_EQ(track->railways[0].trains.at(0).carriages, 4);
  EXPECT_EQ(track->skies, std::vector<std::string>{"Night"});
  EXPECT_FLOAT_EQ(track->rainChance, 0.35f);
  EXPECT_FALSE(track->rainZones.empty());  // the damaged list gives way to zones along the path
  for (const char* key : {"\"cars\"", "\"moveSpeed\"", "\"Tank\"", "\"loop\"", "\"carriages\"", "\"Mars\"",
                          "\"rainChance\"", "\"rainZones\""})
    EXPECT_TRUE(log.ContainsWarning(key)) << key;
}


TEST(TrackFiles, FilesBeyondTheBoundsOfAnyRealTrackAreRefusedBeforeAnythingIsBuilt) {
  SetLogEcho(false);
  auto withWaypoints = [](const std::string& points) {
    return std::string(R"({"format": 1, "number": 3, "waypoints": )") + points + "}";
  };
  std::string many = "[";
  // Running up to and including kMaxPoints gives one point more than allowed. The points fill rows
  // of 50, so 51 becomes [1, 1], and no two of them are equal.
  for (size_t i = 0; i <= kMaxPoints; ++i) many += (i ? "," : "") + std::string("[") + std::to_string(i % 50) + ", " + std::to_string(i / 50) + "]";
  many += "]";
  // Four sides of this length come to kMaxPathLength + 40.
  const float side = kMaxPathLength / 4 + 10;  // a square just longer round than allowed
  // Half a side, because the square is centred on the origin. That keeps its corners as near as
  // they can be, so the path's length is refused and not the position of a point.
  const std::string s = std::to_string(side / 2);
  struct Case { const char* name; std::string text; const char* said; };
  // The bound on a coordinate is 4000 in either direction: 4000.5 is refused here, while the last
  // check of this test loads a track with points at exactly 4000 and -4000.
  const Case cases[] = {
      {"a point a thousand kilometres out", withWaypoints("[[0, 0], [1000000, 0], [0, 500]]"), "within"},
      {"a point just past the bound", withWaypoints("[[0, 0], [4000.5, 0], [0, 500]]"), "within"},
      {"a list longer than any track's", withWaypoints(many), "more than"},
      {"a race path too long to ride", withWaypoints("[[-" + s + ", -" + s + "], [-" + s + ", " + s + "], [" + s + ", " + s + "], [" + s + ", -" + s + "]]"), "units round"},
      {"an intro path beyond the bound",
       R"({"format": 1, "number": 3, "waypoints": [[0, 0], [0, 400], [300, 200]], "intro": {"path": [[0, 5, 0], [0, 5, -9000]]}})", "within"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto track = ParseTrack(c.text, "bounds.json");
    EXPECT_TRUE(log.ContainsWarning(c.said));
    // True when the row's name begins with "an intro". The expected outcome hangs on that name, so
    // renaming the row would make the test demand that no track is returned.
    if (std::string(c.name).rfind("an intro", 0) == 0) {
      ASSERT_TRUE(track.has_value());  // a world or intro list is dropped on its own
      EXPECT_TRUE(track->intro.path.empty());
    } else {
      EXPECT_FALSE(track.has_value());
    }
  }
  // Right at the bounds a track still loads.
  EXPECT_TRUE(ParseTrack(withWaypoints("[[-4000, 4000], [-4000, 3980], [-3980, 4000]]"), "edge.json").has_value());
}

// Every list of the format has a cap far above any real track: a longer list is said once and
// only its first entries are used, so no file can make a scene take minutes or gigabytes.
TEST(TrackFiles, ListsLongerThanTheirCapsKeepTheirFirstEntries) {
  SetLogEcho(false);
  // Joins n copies of an entry into a JSON list: "{}" three times gives [{},{},{}].
  auto repeat = [](const std::string& entry, size_t n) {
    std::string list = "[";
    for (size_t i = 0; i < n; ++i) list += (i ? "," : "") + entry;
    return list + "]";
  };
  // The list's name must match its JSON key exactly, since the expected warning is built from it.
  // The lists sit at different depths of TrackDef, so each row brings its own function to count
  // what was kept.
  struct Case {
    const char* list;
    size_t cap;
    std::string section;  // with a list of 3 × cap entries
    std::function<size_t(const TrackDef&)> used;
  };
  // Every entry is short but valid: a refused one would be dropped for its own fault and spoil the
  // count. The repeated "Night" must also fill its list up to the cap, so equal names are not
  // merged.
  const Case cases[] = {
      {"traffic", kMaxTrafficLoops, "\"traffic\": " + repeat(R"({"route": [[0, 0], [9, 9]]})", 3 * kMaxTrafficLoops),
       [](const TrackDef& t) { return t.traffic.size(); }},
      {"railways", kMaxRailways, "\"railways\": " + repeat(R"({"points": [[0, 0], [9, 9]]})", 3 * kMaxRailways),
       [](const TrackDef& t) { return t.railways.size(); }},
      {"trains", kMaxTrainsPerRailway,
       R"("railways": [{"points": [[0, 0], [9, 9]], "trains": )" + repeat("{}", 3 * kMaxTrainsPerRailway) + "}]",
       [](const TrackDef& t) { return t.railways.at(0).trains.size(); }},
      {"slots", kMaxGridSlots, R"("grid": {"slots": )" + repeat(R"({"position": [0, 0]})", 3 * kMaxGridSlots) + "}",
       [](const TrackDef& t) { return t.grid.size(); }},
      {"landmarks", kMaxLandmarks,
       R"("scenery": {"landmarks": )" + repeat(R"({"kind": "tower", "position": [0, 0]})", 3 * kMaxLandmarks) + "}",
       [](const TrackDef& t) { return t.scenery.landmarks.size(); }},
      {"water", kMaxWater, R"("scenery": {"water": )" + repeat(R"({"points": [[0, 0], [9, 9]]})", 3 * kMaxWater) + "}",
       [](const TrackDef& t) { return t.scenery.water.size(); }},
      {"hills", kMaxHills, R"("scenery": {"hills": )" + repeat(R"({"position": [0, 0]})", 3 * kMaxHills) + "}",
       [](const TrackDef& t) { return t.scenery.hills.size(); }},
      {"bridges", kMaxBridges, R"("scenery": {"bridges": )" + repeat(R"({"from": 0, "to": 1})", 3 * kMaxBridges) + "}",
       [](const TrackDef& t) { return t.scenery.bridges.size(); }},
      {"districts", kMaxDistricts,
       R"("city": {"districts": )" + repeat(R"({"from": 0, "to": 1})", 3 * kMaxDistricts) + "}",
       [](const TrackDef& t) { return t.city.districts.size(); }},
      {"skies", kMaxSkies, "\"skies\": " + repeat("\"Night\"", 3 * kMaxSkies),
       [](const TrackDef& t) { return t.skies.size(); }},
      {"rainZones", kMaxRainZones, "\"rainZones\": " + repeat("[0, 0]", 3 * kMaxRainZones),
       [](const TrackDef& t) { return t.rainZones.size(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    LogCapture log;
    auto track = ParseTrack(Str(R"({"format": 1, "waypoints": [[0, 0], [0, 90], [90, 90]], )", c.section, "}"),
                            "caps.json");
    ASSERT_TRUE(track.has_value());
    // Exactly the cap, neither empty nor back to a default: a list that is too long still counts,
    // up to its limit.
    EXPECT_EQ(c.used(*track), c.cap);
    // One warning for the whole list and not one for each surplus entry. With a cap of 8 the text
    // would read "has 24 entries, more than the 8".
    EXPECT_EQ(log.Count(Str("\"", c.list, "\" has ", 3 * c.cap, " entries, more than the ", c.cap)), 1);
  }
}

}  // namespace
}  // namespace km::content
