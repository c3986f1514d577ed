#include "content/tracks/TrackOpponents.h"

#include <chrono>

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeAI.h"
#include "bikes/EnemyBikeController.h"
#include "content/bikes/BikePrefab.h"
#include "content/bikes/PhysicsLayers.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/World.h"
#include "platform/nav/Navigation.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "race/RaceParticipant.h"
#include "race/RaceRescue.h"

namespace km::content {

// Riders keep a bike's half width and a little more off the kerb's outer edge; a finer grid than
// half a unit buys nothing on roads 14 wide and costs build time on every race load.
NavBuildSettings RoadNavSettings() {
  NavBuildSettings s;
  s.cellSize = 0.5f;
  s.cellHeight = 0.1f;
  s.agentRadius = 1.0f;
  s.agentClimb = 0.3f;
  s.tileSize = 64;  // 32 units a side: a car's cut rebuilds one or two tiles
  // Room for the most a track may have: every car, whose cut goes in anew as it drives on before
  // the old one is out (with the heaviest traffic, up to eight of each at once), and every
  // crossing of the widest road, in pieces a tile wide. Fewer left boxes uncut on such a track.
  s.maxObstacles = 8 * static_cast<int>(kMaxTrafficLoops) * kMaxCarsPerLoop +
                   static_cast<int>(kMaxRailways * kMaxLevelCrossings) * 8;
  return s;
}

namespace {
bool Walkable(const std::string& name) { return name.rfind("Asphalt", 0) == 0 || name.rfind("Kerb", 0) == 0; }

// How far ahead of a rider's head the feelers start, and how high: past its own nose (so they
// never meet its own wheel or body) and at wheel height (so they meet other bikes, not only
// walls). Long enough to see a slower bike over half a second ahead at a closing speed of 10 u/s.
constexpr float kFeelerForward = 1.1f;
constexpr float kFeelerHeight = 0.1f;
constexpr float kFeelerLength = 6.0f;
// A hit at the feelers' origin steers this far (full lock is 1): enough to pull out past a
// slower bike rather than sit on its tail, not so much that a bike alongside in a bend pushes
// the rider off its line and over the kerb.
constexpr float kAvoidStrength = 0.5f;
// The riders aim by the way they travel, not by their nose: a bike sliding wide out of one bend
// into the next turns in against the slide instead of riding onto the pavement.
constexpr float kTravelAim = 1.0f;
// How hard the riders count on slowing for a corner: a little short of what the bike's brake
// does (9), so a rider who starts braking late still makes the bend.
constexpr float kBrakingDecel = 8.5f;
// The tracks' cornerGrip was found on a bike that turned far quicker at speed than ours: its
// riders now take the same bends with this share of it, what the bike's steering holds at speed.
constexpr float kLineGrip = 0.85f;
// How far along the race line the riders aim, at rest and per unit/s: far enough to take a bend
// from its outside and turn for an S-bend's second half in time, cutting inside the line by no
// more than this share of the road's width.
constexpr float kLineAheadBase = 12.0f;
constexpr float kLineAheadPerSpeed = 0.55f;
constexpr float kLineCutShare = 0.3f;
// Beyond this share of the road's width from the line, a rider's feelers no longer push it
// further out: pulling out past a bike beside it must not put it over the kerb.
constexpr float kLineHalfShare = 0.4f;
// The riders' bends: the middle rider of eleven takes the track's lineGrip, each one after it
// this share more and each one before it this share less, so the field spreads over a few
// seconds a race and the player meets riders of every pace on the way up.
constexpr int kMiddleRider = 6;
constexpr float kGripStep = 0.015f;
// Each rider's own pace offset: small, so the field stays together and races.
constexpr float kThrottleVariance = 0.015f;
}  // namespace

NavGeometry RoadNavGeometry(Node* road) {
  NavGeometry geometry;
  if (!road) return geometry;
  for (Node* strip : road->Children()) {
    if (!Walkable(strip->Name())) continue;
    if (auto* r = strip->Get<MeshRenderer>(); r && r->mesh) geometry.AddMesh(*r->mesh, strip->LocalToWorld());
  }
  return geometry;
}

bool BuildRoadNavMesh(World& world, Node* road, const std::string& label) {
  NavSystem& nav = world.System<NavSystem>();
  if (!road) return false;
  const auto started = std::chrono::steady_clock::now();
  NavGeometry geometry = RoadNavGeometry(road);
  // Kept in the data directory: the next load of this track reads the built tiles back.
  const std::filesystem::path data = Paths::DataDir();
  std::shared_ptr<NavMesh> mesh = NavMesh::Build(geometry, RoadNavSettings(), data.empty() ? data : data / "nav-cache", label);
  if (!mesh) {
    LogWarning("track scene: the road gave no navigation mesh; computer riders will steer straight at their waypoints");
    nav.SetMesh(nullptr);
    return false;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  Log(Str("[nav] road mesh: ", geometry.TriangleCount(), " triangles in, ", mesh->PolygonCount(), " polygons in ",
          mesh->TileCount(), " tiles, ", std::lround(ms), " ms"));
  nav.SetMesh(std::move(mesh));
  return true;
}

void AddRescue(Node* bike, const TrackDef& track) {
  auto* rescue = bike->Add<RaceRescue>();
  // The race path runs straight between waypoints where the road bends smoothly, so a bike on
  // the pavement may lie a few units further from it than the pavement's width.
  constexpr float kPathCutsBends = 5.0f;
  rescue->offCircuitDistance = track.roadWidth * 0.5f + track.kerbWidth + track.city.setback + kPathCutsBends;
}

std::vector<float> CornerSpeeds(const std::vector<vec3>& waypoints, float grip) {
  // A bend's radius through the waypoints either side, and the speed at which `grip` of
  // sideways pull holds a bike on it.
  const size_t n = waypoints.size();
  std::vector<float> speeds(n, 0.0f);
  if (n < 3) return speeds;
  for (size_t i = 0; i < n; ++i) {
    const vec3& a = waypoints[(i + n - 1) % n];
    const vec3& b = waypoints[i];
    const vec3& c = waypoints[(i + 1) % n];
    const float ab = glm::length(vec2(b.x - a.x, b.z - a.z)), bc = glm::length(vec2(c.x - b.x, c.z - b.z)),
                ca = glm::length(vec2(a.x - c.x, a.z - c.z));
    const float cross = std::fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
    if (cross < 1e-3f) continue;  // straight: no limit
    const float radius = ab * bc * ca / (2 * cross);
    speeds[i] = std::sqrt(grip * radius);
  }
  return speeds;
}

// What the track's "riders" section sets (TrackDef::Riders):
//   waypointReach     a rider aims on at the next waypoint this far from the current one: on a
//                     road whose waypoints sit about 12 apart in the bends it turns in early and
//                     takes the bend's inside instead of chasing each waypoint round its outside
//   steerSensitivity  degrees off the aim point that give full steering: quick hands
//   slowDownAngle,    the throttle eases above this much off the aim point, down to minThrottle
//   minThrottle       at 120° off: the rider lifts for a bend it is pointing away from
//   baseThrottle,     the slowest rider's throttle on the straights, and how much more each next
//   throttleStep      one dares: a field that races close, not in a line
//   cornerGrip        the sideways pull (units/s²) the riders take bends with: each waypoint's
//                     bend gets the speed it allows (its corner marker), and the riders ease off
//                     in time to reach it, assuming kBrakingDecel. Lower on a track whose riders
//                     run wide; 0 leaves the throttle to the heading alone. On the race line
//                     (every race rider rides it) lineGrip takes its place where the line is known.
//   hardBendGrip      in place of Hard's own boldness in the bends (RaceDifficulty): on a track
//                     where Hard's boldness costs more in the bends than it wins, a Hard field
//                     that rides them as well as it can
//   lineGrip          the sideways pull (units/s²) the middle rider of a Normal field takes the race
//                     line's bends with: the line's own curve gives each bend its speed, and the
//                     riders brake in time for it. What the bike holds at speed is about 11.8;
//                     each track's is set so that the field races the player as closely there
//                     as anywhere (the field benchmark, bench/race_field_bench.cpp, shows it).
void TuneRider(Node* bike, const TrackDef& track, int number, Difficulty difficulty) {
  BikeAI* ai = bike ? bike->Get<BikeAI>() : nullptr;
  if (!ai) return;
  const TrackDef::Riders& t = track.riders;
  RaceDifficulty::Pace pace = RaceDifficulty::For(difficulty);
  if (difficulty == Difficulty::Hard && t.hardBendGrip > 0) pace.bendGrip = t.hardBendGrip;
  ai->waypointArriveRadius = t.waypointReach;
  ai->steerSensitivity = t.steerSensitivity;
  ai->slowDownAngle = t.slowDownAngle;
  ai->minThrottle = Clamp01(t.minThrottle * pace.bendThrottle);
  ai->maxThrottle = Clamp01((t.baseThrottle + t.throttleStep * static_cast<float>(number - 1)) * pace.throttle);
  ai->throttleVariance = kThrottleVariance;
  ai->cornerSpeeds = t.cornerGrip > 0 ? CornerSpeeds(track.waypoints, t.cornerGrip * kLineGrip * pace.bendThrottle)
                                      : std::vector<float>{};
  // Each rider its own nerve in the bends, the field spread evenly about the track's grip.
  ai->lineGrip = t.lineGrip * pace.bendGrip * (1 + kGripStep * static_cast<float>(number - kMiddleRider));
  ai->travelAim = kTravelAim;
  ai->brakingDecel = kBrakingDecel * pace.lateBraking;
  ai->followLine = true;
  ai->lineAheadBase = kLineAheadBase;
  ai->lineAheadPerSpeed = kLineAheadPerSpeed;
  ai->lineMaxCut = track.roadWidth * kLineCutShare;
  ai->lineHalfWidth = track.roadWidth * kLineHalfShare;
  ai->obstacleMask = ObstacleMask();
  ai->feelerForward = kFeelerForward;
  ai->feelerHeight = kFeelerHeight;
  ai->feelerLength = kFeelerLength;
  ai->avoidStrength = kAvoidStrength;
  // The difficulty may let a rider use more of its bike's top speed, never more than all of it.
  auto* enemy = bike->Get<EnemyBikeController>();
  auto* donor = bike->Get<ArcadeBikeController>();
  if (enemy && donor && donor->MaxSpeed > enemy->MaxSpeed)
    enemy->MaxSpeed += Clamp01(pace.speedShare) * (donor->MaxSpeed - enemy->MaxSpeed);
}

std::vector<Node*> BuildOpponents(World& world, const TrackDef& track, Node* path, Difficulty difficulty) {
  std::vector<Node*> bikes;
  std::vector<Ref<Node>> route;
  for (Node* w : path->Children()) route.push_back(w);
  int number = 0;
  for (size_t slot = 0; slot < track.grid.size(); ++slot) {
    if (static_cast<int>(slot) == track.playerSlot) continue;
    ++number;
    BikeSpawn spawn;
    spawn.position = track.grid[slot].position + vec3(0, kDriveSphereRadius, 0);
    spawn.yawDegrees = track.grid[slot].heading;
    spawn.name = Str("Opponent ", number);
    spawn.beforeWake = [&](Node* bike) {
      auto* participant = bike->Add<RaceParticipant>();
      participant->arriveRadius = track.arriveRadius;
      participant->route = route;
      auto* ai = bike->Add<BikeAI>();
      ai->route = route;
      TuneRider(bike, track, number, difficulty);
      AddRescue(bike, track);
    };
    bikes.push_back(BuildOpponentBike(world, spawn));
  }
  return bikes;
}

}  // namespace km::content
