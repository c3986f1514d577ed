#pragma once
// The heaviest track the format lets a file describe: every list at its cap, every list of points
// as long as allowed, the race path as long round as allowed, the rails crossing the road again
// and again. For the benchmark that holds its build to its budget and the tests that stop a game
// while it builds or rides it. A packaged-assets folder beside it holds it as track 1.
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "content/tracks/TrackData.h"

namespace km::test {

inline nlohmann::json WorstTrack() {
  using nlohmann::json;
  using namespace km::content;
  const double pi = 3.14159265358979;
  // A circle just inside the longest race path, so the road, the city and the mesh are longest.
  const double radius = kMaxPathLength * 0.99 / (2 * pi);
  auto circle = [&](double r, size_t n, double waves, double amplitude, double height) {
    json points = json::array();
    for (size_t i = 0; i < n; ++i) {
      const double a = 2 * pi * static_cast<double>(i) / static_cast<double>(n);
      const double rr = r + amplitude * std::sin(waves * a);
      points.push_back({rr * std::cos(a), height * (1 + std::sin(3 * a)), rr * std::sin(a)});
    }
    return points;
  };
  const size_t points = kMaxPoints;
  json t = {{"format", 1}, {"number", 1}, {"name", "Worst Case"}, {"laps", 99}};
  t["waypoints"] = circle(radius, points, 0, 0, 20);
  t["road"] = {{"width", 60}, {"kerbWidth", 5}, {"banking", 20}};
  json slots = json::array();
  for (size_t i = 0; i < kMaxGridSlots; ++i)
    slots.push_back({{"position", {radius + 4.0 * static_cast<double>(i % 8) - 14, 0, -8.0 * static_cast<double>(i / 8)}},
                     {"heading", 0}});
  t["grid"] = {{"playerSlot", 0}, {"slots", slots}};
  t["intro"] = {{"path", circle(radius + 30, points, 0, 0, 40)}};
  t["city"] = {{"spacing", 5}, {"setback", 0}, {"minHeight", 300}, {"maxHeight", 300}};
  json districts = json::array();
  for (size_t i = 0; i < kMaxDistricts; ++i)
    districts.push_back({{"from", i * 7 % points}, {"to", std::min(points - 1, i * 7 % points + 60)}, {"style", "tower"}});
  t["city"]["districts"] = districts;
  json landmarks = json::array(), water = json::array(), hills = json::array(), bridges = json::array();
  for (size_t i = 0; i < kMaxLandmarks; ++i) {
    const double a = 2 * pi * static_cast<double>(i) / kMaxLandmarks;
    landmarks.push_back({{"kind", "volcano"}, {"position", {(radius - 300) * std::cos(a), (radius - 300) * std::sin(a)}}, {"scale", 10}});
  }
  for (size_t i = 0; i < kMaxWater; ++i)
    water.push_back({{"points", circle(radius - 600 - 80.0 * static_cast<double>(i), points, 0, 0, 0)}, {"width", 2000}});
  for (size_t i = 0; i < kMaxHills; ++i) {
    const double a = 2 * pi * static_cast<double>(i) / kMaxHills;
    hills.push_back({{"position", {radius * std::cos(a), radius * std::sin(a)}}, {"radius", 5000}, {"height", 1000}});
  }
  const size_t stride = points / kMaxBridges;
  for (size_t i = 0; i < kMaxBridges; ++i) bridges.push_back({{"from", i * stride}, {"to", i * stride + stride * 3 / 4}});
  t["scenery"] = {{"trees", "mixed"}, {"billboards", 64}, {"landmarks", landmarks},
                  {"water", water},   {"hills", hills},   {"bridges", bridges}};
  json traffic = json::array();
  for (size_t i = 0; i < kMaxTrafficLoops; ++i)
    traffic.push_back({{"route", circle(radius - 3.0 * static_cast<double>(i), points, 0, 0, 0)},
                       {"cars", kMaxCarsPerLoop}});
  t["traffic"] = traffic;
  json railways = json::array();
  for (size_t i = 0; i < kMaxRailways; ++i) {
    json trains = json::array();
    for (size_t k = 0; k < kMaxTrainsPerRailway; ++k)
      trains.push_back({{"carriages", kMaxCarriages}, {"startDistance", 500.0 * static_cast<double>(k)}});
    // Waves across the road, a level crossing at each pass, as many as a railway may have, on a
    // line just inside the longest allowed (the waves make it a little longer than its circle).
    const double waves = static_cast<double>(kMaxLevelCrossings / 2);
    railways.push_back({{"points", circle(radius * 0.965, points, waves, 80, 0)}, {"trains", trains}});
  }
  t["railways"] = railways;
  t["skies"] = json::array();
  for (size_t i = 0; i < kMaxSkies; ++i) t["skies"].push_back("Night");
  t["rainChance"] = 1;
  t["rainZones"] = json::array();
  for (size_t i = 0; i < kMaxRainZones; ++i) {
    const double a = 2 * pi * static_cast<double>(i) / kMaxRainZones;
    t["rainZones"].push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  return t;
}

// A folder of packaged assets like the build's, with `track` as track 1 and no other track.
inline std::filesystem::path AssetsWithTrack(const std::filesystem::path& dir, const nlohmann::json& track,
                                             const std::filesystem::path& built) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "tracks");
  for (const auto& entry : std::filesystem::directory_iterator(built))
    if (entry.path().filename() != "tracks") std::filesystem::create_directory_symlink(entry.path(), dir / entry.path().filename());
  std::ofstream(dir / "tracks" / "track01.json") << track.dump();
  return dir;
}

}  // namespace km::test
