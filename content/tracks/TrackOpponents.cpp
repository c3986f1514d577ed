#include "content/tracks/TrackOpponents.h"

#include <chrono>

#include "bikes/BikeAI.h"
#include "content/bikes/BikePrefab.h"
#include "content/bikes/PhysicsLayers.h"
#include "platform/core/Log.h"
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
  return s;
}

namespace {
bool Walkable(const std::string& name) { return name.rfind("Asphalt", 0) == 0 || name.rfind("Kerb", 0) == 0; }

// The riders' way of taking the city's bends. Waypoints sit on the road's centre line, about 12
// apart in the bends: aiming on from 18 away makes a rider turn in early and cut the bend rather
// than chase each waypoint round it and run wide. Full steering from 15° off, easing off the
// throttle from 15° and down to 0.3 by 120°, brakes them for a bend as a rider would.
constexpr float kWaypointReach = 18.0f;
constexpr float kSteerSensitivity = 15.0f;
constexpr float kSlowDownAngle = 15.0f;
constexpr float kMinThrottle = 0.3f;
// The slowest rider's throttle on the straight, and how much more each next one dares: a field
// that spreads out over a lap, all of it a little slower than a clean ride of the player.
constexpr float kBaseThrottle = 0.9f;
constexpr float kThrottleStep = 0.02f;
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

bool BuildRoadNavMesh(World& world, Node* road) {
  NavSystem& nav = world.System<NavSystem>();
  if (!road) return false;
  const auto started = std::chrono::steady_clock::now();
  NavGeometry geometry = RoadNavGeometry(road);
  std::shared_ptr<NavMesh> mesh = NavMesh::Build(geometry, RoadNavSettings());
  if (!mesh) {
    LogWarning("track scene: the road gave no navigation mesh; computer riders will steer straight at their waypoints");
    nav.SetMesh(nullptr);
    return false;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  Log(Str("[nav] road mesh: ", geometry.TriangleCount(), " triangles in, ", mesh->PolygonCount(), " polygons in ",
          mesh->TileCount(), " tiles, ", static_cast<int>(ms + 0.5), " ms"));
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

std::vector<Node*> BuildOpponents(World& world, const TrackDef& track, Node* path) {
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
      ai->waypointArriveRadius = kWaypointReach;
      ai->steerSensitivity = kSteerSensitivity;
      ai->slowDownAngle = kSlowDownAngle;
      ai->minThrottle = kMinThrottle;
      ai->maxThrottle = kBaseThrottle + kThrottleStep * static_cast<float>(number - 1);
      ai->obstacleMask = ObstacleMask();
      AddRescue(bike, track);
    };
    bikes.push_back(BuildOpponentBike(world, spawn));
  }
  return bikes;
}

}  // namespace km::content
