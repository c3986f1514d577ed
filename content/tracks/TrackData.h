#pragma once
// A track as data: what assets/tracks/trackNN.json describes and every race scene is built from.
// One format for all twenty tracks; a file names only what makes its track different, the rest
// takes the defaults below.
//
//   {
//     "format": 1,
//     "number": 1, "name": "...",
//     "laps": 5, "countdownFrom": 5,
//     "road": { "width": 14, "kerbWidth": 1.4, "banking": degrees },
//     "waypoints": [[x, z] or [x, y, z], ...],     the race path in riding order; [0] is the line
//     "arriveRadius": 35,
//     "startLine": { "position": [x, y, z], "heading": degrees },
//     "grid": { "playerSlot": 0, "slots": [ { "position": [...], "heading": degrees }, ... ] },
//     "intro": { "travelDuration": 3, "lookHeight": 1.5, "handoffDuration": 0.4,
//                "path": [[x, y, z], ...] },
//     "city": { "seed": 1, "spacing": 22, "setback": 6, "minHeight": 8, "maxHeight": 40,
//               "style": district style, "districts": [ { "from": i, "to": j, "style": ... }, ... ] },
//     "scenery": { ... see TrackScenery below ... },
//     "sky": "ClearDay" | "Sunset" | "Overcast" | "Dusk" | "Night",
//
//     The world around the race (all optional; each in its own parse function below):
//     "traffic": [                                 loops of cars that ignore the race
//       { "route": [[x, z], ...],                  2+ points, driven in order, wrapping to the first
//         "cars": 2,                               1..kMaxCarsPerLoop, spread over the route's points
//         "moveSpeed": 12, "rotateSpeed": 80,      units/s, degrees/s
//         "arriveRadius": 8,                       units: a point counts as reached this close
//         "models": ["Hatchback", "Saloon", "Van", "Minibus"] } ],   shapes drawn from; all when absent
//     "railways": [                                a smooth line of rails through the points
//       { "points": [[x, z], ...], "loop": true,   2+ points; "loop" closes it back to the first
//         "trains": [ { "carriages": 4,            0..kMaxCarriages behind the locomotive
//                       "speed": 12, "maxSpeed": 20, "acceleration": 4, "startDistance": 0 } ] } ],
//                                                  a level crossing with barriers is built wherever
//                                                  the rails cross the road at its height (not
//                                                  under a bridge); on a loop the race's
//                                                  seed moves every train of the line on by the
//                                                  same random distance (under one round)
//     "skies": ["ClearDay", "Dusk", ...],          one is drawn at random per race; absent: ["sky"]
//     "rainChance": 0.35,                          0..1: how often a race is rainy
//     "rainZones": [[x, z], ...]                   rain patches along the track in riding order,
//                                                  switched on near the player; absent: one every
//                                                  kRainZoneSpacing units of the race path
//     "riders": { "waypointReach": 18,             how the computer riders take this track's bends
//                 "steerSensitivity": 15,          (all optional; TrackOpponents.cpp says what each does)
//                 "slowDownAngle": 15, "minThrottle": 0.3,
//                 "baseThrottle": 0.97, "throttleStep": 0.01, "cornerGrip": 11,
//                 "lineGrip": 10 }
//   }
//
// Scale: a world unit is one metre, so a speed in units per second times 3.6 is km/h (the race's
// speed readout shows it so); a road 14 wide is four lanes, a bike's top speed of 34 is 122 km/h.
//
// Height: a waypoint's y is the road's height there; the road, its kerbs, the racing line, the
// navigation mesh and the ground around follow it. "banking" tilts the road into its bends, up
// to that many degrees in the tightest (0: flat).
//
// Bounds that no real track reaches, checked before anything is built, so that no file can make
// the road, the city or the navigation mesh take minutes or gigabytes: every point lies within
// kMaxCoordinate units of the origin on each axis, a list holds at most kMaxPoints points, and
// the race path is at most kMaxPathLength units round. A file beyond them is reported and not
// loaded (a point list in a world section is dropped on its own). A route, a railway or a river
// is no longer than kMaxPathLength either, or is dropped on its own.
//
// Caps on every list, far above what any real track holds, so that no file can make a race scene
// take minutes or gigabytes to build, or its frames crawl (kMax... below): traffic loops, cars per
// loop, railways, trains per railway, carriages per train, grid slots (one rider each), landmarks,
// water, hills, bridges, districts, skies and rain zones. A list longer than its cap is reported
// once and only its first entries are used; a count beyond its cap is reported and takes the
// default, as any value out of its range does. A railway that crosses the road more often than
// kMaxLevelCrossings is left out when the world is built. The format's README lists them all.
//
// A damaged or incomplete file is reported in the log and gives no track (never a half track);
// a single bad value is reported and replaced by its default. In the world sections a damaged
// entry (a loop, a railway, a train, a sky name) is reported and dropped on its own; the rest of
// the track loads.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace km::content {

inline constexpr float kMaxCoordinate = 4000.0f;    // units from the origin, per axis
inline constexpr size_t kMaxPoints = 256;           // points in one list
inline constexpr float kMaxPathLength = 8000.0f;    // units round the race path

inline constexpr size_t kMaxTrafficLoops = 4;
inline constexpr int kMaxCarsPerLoop = 12;
inline constexpr size_t kMaxRailways = 2;
inline constexpr size_t kMaxTrainsPerRailway = 4;
inline constexpr int kMaxCarriages = 12;
inline constexpr size_t kMaxLevelCrossings = 6;   // per railway: one crossing the road more often is left out
inline constexpr size_t kMaxGridSlots = 16;       // riders, the player's bike among them
inline constexpr size_t kMaxLandmarks = 32;
inline constexpr size_t kMaxWater = 4;
inline constexpr size_t kMaxHills = 16;
inline constexpr size_t kMaxBridges = 32;
inline constexpr size_t kMaxDistricts = 64;
inline constexpr size_t kMaxSkies = 8;
inline constexpr size_t kMaxRainZones = 200;      // the default, one per 60 units, stays under it

struct TrackPose {
  vec3 position{0};
  float heading = 0;  // degrees about +y, 0 facing +z
};

// The look of a stretch of road: which buildings line it.
enum class DistrictStyle { Mixed, ShopHouse, Tower, House, Warehouse, None };

// What surrounds the road, all drawn by the track's own generators. Every list may be empty.
//
//   "scenery": {
//     "trees": "tree" | "palm" | "mixed" | "none",
//     "barrier": "concrete" | "armco" | "railing" | "wall",   what closes the road on both sides
//     "ground": "grass" | "rice" | "tea" | "sand" | "paved",
//     "billboards": count,
//     "landmarks": [ { "kind": "mosque" | "monument" | "tower" | "gate" | "lighthouse" | "station"
//                      | "temple" | "volcano", "position": [x, z], "scale": 1 }, ... ],
//     "water": [ { "points": [[x, z], ...], "width": w, "level": y }, ... ],   rivers, canals, sea
//     "hills": [ { "position": [x, z], "radius": r, "height": h }, ... ],
//     "bridges": [ { "from": i, "to": j }, ... ]   waypoints whose road stands on piers, open below
//   }
//
// A bad entry in a list is reported and left out; a bad word is reported and takes the default.
struct TrackScenery {
  enum class Trees { Tree, Palm, Mixed, None } trees = Trees::Mixed;
  enum class Barrier { Concrete, Armco, Railing, Wall } barrier = Barrier::Concrete;
  enum class Ground { Grass, Rice, Tea, Sand, Paved } ground = Ground::Grass;
  int billboards = 0;
  struct Landmark {
    std::string kind;
    vec3 position{0};  // on the ground; its height comes from the terrain
    float scale = 1;
  };
  std::vector<Landmark> landmarks;
  struct Water {
    std::vector<vec3> points;
    float width = 20;
    float level = -1.5f;
  };
  std::vector<Water> water;
  struct Hill {
    vec3 position{0};
    float radius = 200;
    float height = 50;
  };
  std::vector<Hill> hills;
  struct Span {
    int from = 0, to = 0;  // waypoint indices, both included
  };
  std::vector<Span> bridges;
};

// Car shapes a traffic loop may draw from.
enum class CarModel { Hatchback, Saloon, Van, Minibus };
inline constexpr CarModel kAllCarModels[] = {CarModel::Hatchback, CarModel::Saloon, CarModel::Van, CarModel::Minibus};
const char* CarModelName(CarModel model);

struct TrafficLoop {
  std::vector<vec3> route;
  int cars = 2;
  float moveSpeed = 12.0f;    // world units per second
  float rotateSpeed = 80.0f;  // degrees per second
  float arriveRadius = 8.0f;  // world units
  std::vector<CarModel> models{std::begin(kAllCarModels), std::end(kAllCarModels)};
};

struct TrainDef {
  int carriages = 4;
  float speed = 12.0f;         // world units per second
  float maxSpeed = 20.0f;
  float acceleration = 4.0f;   // units per second per second
  float startDistance = 0.0f;  // world units along the rails (on a loop, plus the race's phase)
};

struct RailwayDef {
  std::vector<vec3> points;
  bool loop = true;
  std::vector<TrainDef> trains;
};

inline constexpr float kRainZoneSpacing = 60.0f;  // world units of race path per default zone

struct TrackDef {
  int number = 0;
  std::string name;
  int laps = 5;
  int countdownFrom = 5;
  float roadWidth = 14.0f;   // world units, kerb to kerb
  float kerbWidth = 1.4f;    // world units, each side
  float banking = 0.0f;      // degrees of tilt in the tightest bends, 0..20
  std::vector<vec3> waypoints;
  float arriveRadius = 35.0f;
  TrackPose startLine;
  std::vector<TrackPose> grid;
  int playerSlot = 0;
  struct Intro {
    std::vector<vec3> path;
    float travelDuration = 3.0f;
    float lookHeight = 1.5f;
    float handoffDuration = 0.4f;
  } intro;
  struct City {
    unsigned seed = 1;
    float spacing = 22.0f;   // world units between block centres along the road
    float setback = 6.0f;    // pavement between the kerb and the blocks
    float minHeight = 8.0f;
    float maxHeight = 40.0f;
    DistrictStyle style = DistrictStyle::Mixed;
    struct District {
      int from = 0, to = 0;  // waypoint indices, both included
      DistrictStyle style = DistrictStyle::Mixed;
    };
    std::vector<District> districts;
    // The style of the stretch of road at waypoint `index`: the last district naming it, or `style`.
    DistrictStyle StyleAt(int index) const;
  } city;
  TrackScenery scenery;
  std::string sky = "ClearDay";
  // The computer riders' way round this track (see TrackOpponents.cpp).
  struct Riders {
    float waypointReach = 18.0f;    // world units: aim on at the next waypoint this far from the current one
    float steerSensitivity = 15.0f; // degrees off the aim point that give full steering
    float slowDownAngle = 15.0f;    // degrees off above which the throttle eases
    float minThrottle = 0.3f;       // throttle at 120 degrees off and more
    float baseThrottle = 0.97f;     // the slowest rider's throttle on the straights
    float throttleStep = 0.01f;     // how much more each next rider dares
    float cornerGrip = 11.0f;       // world units/s² of sideways pull the riders take bends with; 0: no corner speeds
    float lineGrip = 10.0f;         // world units/s² the middle rider of a Normal field takes the race line's bends with
  } riders;

  std::vector<TrafficLoop> traffic;
  std::vector<RailwayDef> railways;
  std::vector<std::string> skies;  // never empty once parsed: ["sky"] when the file names none
  float rainChance = 0.35f;
  std::vector<vec3> rainZones;     // empty once parsed only when the file gives an empty list

  // Where the player's bike stands at the start.
  TrackPose PlayerStart() const;
  // The race path's length along its straight legs, closing the loop.
  float PathLength() const;
};

// "tracks/track01.json" for track 1: the resource name of a track's file.
std::string TrackResourceName(int number);
// Whether a sky name is one of the presets.
bool IsSkyName(const std::string& name);
// Parses a track file; `source` names it in the log lines.
std::optional<TrackDef> ParseTrack(const std::string& text, const std::string& source);
// Reads and parses the packaged file of track `number`.
std::optional<TrackDef> LoadTrack(int number);

}  // namespace km::content
