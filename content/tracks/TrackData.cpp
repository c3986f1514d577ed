/*
 * Turns the JSON text of a track into a TrackDef, checking each value against a range or a list of
 * known words. LoadTrack reads the packaged file and hands its text to ParseTrack, which refuses
 * the track for a wrong format or an unusable race path and otherwise logs what is bad and goes on
 * with defaults. The waypoints are read early because districts, bridges, the start line and the
 * rain zones all depend on them. The section parsers fill the one TrackDef in turn, and a bad
 * entry in a list of objects costs that entry, not the section.
 */
#include "content/tracks/TrackData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Resources.h"

namespace km::content {

namespace {
using nlohmann::json;

// ParseTrack accepts this format alone and converts from no other, so raising it turns away every
// file that still carries the old number.
constexpr int kFormat = 1;
constexpr int kMaxLaps = 99;

// Reads fields of one JSON object, reporting each bad value once and keeping the default.
class Reader {
 public:
  Reader(const json& object, std::string where) : j_(object), where_(std::move(where)) {}

  // A missing key keeps the default silently; a wrong type or a value out of range keeps it with a
  // warning. Values are refused, not clamped: 120 laps against a limit of 99 leaves the default,
  // not 99.
  template <class T>
  void Number(const char* key, T& out, double lo, double hi) {
    // On a const object operator[] needs the key to be there, so contains has to be asked first.
    if (!j_.is_object() || !j_.contains(key)) return;
    const json& v = j_[key];
    if (!v.is_number()) return Bad(key, "is not a number");
    double d = v.get<double>();
    if (d < lo || d > hi) return Bad(key, Str("is ", d, ", outside ", lo, "..", hi));
    // An integer field drops the fraction, so 2.7 is stored as 2. The range is tested before this
    // cast, so lo and hi must themselves fit the field's type.
    out = static_cast<T>(d);
  }
  void Text(const char* key, std::string& out) {
    if (!j_.is_object() || !j_.contains(key)) return;
    if (!j_[key].is_string()) return Bad(key, "is not text");
    out = j_[key].get<std::string>();
  }
  void Bad(const std::string& key, const std::string& why) {
    LogWarning(Str(where_, ": \"", key, "\" ", why, "; using the default"));
  }

 private:
  // Held by reference: the JSON object has to outlive the reader.
  const json& j_;
  std::string where_;
};

// How many entries of `list` are used: all of them up to `cap`, else the first `cap`, said once.
size_t Capped(const json& list, size_t cap, const std::string& where, const char* what) {
  if (list.size() <= cap) return list.size();
  LogWarning(Str(where, ": \"", what, "\" has ", list.size(), " entries, more than the ", cap,
                 " a track may have; only the first ", cap, " are used"));
  return cap;
}

// [x, z] on the ground or [x, y, z]; nullopt when it is neither.
std::optional<vec3> Point(const json& v) {
  if (!v.is_array() || (v.size() != 2 && v.size() != 3)) return std::nullopt;
  for (const json& c : v)
    if (!c.is_number() || !(std::abs(c.get<double>()) <= kMaxCoordinate)) return std::nullopt;
  // Two numbers are x and z, not x and y: [10, 20] becomes (10, 0, 20).
  if (v.size() == 2) return vec3(v[0].get<float>(), 0, v[1].get<float>());
  return vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

// All or nothing: one bad point refuses the whole list, because skipping it would change the
// line's shape and shift the waypoint numbers that districts and bridges refer to. An empty list
// is returned as an empty vector, so callers that need a minimum test for it themselves.
std::optional<std::vector<vec3>> Points(const json& v, const std::string& where, const char* what) {
  if (!v.is_array()) {
    LogWarning(Str(where, ": \"", what, "\" is not a list of points"));
    return std::nullopt;
  }
  // Tested before any point is read, so an oversized list costs no copying. It is refused whole,
  // since a line cut short would be a different line.
  if (v.size() > kMaxPoints) {
    LogWarning(Str(where, ": \"", what, "\" has ", v.size(), " points, more than ", kMaxPoints));
    return std::nullopt;
  }
  std::vector<vec3> out;
  for (size_t i = 0; i < v.size(); ++i) {
    auto p = Point(v[i]);
    if (!p) {
      LogWarning(Str(where, ": point ", i, " of \"", what, "\" is not [x, z] or [x, y, z] within ", kMaxCoordinate,
                     " units of the origin"));
      return std::nullopt;
    }
    out.push_back(*p);
  }
  return out;
}

// Along the points, back to the first when `closed`.
float LineLength(const std::vector<vec3>& points, bool closed) {
  float total = 0;
  for (size_t i = 1; i < points.size(); ++i) total += glm::distance(points[i - 1], points[i]);
  // With two points the way back is the same leg again and is not counted: points 10 apart give
  // 10, not 20.
  if (closed && points.size() > 2) total += glm::distance(points.back(), points.front());
  return total;
}

// A line of the world (a route, rails, a river) longer than any race path would fill the scene
// with more road-side than the track itself; it is refused on its own.
bool WithinLength(const std::vector<vec3>& points, bool closed, const std::string& where, const char* what) {
  const float length = LineLength(points, closed);
  if (length <= kMaxPathLength) return true;
  LogWarning(Str(where, ": the ", what, " is ", length, " units long, more than the ", kMaxPathLength,
                 " a line of the track may be; it is dropped"));
  return false;
}

// Only the position is required; a missing or bad heading stays 0. A nullopt comes back without a
// warning, so the caller has to report it.
std::optional<TrackPose> Pose(const json& v, const std::string& where) {
  if (!v.is_object() || !v.contains("position")) return std::nullopt;
  auto p = Point(v["position"]);
  if (!p) return std::nullopt;
  TrackPose pose{*p, 0};
  Reader(v, where).Number("heading", pose.heading, -360, 360);
  return pose;
}

// --- the world sections: traffic, railways, skies and rain -------------------------------------

std::optional<CarModel> CarModelByName(const std::string& name) {
  // Compares with CarModelName, so the spelling lives in one place and a new model is readable
  // here once it is in kAllCarModels and named there. Case counts.
  for (CarModel m : kAllCarModels)
    if (name == CarModelName(m)) return m;
  return std::nullopt;
}

void ParseTraffic(const json& j, TrackDef& t, const std::string& where) {
  if (!j.contains("traffic")) return;
  if (!j["traffic"].is_array()) return LogWarning(Str(where, ": \"traffic\" is not a list of loops; no traffic"));
  const json& loops = j["traffic"];
  // The cap counts entries read, not loops kept: when one of them is dropped, no later entry takes
  // its place.
  const size_t used = Capped(loops, kMaxTrafficLoops, where, "traffic");
  for (size_t i = 0; i < used; ++i) {
    const std::string here = Str(where, ", traffic loop ", i);
    const json& l = loops[i];
    if (!l.is_object() || !l.contains("route")) {
      LogWarning(Str(here, ": not {\"route\": [...]}; the loop is dropped"));
      continue;
    }
    auto route = Points(l["route"], here, "route");
    if (!route || route->size() < 2) {
      LogWarning(Str(here, ": a loop needs a route of at least 2 points; the loop is dropped"));
      continue;
    }
    // The route is measured as closed, so the leg from its last point back to the first counts
    // towards the limit.
    if (!WithinLength(*route, true, here, "route")) continue;
    TrafficLoop loop;
    loop.route = std::move(*route);
    Reader r(l, here);
    r.Number("cars", loop.cars, 1, kMaxCarsPerLoop);
    r.Number("moveSpeed", loop.moveSpeed, 0, 60);
    r.Number("rotateSpeed", loop.rotateSpeed, 1, 720);
    r.Number("arriveRadius", loop.arriveRadius, 0.5, 100);
    if (l.contains("models")) {
      std::vector<CarModel> models;
      if (l["models"].is_array())
        for (const json& m : l["models"]) {
          auto model = m.is_string() ? CarModelByName(m.get<std::string>()) : std::nullopt;
          if (model) models.push_back(*model);
          else r.Bad("models", Str("has ", m.dump(), ", which is no car model; it is left out"));
        }
      else r.Bad("models", "is not a list of car models");
      // An empty list, or one with unknown names only, leaves the default models in place, so such
      // a list cannot leave the loop without a model to choose from. A name given twice is kept
      // twice.
      if (!models.empty()) loop.models = std::move(models);
    }
    t.traffic.push_back(std::move(loop));
  }
}

// Gives nullopt only for something that is not an object; an empty object is a train with every
// default.
std::optional<TrainDef> ParseTrain(const json& j, const std::string& where) {
  if (!j.is_object()) {
    LogWarning(Str(where, ": not an object; the train is dropped"));
    return std::nullopt;
  }
  TrainDef train;
  Reader r(j, where);
  r.Number("carriages", train.carriages, 0, kMaxCarriages);
  r.Number("maxSpeed", train.maxSpeed, 0, 80);
  r.Number("speed", train.speed, 0, 80);
  r.Number("acceleration", train.acceleration, 0.01, 50);
  r.Number("startDistance", train.startDistance, -1e6, 1e6);
  return train;
}

void ParseRailways(const json& j, TrackDef& t, const std::string& where) {
  if (!j.contains("railways")) return;
  if (!j["railways"].is_array()) return LogWarning(Str(where, ": \"railways\" is not a list; no railway"));
  const json& lines = j["railways"];
  const size_t used = Capped(lines, kMaxRailways, where, "railways");
  for (size_t i = 0; i < used; ++i) {
    const std::string here = Str(where, ", railway ", i);
    const json& l = lines[i];
    auto points = l.is_object() && l.contains("points") ? Points(l["points"], here, "points") : std::nullopt;
    if (!points || points->size() < 2) {
      LogWarning(Str(here, ": a railway needs \"points\", at least 2; the railway is dropped"));
      continue;
    }
    RailwayDef rail;
    rail.points = std::move(*points);
    // Read before the length test, because the flag decides whether the leg back to the first
    // point is counted.
    if (l.contains("loop")) {
      if (l["loop"].is_boolean()) rail.loop = l["loop"].get<bool>();
      else Reader(l, here).Bad("loop", "is not true or false");
    }
    if (!WithinLength(rail.points, rail.loop, here, "railway")) continue;
    // A bad train list costs the trains, not the railway: the line itself is still added below.
    if (l.contains("trains") && l["trains"].is_array()) {
      const size_t trains = Capped(l["trains"], kMaxTrainsPerRailway, here, "trains");
      for (size_t k = 0; k < trains; ++k)
        if (auto train = ParseTrain(l["trains"][k], Str(here, ", train ", k))) rail.trains.push_back(*train);
    } else if (l.contains("trains")) {
      Reader(l, here).Bad("trains", "is not a list; the railway has no train");
    }
    t.railways.push_back(std::move(rail));
  }
}

void ParseSkies(const json& j, TrackDef& t, const std::string& where) {
  if (j.contains("skies")) {
    if (!j["skies"].is_array()) LogWarning(Str(where, ": \"skies\" is not a list of sky names; \"sky\" is used"));
    else
      for (size_t i = 0, used = Capped(j["skies"], kMaxSkies, where, "skies"); i < used; ++i) {
        const json& s = j["skies"][i];
        if (s.is_string() && IsSkyName(s.get<std::string>())) t.skies.push_back(s.get<std::string>());
        else LogWarning(Str(where, ": \"skies\" names ", s.dump(), ", which is no sky; it is left out"));
      }
  }
  // Checked whether or not "skies" was given, so t.sky is a known name afterwards in either case.
  if (!IsSkyName(t.sky)) {
    LogWarning(Str(where, ": \"sky\" is \"", t.sky, "\", which is no sky; using the default"));
    t.sky = "ClearDay";
  }
  // Keeps the list from ending empty: with "skies" holding only unknown names and "sky" set to
  // "Night", the list becomes just "Night".
  if (t.skies.empty()) t.skies.push_back(t.sky);
}

// Evenly along the race path, so that any track rains near the riders without being told where.
std::vector<vec3> ZonesAlongPath(const std::vector<vec3>& path) {
  std::vector<vec3> zones;
  // Both are distances from the first waypoint: of the next zone, and of the start of the current
  // leg. The spacing therefore carries on round corners: were it 100, legs of 150 and 80 would get
  // zones at 0 and 100 on the first leg and 50 into the second.
  float next = 0, along = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    // The modulo joins the last waypoint to the first, so the closing leg gets its zones too.
    const vec3 a = path[i], b = path[(i + 1) % path.size()];
    const float leg = glm::distance(a, b);
    // A loop rather than a single test, since a long leg can hold several zones. A leg of length 0
    // is skipped because the mix below divides by it.
    while (next <= along + leg && leg > 0) {
      zones.push_back(glm::mix(a, b, (next - along) / leg));
      next += kRainZoneSpacing;
    }
    along += leg;
  }
  return zones;
}

void ParseRain(const json& j, TrackDef& t, const std::string& where) {
  Reader(j, where).Number("rainChance", t.rainChance, 0, 1);
  if (j.contains("rainZones")) {
    json list = j["rainZones"];
    // Works on a copy, as j is const. The cut comes before Points because that refuses a list for
    // one bad entry: a bad point beyond the cap then does no harm. Anything but a list goes on to
    // Points, which reports it.
    if (list.is_array()) list.erase(list.begin() + static_cast<long>(Capped(list, kMaxRainZones, where, "rainZones")), list.end());
    // An empty list is accepted and means no rain zones; a missing or refused one falls through to
    // zones spread along the path.
    if (auto zones = Points(list, where, "rainZones")) {
      t.rainZones = std::move(*zones);
      return;
    }
  }
  t.rainZones = ZonesAlongPath(t.waypoints);
}

// Degrees about the vertical, 0 towards +z and 90 towards +x: from (0, 0, 0) to (10, 0, 0) gives
// 90. The difference in height plays no part.
float HeadingAlong(const vec3& from, const vec3& to) {
  vec3 d = to - from;
  return std::atan2(d.x, d.z) * kRad2Deg;
}

// --- height and scenery --------------------------------------------------------------------------

// One word out of a fixed list; anything else is reported and keeps `out`.
template <class E, size_t N>
void Word(const json& j, const char* key, const std::pair<const char*, E> (&words)[N], E& out, const std::string& where) {
  if (!j.is_object() || !j.contains(key)) return;
  const json& v = j[key];
  if (v.is_string())
    for (const auto& [word, value] : words)
      if (v.get<std::string>() == word) {
        out = value;
        return;
      }
  // Reached by a value that is not text as well as by an unknown word; a missing key has already
  // returned without a warning.
  LogWarning(Str(where, ": \"", key, "\" is ", v.dump(), ", not a known word; using the default"));
}

constexpr std::pair<const char*, DistrictStyle> kStyles[] = {
    {"mixed", DistrictStyle::Mixed}, {"shophouse", DistrictStyle::ShopHouse}, {"tower", DistrictStyle::Tower},
    {"house", DistrictStyle::House}, {"warehouse", DistrictStyle::Warehouse}, {"none", DistrictStyle::None}};

// Waypoint ranges [from, to] inside a path of `count` waypoints; a bad one is reported and left out.
template <class Span, class Each>
void Spans(const json& list, const char* what, size_t cap, int count, const std::string& where, Each&& each) {
  if (!list.is_array()) {
    LogWarning(Str(where, ": \"", what, "\" is not a list; none are used"));
    return;
  }
  for (size_t i = 0, used = Capped(list, cap, where, what); i < used; ++i) {
    const json& e = list[i];
    Span span;
    // The types are tested before get<int>, which throws on text. A number written as 3.0 is not
    // an integer to the JSON library and is refused.
    bool ok = e.is_object() && e.contains("from") && e.contains("to") && e["from"].is_number_integer() &&
              e["to"].is_number_integer();
    if (ok) span.from = e["from"].get<int>(), span.to = e["to"].get<int>();
    // Both ends belong to the range, so with 12 waypoints 0..11 is the whole path and 5..5 a
    // single waypoint. A range cannot run over the start: 10..2 is refused and has to be written
    // as 10..11 and 0..2.
    if (!ok || span.from < 0 || span.to < span.from || span.to >= count) {
      LogWarning(Str(where, ": entry ", i, " of \"", what, "\" is not {\"from\": i, \"to\": j} within the ",
                     count, " waypoints; left out"));
      continue;
    }
    each(span, e);
  }
}

void ParseDistricts(const json& city, TrackDef& t, const std::string& where) {
  // Read before the districts, since each of them starts from the city's style.
  Word(city, "style", kStyles, t.city.style, where);
  if (!city.contains("districts")) return;
  Spans<TrackDef::City::District>(city["districts"], "districts", kMaxDistricts, static_cast<int>(t.waypoints.size()), where,
                                  [&](TrackDef::City::District d, const json& e) {
                                    // A district with no style, or an unknown one, looks like the
                                    // rest of the city.
                                    d.style = t.city.style;
                                    Word(e, "style", kStyles, d.style, where + ", district");
                                    t.city.districts.push_back(d);
                                  });
}

// A list of objects, each given to `each`; an entry that is not an object is reported.
template <class Each>
void Entries(const json& j, const char* key, size_t cap, const std::string& where, Each&& each) {
  if (!j.contains(key)) return;
  const json& list = j[key];
  if (!list.is_array()) {
    LogWarning(Str(where, ": \"", key, "\" is not a list; none are used"));
    return;
  }
  // The || stops at an entry that is not an object, so `each` can look up keys without testing the
  // type. `each` returns false to have its entry reported as left out.
  for (size_t i = 0, used = Capped(list, cap, where, key); i < used; ++i)
    if (!list[i].is_object() || !each(list[i]))
      LogWarning(Str(where, ": entry ", i, " of \"", key, "\" is not usable; left out"));
}

// Expects t.waypoints to be filled, as bridges are checked against their count. Every list entry
// is built in a local and appended only once it is complete, so a refused one leaves nothing
// behind in t.scenery.
void ParseScenery(const json& j, TrackDef& t, const std::string& source) {
  TrackScenery& s = t.scenery;
  const std::string where = "track file " + source + ", scenery";
  if (!j.is_object()) {
    LogWarning(Str(where, ": not an object; the defaults are used"));
    return;
  }
  using T = TrackScenery;
  static constexpr std::pair<const char*, T::Trees> kTrees[] = {
      {"tree", T::Trees::Tree}, {"palm", T::Trees::Palm}, {"mixed", T::Trees::Mixed}, {"none", T::Trees::None}};
  static constexpr std::pair<const char*, T::Barrier> kBarriers[] = {{"concrete", T::Barrier::Concrete},
                                                                     {"armco", T::Barrier::Armco},
                                                                     {"railing", T::Barrier::Railing},
                                                                     {"wall", T::Barrier::Wall}};
  static constexpr std::pair<const char*, T::Ground> kGrounds[] = {{"grass", T::Ground::Grass}, {"rice", T::Ground::Rice},
                                                                   {"tea", T::Ground::Tea}, {"sand", T::Ground::Sand},
                                                                   {"paved", T::Ground::Paved}};
  Word(j, "trees", kTrees, s.trees, where);
  Word(j, "barrier", kBarriers, s.barrier, where);
  Word(j, "ground", kGrounds, s.ground, where);
  Reader(j, where).Number("billboards", s.billboards, 0, 64);

  Entries(j, "landmarks", kMaxLandmarks, where, [&](const json& e) {
    T::Landmark m;
    if (!e.contains("kind") || !e["kind"].is_string() || !e.contains("position")) return false;
    auto p = Point(e["position"]);
    if (!p) return false;
    // Any text is taken as a kind here, unlike the trees, barrier and ground words above.
    m.kind = e["kind"].get<std::string>();
    m.position = *p;
    Reader(e, where + ", landmark").Number("scale", m.scale, 0.1, 10);
    s.landmarks.push_back(m);
    return true;
  });
  // Stays silent on failure, as Entries logs one warning for the refused entry. `out` may then
  // hold the points read so far, so the caller has to throw it away.
  auto line = [](const json& e, std::vector<vec3>& out) {
    if (!e.contains("points") || !e["points"].is_array() || e["points"].size() < 2 || e["points"].size() > kMaxPoints)
      return false;
    for (const json& v : e["points"]) {
      auto p = Point(v);
      if (!p) return false;
      out.push_back(*p);
    }
    return true;
  };
  Entries(j, "water", kMaxWater, where, [&](const json& e) {
    T::Water w;
    // A stretch of water is an open line, so no leg back to its first point is measured.
    if (!line(e, w.points) || !WithinLength(w.points, false, where + ", water", "water")) return false;
    Reader r(e, where + ", water");
    r.Number("width", w.width, 1, 2000);
    r.Number("level", w.level, -50, 50);
    s.water.push_back(std::move(w));
    return true;
  });
  Entries(j, "hills", kMaxHills, where, [&](const json& e) {
    T::Hill h;
    if (!e.contains("position")) return false;
    auto p = Point(e["position"]);
    if (!p) return false;
    h.position = *p;
    Reader r(e, where + ", hill");
    r.Number("radius", h.radius, 10, 5000);
    r.Number("height", h.height, 0, 1000);
    s.hills.push_back(h);
    return true;
  });
  if (j.contains("bridges"))
    Spans<T::Span>(j["bridges"], "bridges", kMaxBridges, static_cast<int>(t.waypoints.size()), where,
                   [&](T::Span span, const json&) { s.bridges.push_back(span); });
}
}  // namespace

// Later districts win where ranges overlap, which is why the loop does not stop at the first
// match: with 0..10 tower and then 5..8 house, waypoint 3 is tower and 6 is house. Outside every
// range the city's own style holds.
DistrictStyle TrackDef::City::StyleAt(int index) const {
  DistrictStyle found = style;
  for (const District& d : districts)
    if (index >= d.from && index <= d.to) found = d.style;
  return found;
}

// Falls back to the start line when the slot is not in the grid, which covers a track with no grid
// at all.
TrackPose TrackDef::PlayerStart() const {
  if (playerSlot >= 0 && playerSlot < static_cast<int>(grid.size())) return grid[static_cast<size_t>(playerSlot)];
  return startLine;
}

// The length of one lap, including the leg from the last waypoint back to the first. Differences
// in height count, and a path with no waypoints gives 0.
float TrackDef::PathLength() const {
  float total = 0;
  for (size_t i = 0; i < waypoints.size(); ++i)
    total += glm::distance(waypoints[i], waypoints[(i + 1) % waypoints.size()]);
  return total;
}

// These are also the names a track file must use for its car models, so changing one here changes
// what files can say.
const char* CarModelName(CarModel model) {
  switch (model) {
    case CarModel::Hatchback: return "Hatchback";
    case CarModel::Saloon: return "Saloon";
    case CarModel::Van: return "Van";
    case CarModel::Minibus: return "Minibus";
  }
  return "Hatchback";
}

// An exact match, so "clearday" is not a sky. Both "sky" and "skies" in a track file are held to
// this list.
bool IsSkyName(const std::string& name) {
  for (const char* sky : {"ClearDay", "Sunset", "Overcast", "Dusk", "Night"})
    if (name == sky) return true;
  return false;
}

// Pads to two digits: track 7 gives "tracks/track07.json".
std::string TrackResourceName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "tracks/track%02d.json", number);
  return name;
}

// Gives nullopt only for text that is not a JSON object, another format, or a race path that is
// missing, malformed, too short or too long. Every other problem is logged and the track still
// loads.
std::optional<TrackDef> ParseTrack(const std::string& text, const std::string& source) {
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // test catches.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    LogWarning(Str("track file ", source, ": not a JSON object, the track is not loaded"));
    return std::nullopt;
  }
  if (!j.contains("format") || !j["format"].is_number_integer() || j["format"].get<int>() != kFormat) {
    // j is not const here, so looking up a missing "format" adds a null and the message says
    // "format null".
    LogWarning(Str("track file ", source, ": format ", j["format"].dump(), " is not ", kFormat, ", the track is not loaded"));
    return std::nullopt;
  }
  TrackDef t;
  Reader top(j, "track file " + source);
  top.Number("number", t.number, 1, 20);
  top.Text("name", t.name);
  top.Number("laps", t.laps, 1, kMaxLaps);
  top.Number("countdownFrom", t.countdownFrom, 0, 10);
  top.Number("arriveRadius", t.arriveRadius, 1, 200);
  top.Text("sky", t.sky);

  if (!j.contains("waypoints")) {
    LogWarning(Str("track file ", source, ": no \"waypoints\", the track is not loaded"));
    return std::nullopt;
  }
  auto waypoints = Points(j["waypoints"], "track file " + source, "waypoints");
  // The minimum also guarantees the waypoints 0 and 1 that the default start line is built from.
  if (!waypoints || waypoints->size() < 3) {
    LogWarning(Str("track file ", source, ": a race path needs at least 3 waypoints, the track is not loaded"));
    return std::nullopt;
  }
  t.waypoints = std::move(*waypoints);
  if (t.PathLength() > kMaxPathLength) {
    LogWarning(Str("track file ", source, ": the race path is ", t.PathLength(), " units round, more than ",
                   kMaxPathLength, "; the track is not loaded"));
    return std::nullopt;
  }

  if (j.contains("road")) {
    Reader road(j["road"], "track file " + source + ", road");
    road.Number("width", t.roadWidth, 4, 60);
    road.Number("kerbWidth", t.kerbWidth, 0, 5);
    road.Number("banking", t.banking, 0, 20);
  }

  // Without a start line of its own the line stands on waypoint 0, across the first leg.
  t.startLine = {t.waypoints[0], HeadingAlong(t.waypoints[0], t.waypoints[1])};
  if (j.contains("startLine")) {
    if (auto pose = Pose(j["startLine"], "track file " + source + ", startLine")) t.startLine = *pose;
    else top.Bad("startLine", "is not {\"position\": [...], \"heading\": degrees}");
  }

  if (j.contains("grid") && j["grid"].is_object()) {
    const json& g = j["grid"];
    if (g.contains("slots") && g["slots"].is_array())
      for (size_t i = 0, used = Capped(g["slots"], kMaxGridSlots, "track file " + source + ", grid", "slots"); i < used;
           ++i) {
        if (auto pose = Pose(g["slots"][i], "track file " + source + ", grid")) t.grid.push_back(*pose);
        else top.Bad(Str("grid slot ", i), "is not {\"position\": [...], \"heading\": degrees}");
      }
    Reader(g, "track file " + source + ", grid").Number("playerSlot", t.playerSlot, 0, kMaxGridSlots - 1);
  }
  // Can only be judged once the slots are read. An empty grid is let through, since PlayerStart
  // then uses the start line.
  if (t.playerSlot >= static_cast<int>(t.grid.size()) && !t.grid.empty()) {
    top.Bad("playerSlot", Str("names slot ", t.playerSlot, " of ", t.grid.size()));
    t.playerSlot = 0;
  }

  if (j.contains("intro") && j["intro"].is_object()) {
    const json& in = j["intro"];
    Reader intro(in, "track file " + source + ", intro");
    intro.Number("travelDuration", t.intro.travelDuration, 0, 30);
    intro.Number("lookHeight", t.intro.lookHeight, -10, 50);
    intro.Number("handoffDuration", t.intro.handoffDuration, 0, 5);
    if (in.contains("path"))
      if (auto path = Points(in["path"], "track file " + source + ", intro", "path")) t.intro.path = std::move(*path);
  }

  if (j.contains("city") && j["city"].is_object()) {
    Reader city(j["city"], "track file " + source + ", city");
    city.Number("seed", t.city.seed, 0, 4294967295.0);
    city.Number("spacing", t.city.spacing, 5, 200);
    city.Number("setback", t.city.setback, 0, 100);
    city.Number("minHeight", t.city.minHeight, 1, 300);
    city.Number("maxHeight", t.city.maxHeight, 1, 300);
    // Also puts things right when a file gives only a minimum above the default maximum: 40 and 20
    // become 20 and 40.
    if (t.city.maxHeight < t.city.minHeight) std::swap(t.city.minHeight, t.city.maxHeight);
    ParseDistricts(j["city"], t, "track file " + source + ", city");
  }
  if (j.contains("scenery")) ParseScenery(j["scenery"], t, source);

  if (j.contains("riders") && j["riders"].is_object()) {
    Reader riders(j["riders"], "track file " + source + ", riders");
    riders.Number("waypointReach", t.riders.waypointReach, 1, 100);
    riders.Number("steerSensitivity", t.riders.steerSensitivity, 1, 180);
    riders.Number("slowDownAngle", t.riders.slowDownAngle, 0, 120);
    riders.Number("minThrottle", t.riders.minThrottle, 0, 1);
    riders.Number("baseThrottle", t.riders.baseThrottle, 0.1, 1);
    riders.Number("throttleStep", t.riders.throttleStep, 0, 0.2);
    riders.Number("cornerGrip", t.riders.cornerGrip, 0, 100);
    riders.Number("lineGrip", t.riders.lineGrip, 0, 100);
  }

  const std::string where = "track file " + source;
  // From here on the order matters in two places: ParseSkies needs t.sky, and ParseRain needs
  // t.waypoints for its fallback. All four look up keys in j, which was checked to be an object at
  // the top.
  ParseTraffic(j, t, where);
  ParseRailways(j, t, where);
  ParseSkies(j, t, where);
  ParseRain(j, t, where);
  return t;
}

std::optional<TrackDef> LoadTrack(int number) {
  std::string name = TrackResourceName(number);
  auto text = Resources::ReadText(name, {""});
  if (!text) {
    LogWarning(Str("track ", number, ": no file ", name, " among the packaged assets"));
    return std::nullopt;
  }
  auto track = ParseTrack(*text, name);
  // The number asked for wins over the one in the file, so the caller gets back the track it
  // named: track03.json that says 5 is loaded as track 3, with a warning.
  if (track && track->number != number) {
    LogWarning(Str("track file ", name, " says it is track ", track->number, "; taken as track ", number));
    track->number = number;
  }
  return track;
}

}  // namespace km::content
