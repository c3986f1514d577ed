// The track file's height and scenery fields, each present, missing and bad; and a damaged or
// missing packaged file, which must never become a race.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "content/tracks/TrackData.h"
#include "content/tracks/TrackScene.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Resources.h"
#include "platform/core/Scenes.h"

namespace km::content {
namespace {

// A usable file with `extra` members added at the top level.
std::string File(const std::string& extra) {
  // The literal closes the waypoint array but leaves the object open, so `extra` lands at the top
  // level before the final brace. The comma is added only with members to follow, since JSON
  // allows no trailing comma. The four waypoints have indices 0 to 3, which the `from` and `to`
  // values in the cases depend on.
  return R"({"format": 1, "waypoints": [[0, 0], [0, 40], [40, 40], [40, 0]])" + (extra.empty() ? "" : ", " + extra) + "}";
}

// Each row is parsed as a whole file, then checked twice: the resulting value or default, and
// whether a warning was logged. A silent fallback fails as surely as a wrong value.
TEST(TrackFormat, HeightAndSceneryFieldsPresentMissingAndBad) {
  SetLogEcho(false);
  using S = TrackScenery;
  // Rows are filled by position, so the order of these members must match the table below.
  struct Case {
    const char* name;
    std::string extra;
    std::function<bool(const TrackDef&)> holds;
    const char* logged;  // nullptr: nothing may be logged
  };
  const Case cases[] = {
      {"banking given", R"("road": {"banking": 8})", [](const TrackDef& t) { return t.banking == 8; }, nullptr},
      {"banking missing", "", [](const TrackDef& t) { return t.banking == 0; }, nullptr},
      {"banking too steep", R"("road": {"banking": 45})", [](const TrackDef& t) { return t.banking == 0; }, "\"banking\""},
      {"style and districts", R"("city": {"style": "house", "districts": [{"from": 1, "to": 2, "style": "tower"}]})",
       [](const TrackDef& t) {
         // The district covers 1 to 2, so point 1 reads Tower, while points 0 and 3 lie outside it
         // and fall back to the city's own House.
         return t.city.StyleAt(0) == DistrictStyle::House && t.city.StyleAt(1) == DistrictStyle::Tower &&
                t.city.StyleAt(3) == DistrictStyle::House;
       },
       nullptr},
      {"style missing", "", [](const TrackDef& t) { return t.city.StyleAt(2) == DistrictStyle::Mixed; }, nullptr},
      {"unknown style", R"("city": {"style": "castle"})", [](const TrackDef& t) { return t.city.style == DistrictStyle::Mixed; },
       "\"style\""},
      {"district past the path", R"("city": {"districts": [{"from": 2, "to": 9, "style": "tower"}]})",
       [](const TrackDef& t) { return t.city.districts.empty(); }, "\"districts\""},
      {"words given", R"("scenery": {"trees": "palm", "barrier": "armco", "ground": "rice", "billboards": 5})",
       [](const TrackDef& t) {
         // Each value here differs from the default checked in the next row, so a parser that
         // skipped the scenery object would fail.
         return t.scenery.trees == S::Trees::Palm && t.scenery.barrier == S::Barrier::Armco &&
                t.scenery.ground == S::Ground::Rice && t.scenery.billboards == 5;
       },
       nullptr},
      {"scenery missing", "",
       [](const TrackDef& t) {
         // These are the defaults that a file without scenery gets, and the same barrier and
         // ground that the "bad words" row must fall back to.
         return t.scenery.trees == S::Trees::Mixed && t.scenery.barrier == S::Barrier::Concrete &&
                t.scenery.ground == S::Ground::Grass && t.scenery.billboards == 0 && t.scenery.landmarks.empty() &&
                t.scenery.water.empty() && t.scenery.hills.empty() && t.scenery.bridges.empty();
       },
       nullptr},
      {"bad words", R"("scenery": {"trees": 3, "barrier": "hedge", "ground": "lava"})",
       [](const TrackDef& t) { return t.scenery.barrier == S::Barrier::Concrete && t.scenery.ground == S::Ground::Grass; },
       "\"barrier\""},
      {"too many billboards", R"("scenery": {"billboards": 900})", [](const TrackDef& t) { return t.scenery.billboards == 0; },
       "\"billboards\""},
      {"scenery not an object", R"("scenery": [1, 2])", [](const TrackDef& t) { return t.scenery.landmarks.empty(); },
       "not an object"},
      {"landmarks, water, hills and bridges",
       R"("scenery": {"landmarks": [{"kind": "mosque", "position": [90, 20], "scale": 1.5}],
                      "water": [{"points": [[-50, 20], [90, 20]], "width": 30, "level": -2}],
                      "hills": [{"position": [300, 300], "radius": 120, "height": 60}],
                      "bridges": [{"from": 1, "to": 2}]})",
       [](const TrackDef& t) {
         const S& s = t.scenery;
         // Exact comparison works for the scale because 1.5 has an exact float form. The level of
         // -2 also shows that water below zero is accepted.
         return s.landmarks.size() == 1 && s.landmarks[0].kind == "mosque" && s.landmarks[0].scale == 1.5f &&
                s.water.size() == 1 && s.water[0].width == 30 && s.water[0].level == -2 && s.hills.size() == 1 &&
                s.hills[0].height == 60 && s.bridges.size() == 1 && s.bridges[0].to == 2;
       },
       nullptr},
      {"a landmark without a place", R"("scenery": {"landmarks": [{"kind": "monument"}, {"kind": "tower", "position": [5, 5]}]})",
       [](const TrackDef& t) { return t.scenery.landmarks.size() == 1 && t.scenery.landmarks[0].kind == "tower"; },
       "\"landmarks\""},
      {"water of one point", R"("scenery": {"water": [{"points": [[0, 0]], "width": 10}]})",
       [](const TrackDef& t) { return t.scenery.water.empty(); }, "\"water\""},
      {"a hill too tall keeps its default", R"("scenery": {"hills": [{"position": [0, 0], "height": 5000}]})",
       [](const TrackDef& t) { return t.scenery.hills.size() == 1 && t.scenery.hills[0].height == 50; }, "\"height\""},
      {"a bridge backwards", R"("scenery": {"bridges": [{"from": 3, "to": 1}, {"from": 0, "to": 1}]})",
       [](const TrackDef& t) { return t.scenery.bridges.size() == 1 && t.scenery.bridges[0].from == 0; }, "\"bridges\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made inside the loop and before the parse, so that each row has its own capture and it is
    // listening when the warnings come.
    LogCapture log;
    auto track = ParseTrack(File(c.extra), "test.json");
    // This has to be an assertion that stops the test, because the next line dereferences the
    // track.
    ASSERT_TRUE(track.has_value()) << "a bad scenery value never costs the track";
    EXPECT_TRUE(c.holds(*track));
    // A bad value must be traceable to both its field and its file, so both names are looked for
    // in the warnings.
    if (c.logged) {
      EXPECT_TRUE(log.ContainsWarning(c.logged));
      EXPECT_TRUE(log.ContainsWarning("test.json"));
    } else {
      // Only warnings that mention this file count against a good row.
      EXPECT_FALSE(log.ContainsWarning("test.json"));
    }
  }
}

TEST(TrackFormat, ADamagedOrMissingTrackFileIsNeverARace) {
  SetLogEcho(false);
  // Copied before the directory is switched, so that the original can be put back at the end.
  const std::filesystem::path assets = Paths::AssetDir();
  // The process id keeps test processes running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("kotamoto-track-format-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "tracks");
  // The JSON breaks off inside the waypoint array. The temporary stream is destroyed at the end of
  // the statement, which flushes and closes the file before anything reads it.
  std::ofstream(dir / "tracks" / "track19.json") << R"({"format": 1, "number": 19, "waypoints": [[0, 0], [0,)";
  // A good file beside the damaged one shows that the refusals below come from the file itself and
  // not from the switched directory.
  std::ofstream(dir / "tracks" / "track18.json") << File(R"("number": 18)");
  Paths::SetAssetDir(dir);
  {
    LogCapture log;
    EXPECT_FALSE(RegisterTrackScene(19));
    EXPECT_TRUE(log.ContainsWarning("tracks/track19.json"));
    EXPECT_TRUE(log.ContainsWarning("left out of the game"));
    EXPECT_FALSE(RegisterTrackScene(17)) << "no file at all";
    EXPECT_TRUE(RegisterTrackScene(18));
    // Success must also leave a scene registered under the track's number, not just return true.
    EXPECT_TRUE(Scenes::Has("GamePlay18"));
  }
  // The checks above use EXPECT, which carries on after a failure, so the directory is still
  // restored and the temporary files removed.
  Paths::SetAssetDir(assets);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace km::content
