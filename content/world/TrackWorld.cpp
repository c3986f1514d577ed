// Sections: traffic · railways · crossings · sky and rain · lamps · the whole world
#include "content/tracks/Surfaces.h"
#include "content/world/TrackWorld.h"

#include <algorithm>
#include <cmath>

#include "content/bikes/PhysicsLayers.h"
#include "content/tracks/TrackArt.h"
#include "content/tracks/TrackScene.h"
#include "content/world/WorldArt.h"
#include "content/world/WorldDressing.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/World.h"
#include "platform/nav/NavBoxObstacle.h"
#include "platform/physics/Collider.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/Primitives.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sky.h"
#include "race/RaceLaneMarkings.h"
#include "world/CrossingGate.h"
#include "world/ObstacleCar.h"
#include "world/RainAreaFollow.h"
#include "world/RainZoneManager.h"
#include "world/TrackAmbianceRandomizer.h"
#include "world/TrainController.h"
#include "world/TrainPath.h"
#include "world/WagonController.h"

namespace km::content {

namespace {
MeshRenderer* Draw(Node* node, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material, bool shadows = true) {
  auto* r = node->Add<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->SetSharedMaterial(std::move(material));
  r->castShadows = shadows;
  return r;
}

void Solid(Node* parent, const vec3& size, const vec3& centre) {
  Node* body = parent->CreateChild("Collider");
  body->SetLayer(kObstacleLayer);
  body->SetLocalPosition(centre);
  auto* box = body->Add<BoxCollider>();
  box->size = size;
  box->material = surfaces::Wall();  // a bike that hits it slides off, never climbs onto it
}

vec3 Flat(const vec3& v) { return {v.x, 0, v.z}; }

std::shared_ptr<Material> Lit() { return Material::WithShader("Lit", vec4(1)); }

// --- traffic ---------------------------------------------------------------------------------

std::vector<Node*> BuildTraffic(World& world, const TrackDef& track) {
  std::vector<Node*> cars;
  if (track.traffic.empty()) return cars;
  Node* root = world.CreateNode("Traffic");
  for (size_t i = 0; i < track.traffic.size(); ++i) {
    const TrafficLoop& loop = track.traffic[i];
    Node* routeNode = root->CreateChild(Str("Route ", i));
    std::vector<Node*> route;
    for (size_t k = 0; k < loop.route.size(); ++k) {
      route.push_back(routeNode->CreateChild(Str("Waypoint ", k)));
      route.back()->SetPosition(loop.route[k]);
    }
    for (int c = 0; c < loop.cars; ++c) {
      // Spread over the loop's points, each with the next shape of the loop's list.
      const int start = static_cast<int>(static_cast<size_t>(c) * route.size() / static_cast<size_t>(loop.cars));
      Node* car = BuildCar(world, root, loop.models[static_cast<size_t>(c) % loop.models.size()], route, start);
      car->SetName(Str("Car ", i, ".", c));
      auto* driver = car->Get<ObstacleCar>();
      driver->moveSpeed = loop.moveSpeed;
      driver->rotateSpeed = loop.rotateSpeed;
      driver->arriveRadius = loop.arriveRadius;
      cars.push_back(car);
    }
  }
  return cars;
}

// --- railways --------------------------------------------------------------------------------

std::vector<vec3> SampleLine(TrainPath& path, float step) {
  std::vector<vec3> line;
  const float length = path.GetPathLength();
  const int n = std::max(2, static_cast<int>(std::ceil(length / step)) + 1);
  for (int i = 0; i < n; ++i) line.push_back(path.GetPositionAtDistance(length * static_cast<float>(i) / (n - 1)));
  return line;
}

void BuildRails(Node* railway, const std::vector<vec3>& line, const std::vector<RailCrossing>& crossings) {
  auto ballast = art::LitTextured(worldart::Ballast(), vec4(1), vec2(1, 1));
  auto lit = Lit();
  std::vector<vec3> clearings;
  for (const RailCrossing& c : crossings) clearings.push_back(c.point);
  // In pieces of about a hundred units, so that the parts out of sight are not drawn.
  constexpr size_t kPiece = 50;
  // Rails and sleepers in pieces of half that: they are drawn only near the camera (a sleeper is
  // under a pixel wide from about 80 units), and the ballast's stripes stand for them beyond.
  constexpr size_t kRailPiece = kPiece / 2;
  constexpr float kRailsDrawDistance = 80.0f;
  auto pieceOf = [&](size_t first, size_t length) {
    const size_t last = std::min(first + length, line.size() - 1);
    return std::vector<vec3>(line.begin() + static_cast<long>(first), line.begin() + static_cast<long>(last) + 1);
  };
  for (size_t first = 0, index = 0; first + 1 < line.size(); first += kPiece, ++index) {
    Node* node = railway->CreateChild(Str("Track ", index));
    Primitives::RibbonOptions bed;
    bed.width = worldart::kBallastWidth;
    bed.heightOffset = 0.02f;  // under the road's surface, which wins where they meet
    bed.uvMetresPerRepeat = 3.6f;
    Draw(node->CreateChild("Ballast"), Primitives::Ribbon(pieceOf(first, kPiece), bed), ballast, false);
    for (size_t half = first; half < first + kPiece && half + 1 < line.size(); half += kRailPiece)
      // A hand's breadth high: their shadows would not show, the shadow pass would still pay for them.
      Draw(node->CreateChild("Rails"), worldart::Track(pieceOf(half, kRailPiece), clearings, 6.0f), lit, false)
          ->drawDistance = kRailsDrawDistance;
  }
}

Node* BuildTrain(World& world, Node* railway, TrainPath* path, const TrainDef& def, float phase, int index,
                 float& length) {
  Node* trainNode = world.CreateNode(Str("Train ", index), railway);
  trainNode->SetActive(false);  // woken once its carriages are listed, as scene data would be
  auto* train = trainNode->Add<TrainController>();
  train->path = path;
  train->maxSpeed = def.maxSpeed;
  train->speed = std::min(def.speed, def.maxSpeed);
  train->acceleration = def.acceleration;
  train->startDistance = def.startDistance + phase;
  auto lit = Lit();
  float offset = 0;
  for (int i = 0; i <= def.carriages; ++i) {
    const worldart::WagonShape& shape = i == 0 ? worldart::Locomotive() : worldart::Carriage();
    if (i > 0) offset += 0.4f + shape.length * 0.5f;  // couplings between the ends
    Node* wagon = trainNode->CreateChild(i == 0 ? std::string("Locomotive") : Str("Carriage ", i));
    Draw(wagon->CreateChild("Body"), shape.mesh, lit);
    Solid(wagon, shape.size - vec3(0, 0.4f, 0), {0, shape.size.y * 0.5f + 0.2f, 0});
    auto* w = wagon->Add<WagonController>();
    w->pathOffset = offset;
    w->verticalOffset = worldart::kRailTop;
    w->modelEulerOffset = vec3(0);  // our models already face along +z, upright
    train->wagons.push_back(w);
    offset += shape.length * 0.5f;
  }
  length = offset;
  trainNode->SetActive(true);
  return trainNode;
}

// A train that came round at the same moment of every race would meet the riders on the same
// lap every time and settle the race for them. On a loop the race's seed turns the whole
// timetable on by up to one round, so the trains keep their spacing but meet the field on a
// different lap each race (and the same one again for the same seed). A line that ends runs
// as its data says: it is a one-off, timed on purpose.
float TimetablePhase(const RailwayDef& def, TrainPath& path) {
  if (!def.loop || def.trains.empty()) return 0.0f;
  return Random::Range(0.0f, path.GetPathLength());
}

// --- crossings -------------------------------------------------------------------------------

// World units from the rails to a barrier line on a square crossing, and half a carriage's width.
constexpr float kBarrierLine = 5.5f;
constexpr float kTrainHalfWidth = 1.7f;

// What holds the riders at a closed crossing: a solid bar along each barrier line, where the
// booms come down, and a cut in the navigation mesh over the rails between them.
CrossingGate* BuildCrossingGate(World& world, Node* crossing, const RailCrossing& c, float halfWidth,
                                float roadHalfWidth, float stopLine) {
  Node* node = world.CreateNode("Gate", crossing);
  node->SetPose(c.point, LookRotation(c.roadDirection, kUp));
  auto* gate = node->Add<CrossingGate>();
  gate->halfWidth = halfWidth;
  gate->roadHalfWidth = roadHalfWidth;
  gate->stopLine = stopLine;
  for (float side : {-1.0f, 1.0f}) {
    Node* bar = node->CreateChild("Barrier line");
    bar->SetLayer(kObstacleLayer);
    bar->SetLocalPosition({0, 0.7f, side * stopLine});
    auto* box = bar->Add<BoxCollider>();
    box->size = {2 * halfWidth, 1.4f, 0.5f};
    box->material = surfaces::Wall();
    gate->blockers.push_back(bar);
  }
  Node* cut = node->CreateChild("Rails cut");
  auto* obstacle = cut->Add<NavBoxObstacle>();
  obstacle->size = {2 * halfWidth, 2.0f, 2 * stopLine - 1.0f};
  obstacle->center = {0, 0.5f, 0};
  gate->blockers.push_back(cut);
  return gate;
}

Node* BuildCrossing(World& world, Node* railway, const TrackDef& track, const RailCrossing& c,
                    const std::vector<TrainController*>& trains, const std::vector<float>& lengths, float loopLength,
                    int index) {
  Node* node = world.CreateNode(Str("Level crossing ", index), railway);
  node->SetPose(c.point, LookRotation(c.railDirection, kUp));
  const float sinAngle = std::max(std::fabs(glm::cross(c.railDirection, c.roadDirection).y), 0.35f);
  const float across = (track.roadWidth + 2 * track.kerbWidth + 2.0f) / sinAngle;
  Draw(node->CreateChild("Deck"), worldart::CrossingDeck({across, 0.1f, 3.8f}), Lit(), false);

  auto* barrier = node->Add<CrossingBarrier>();
  for (TrainController* t : trains) barrier->trains.push_back(t);
  barrier->trainLengths = lengths;
  barrier->crossingDistance = c.railDistance;
  barrier->pathLength = loopLength;
  const float edgeOut = track.roadWidth * 0.5f + track.kerbWidth + 1.0f;
  // The barrier lines stand clear of the train wherever it crosses the road: on a slanted
  // crossing the rails at the road's edge lie further along the road than at its centre.
  const float cosAngle = std::fabs(glm::dot(c.railDirection, c.roadDirection));
  const float stopLine = std::max(kBarrierLine, edgeOut * cosAngle / sinAngle + (kTrainHalfWidth + 1.0f) / sinAngle);
  barrier->holdTo = stopLine + 1.0f;
  barrier->holdFrom = stopLine + 13.0f;
  // Riders wait well inside the kerbs, a bike's width and more from each.
  // The bars reach past the pavement to the buildings' line: nobody rides round the booms.
  barrier->gate = BuildCrossingGate(world, node, c, edgeOut + track.city.setback + 3.0f, track.roadWidth * 0.5f - 2.0f,
                                    stopLine);
  const vec3 roadRight = glm::cross(kUp, c.roadDirection);
  auto red = Material::WithShader("Unlit/Color", vec4(1.0f, 0.15f, 0.1f, 1));
  auto lit = Lit();
  for (float side : {-1.0f, 1.0f})
    for (float edge : {-1.0f, 1.0f}) {
      // One half-barrier at each road edge on each side of the rails, its boom reaching in.
      Node* post = world.CreateNode("Barrier", node);
      post->SetPose(c.point + c.roadDirection * side * stopLine + roadRight * edge * edgeOut,
                    LookRotation(-edge * c.roadDirection, kUp));
      Draw(post->CreateChild("Post"), worldart::BarrierPost(), lit);
      Solid(post, {0.5f, 1.1f, 0.5f}, {0, 0.55f, 0});
      Node* pivot = post->CreateChild("Boom pivot");
      pivot->SetLocalPosition({0, 1.0f, 0.3f});
      pivot->SetLocalRotation(AngleAxis(barrier->openAngle, kForward));
      Node* boom = pivot->CreateChild("Boom");
      Draw(boom, worldart::BarrierBoom(edgeOut - 0.6f), lit, false);
      barrier->booms.push_back(pivot);
      for (float x : {-0.4f, 0.4f}) {
        Node* lamp = post->CreateChild("Warning lamp");
        lamp->SetLocalPosition({x, 2.7f, 0.2f});
        Draw(lamp, Primitives::Box({0.2f, 0.2f, 0.04f}), red, false);
        lamp->SetActive(false);
        barrier->lamps.push_back(lamp);
      }
    }
  return node;
}

// --- sky and rain ----------------------------------------------------------------------------

std::shared_ptr<Material> ParticleMaterial(std::shared_ptr<Texture> texture) {
  auto m = Material::WithShader("Particles/AlphaBlended", vec4(1));
  if (m) m->mainTexture = std::move(texture);
  return m;
}

// Rain that falls round the camera wherever it goes: streaks over a square around it.
void BuildRainFall(Node* rain, Node* camera) {
  Node* node = rain->CreateChild("RainFX");
  auto* ps = node->Add<ParticleEmitter>();
  ps->shape = EmitterShape::Box;
  ps->boxSize = {32, 8, 32};
  ps->simulationSpace = SimulationSpace::Local;
  ps->startLifetime = FloatRange(0.7f, 0.9f);
  ps->startSpeed = FloatRange(0.0f);
  ps->gravityModifier = 2.6f;  // falls some 20 units a second within its short life
  // Thin and short: on a software renderer a streak close to the camera costs its pixels.
  ps->startSize = FloatRange(0.04f, 0.07f);
  ps->startColor = vec4(1, 1, 1, 0.8f);
  ps->rateOverTime = 1000;
  ps->maxParticles = 1100;
  ps->renderMode = ParticleRenderMode::StretchedBillboard;
  ps->velocityScale = 0.045f;
  ps->lengthScale = 2.0f;
  ps->material = ParticleMaterial(worldart::RainStreak());
  // Start a little under it all, so the streaks fill the air from the road up.
  node->SetLocalPosition({0, 10, 0});
  // It follows a point ahead of the camera: the rain falls where the rider looks, and little of
  // it is spent behind the camera.
  Node* anchor = camera->CreateChild("Rain anchor");
  anchor->SetLocalPosition({0, 0, 9});
  auto* follow = node->Add<RainAreaFollow>();
  follow->target = anchor;
  follow->followHeight = false;
  follow->worldHeight = 12;
}

// The chain of patches along the track where the road splashes; only those near the rider are on.
void BuildRainZones(Node* rain, Node* target, const TrackDef& track) {
  Node* holder = rain->CreateChild("RainZones");
  holder->SetActive(false);  // the manager takes its zones from its children when it wakes
  auto splash = ParticleMaterial(worldart::Splash());
  for (size_t i = 0; i < track.rainZones.size(); ++i) {
    Node* zone = holder->CreateChild(Str("Rain zone ", i));
    zone->SetPosition(track.rainZones[i] + vec3(0, 0.12f, 0));
    auto* ps = zone->Add<ParticleEmitter>();
    ps->shape = EmitterShape::Box;
    ps->boxSize = {track.roadWidth + 4, 0.05f, kRainZoneSpacing};
    ps->simulationSpace = SimulationSpace::World;
    ps->startLifetime = FloatRange(0.25f, 0.4f);
    ps->startSpeed = FloatRange(0.0f);
    ps->startSize = FloatRange(0.25f, 0.5f);
    ps->startColor = vec4(1, 1, 1, 0.5f);
    ps->rateOverTime = 260;
    ps->maxParticles = 140;
    ps->sizeOverLifetimeEnabled = true;
    ps->sizeOverLifetime = Curve::Linear({{0.0f, 0.4f}, {1.0f, 1.0f}});
    ps->colorOverLifetimeEnabled = true;
    ps->colorOverLifetime.alphaKeys = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    ps->material = splash;
    if (i + 1 < track.rainZones.size() || track.rainZones.size() == 1) {
      // Face the next zone, so the patch lies along the road.
      const vec3 next = track.rainZones[(i + 1) % track.rainZones.size()];
      const vec3 along = Flat(next - track.rainZones[i]);
      if (glm::dot(along, along) > 0.01f) zone->SetRotation(LookRotation(glm::normalize(along), kUp));
    }
  }
  auto* manager = holder->Add<RainZoneManager>();
  manager->target = target;
  holder->SetActive(true);
}

// --- lamps -------------------------------------------------------------------------------------

Node* BuildLampLights(World& world) {
  Node* lights = world.CreateNode("LampLights");
  Node* lamps = world.FindNode("Lamps");
  if (lamps) {
    auto pool = ParticleMaterial(worldart::LightPool());
    auto mesh = Primitives::Plane(10, 10);
    for (Node* lamp : lamps->Children()) {
      if (!lamp->ActiveSelf()) continue;
      Node* head = lamp->FindChild("Lamp head");
      if (!head) continue;
      Node* spot = lights->CreateChild("Light pool");
      const vec3 at = head->Position();
      spot->SetPosition({at.x, 0.1f, at.z});
      Draw(spot, mesh, pool, false)->receiveShadows = false;
    }
  }
  lights->SetActive(false);
  return lights;
}
}  // namespace

// --- public pieces ----------------------------------------------------------------------------

Node* BuildCar(World& world, Node* parent, CarModel model, const std::vector<Node*>& route, int startIndex) {
  const worldart::CarShape& shape = worldart::Car(model);
  Node* car = world.CreateNode(CarModelName(model), parent);
  car->SetActive(false);  // woken once its parts and fields are set, as scene data would be
  if (!route.empty()) {
    const size_t at = static_cast<size_t>(std::clamp(startIndex, 0, static_cast<int>(route.size()) - 1));
    const vec3 from = route[at]->Position(), to = route[(at + 1) % route.size()]->Position();
    car->SetPosition(from);
    if (glm::distance(Flat(from), Flat(to)) > 0.01f) car->SetRotation(LookRotation(glm::normalize(Flat(to - from)), kUp));
  }
  auto lit = Lit();
  Draw(car->CreateChild("Body"), shape.body, lit);
  // Cars only drive forward: a cut that reaches as far ahead as the car drives before it is
  // made anew covers it all the while, with a twelfth of the tile rebuilds of the default.
  auto* cut = car->Add<NavBoxObstacle>();
  cut->moveThreshold = 3.0f;
  cut->leadAhead = 3.0f;
  cut->turnThreshold = 10.0f;  // its ends swing less than the riders' radius before it follows
  auto* driver = car->Add<ObstacleCar>();
  for (Node* w : route) driver->route.push_back(w);
  driver->startWaypointIndex = startIndex;
  driver->wheelRadius = shape.wheelRadius;
  driver->skinTextures = worldart::CarPaints();
  const char* names[4] = {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"};
  for (size_t i = 0; i < 4; ++i) {
    Node* wheel = car->CreateChild(names[i]);
    wheel->SetLocalPosition(shape.wheelCentres[i]);
    Draw(wheel, shape.wheel, lit, false);  // under the body's own shadow
    driver->wheels.push_back(wheel);
  }
  Solid(car, shape.size, {0, shape.size.y * 0.5f, 0});
  car->SetActive(true);
  return car;
}

// World units of height between road and rails beyond which the two pass one above the other.
constexpr float kLevelCrossingStep = 2.0f;

std::vector<RailCrossing> FindCrossings(const std::vector<vec3>& rail, bool loop, const std::vector<vec3>& road) {
  std::vector<RailCrossing> out;
  if (rail.size() < 2 || road.size() < 2) return out;
  auto cross2 = [](vec2 a, vec2 b) { return a.x * b.y - a.y * b.x; };
  float along = 0;
  const size_t railLegs = loop ? rail.size() : rail.size() - 1;
  for (size_t i = 0; i < railLegs; ++i) {
    const vec3 a3 = rail[i], b3 = rail[(i + 1) % rail.size()];
    const vec2 a(a3.x, a3.z), b(b3.x, b3.z), r = b - a;
    for (size_t k = 0; k < road.size(); ++k) {
      const vec2 c(road[k].x, road[k].z), d(road[(k + 1) % road.size()].x, road[(k + 1) % road.size()].z), s = d - c;
      const float den = cross2(r, s);
      if (std::fabs(den) < 1e-6f) continue;
      const float t = cross2(c - a, s) / den, u = cross2(c - a, r) / den;
      if (t < 0 || t >= 1 || u < 0 || u >= 1) continue;
      // A road that passes over the line on a bridge (or under it) meets no train: no crossing.
      const float roadHeight = glm::mix(road[k].y, road[(k + 1) % road.size()].y, u);
      if (std::fabs(roadHeight - glm::mix(a3.y, b3.y, t)) > kLevelCrossingStep) continue;
      RailCrossing x;
      x.point = glm::mix(a3, b3, t);
      x.railDistance = along + glm::length(r) * t;
      x.railDirection = SafeNormalize(vec3(r.x, 0, r.y), kForward);
      x.roadDirection = SafeNormalize(vec3(s.x, 0, s.y), kForward);
      out.push_back(x);
    }
    along += glm::length(r);
  }
  return out;
}

int ClearRailCorridor(World& world, const std::vector<vec3>& rail, float halfWidth) {
  // What belongs on or at the road, and the race's own objects, stay whatever the rails do.
  static const char* kKeep[] = {"Road", "Barriers", "Ground", "RacePath", "StartLine", "Grid", "Traffic", "Railway",
                                "Rain", "LampLights", "Ambience", "Sun", "Skyline"};
  int cleared = 0;
  for (Node* root : world.Roots()) {
    const std::string& name = root->Name();
    if (std::any_of(std::begin(kKeep), std::end(kKeep), [&](const char* k) { return name.rfind(k, 0) == 0; })) continue;
    for (Node* piece : root->Children()) {
      if (!piece->ActiveSelf()) continue;
      std::vector<MeshRenderer*> renderers = piece->GetAllInChildren<MeshRenderer>();
      if (renderers.empty()) continue;
      Bounds b = renderers[0]->WorldBounds();
      for (MeshRenderer* r : renderers) b.Encapsulate(r->WorldBounds());
      if (b.extents.x > 150 || b.extents.z > 150) continue;  // not scenery: something spanning the track
      const vec2 lo(b.Min().x - halfWidth, b.Min().z - halfWidth), hi(b.Max().x + halfWidth, b.Max().z + halfWidth);
      bool hit = false;
      for (size_t i = 0; i + 1 < rail.size() && !hit; ++i)
        for (float f : {0.0f, 0.5f}) {  // the samples lie closer together than any block is wide
          const vec3 p = glm::mix(rail[i], rail[i + 1], f);
          hit |= p.x >= lo.x && p.x <= hi.x && p.z >= lo.y && p.z <= hi.y;
        }
      if (!hit) continue;
      piece->SetActive(false);
      ++cleared;
    }
  }
  return cleared;
}

// --- the whole world ----------------------------------------------------------------------------

TrackWorldParts BuildTrackWorld(World& world, const TrackDef& track) {
  TrackWorldParts parts;
  const std::vector<vec3> centre = RaceLaneMarkings::BuildCurve(track.waypoints, true, 14);
  parts.cars = BuildTraffic(world, track);

  std::vector<Ref<TrainController>> allTrains;
  for (size_t i = 0; i < track.railways.size(); ++i) {
    const RailwayDef& def = track.railways[i];
    Node* railway = world.CreateNode(Str("Railway ", i));
    for (size_t k = 0; k < def.points.size(); ++k) railway->CreateChild(Str("Waypoint ", k))->SetPosition(def.points[k]);
    auto* path = railway->Add<TrainPath>();
    path->loop = def.loop;
    path->Rebuild();
    const std::vector<vec3> line = SampleLine(*path, 2.0f);
    const std::vector<RailCrossing> crossings = FindCrossings(line, false, centre);
    if (crossings.size() > kMaxLevelCrossings) {
      // Each crossing is barriers, lights and a box cut out of the riders' mesh: a line that
      // weaves over the road this often is no railway a track means.
      LogWarning(Str("[world] railway ", i, " crosses the road ", crossings.size(), " times, more than the ",
                     kMaxLevelCrossings, " level crossings a railway may have; it is left out"));
      world.DestroyImmediate(railway);
      continue;
    }
    const int cleared = ClearRailCorridor(world, line, 4.5f);
    BuildRails(railway, line, crossings);
    std::vector<TrainController*> trains;
    std::vector<float> lengths;
    const float phase = TimetablePhase(def, *path);
    for (size_t k = 0; k < def.trains.size(); ++k) {
      float length = 0;
      Node* train = BuildTrain(world, railway, path, def.trains[k], phase, static_cast<int>(k), length);
      trains.push_back(train->Get<TrainController>());
      allTrains.push_back(trains.back());
      lengths.push_back(length);
      parts.trains.push_back(train);
    }
    for (size_t k = 0; k < crossings.size(); ++k)
      parts.crossings.push_back(BuildCrossing(world, railway, track, crossings[k], trains, lengths,
                                              def.loop ? path->GetPathLength() : 0.0f, static_cast<int>(k)));
    Log(Str("[world] railway ", i, ": ", static_cast<int>(path->GetPathLength()), " units, ", trains.size(),
            " trains, ", crossings.size(), " level crossings, ", cleared, " pieces of scenery cleared"));
  }

  Node* camera = world.FindNode("RaceCamera");
  Node* bike = world.FindNode(kPlayerBikeName);
  parts.rain = world.CreateNode("Rain");
  parts.rain->SetActive(false);  // the ambience decides at the start of the race
  parts.rain->Add<WetLook>();
  if (camera) BuildRainFall(parts.rain, camera);
  BuildRainZones(parts.rain, bike ? bike : camera, track);

  Node* lamps = BuildLampLights(world);
  parts.ambience = world.CreateNode("Ambience");
  auto* ambience = parts.ambience->Add<TrackAmbianceRandomizer>();
  ConfigureAmbience(*ambience, track, App::Current().sky);
  ambience->rain = parts.rain;
  auto* lighting = parts.ambience->Add<SkyLighting>();
  lighting->lampLights = lamps;
  auto* report = parts.ambience->Add<WorldReport>();
  report->rain = parts.rain;
  report->sky = lighting;
  report->trains = allTrains;
  return parts;
}

void ConfigureAmbience(TrackAmbianceRandomizer& ambience, const TrackDef& track, const std::string& forcedSky) {
  // A sky named on the command line stands for the track's own list (to look at one preset).
  const std::vector<std::string> forced{forcedSky};
  for (const std::string& sky : forcedSky.empty() ? track.skies : forced) {
    SkyPreset preset = SkyPreset::ClearDay;
    Sky::PresetByName(sky, preset);  // the track file's names were checked when it was read
    ambience.skyboxes.push_back(Sky::Preset(preset));
  }
  ambience.rainSkies = {Sky::Preset(SkyPreset::Overcast), Sky::Preset(SkyPreset::Dusk)};
  ambience.rainChance = track.rainChance;
  // A sky asked for by name is kept: it rains only when that sky can.
  if (!forcedSky.empty() && ambience.skyboxes.front() != ambience.rainSkies[0] &&
      ambience.skyboxes.front() != ambience.rainSkies[1])
    ambience.rainChance = 0;
}

}  // namespace km::content
