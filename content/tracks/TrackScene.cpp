#include "content/tracks/TrackScene.h"

#include <cmath>

#include "bikes/MobileControls.h"
#include "bikes/MobileInput.h"
#include "content/autopilot/Autopilot.h"
#include "content/bikes/BikePrefab.h"
#include "content/bikes/PhysicsLayers.h"
#include "content/tracks/CityBlocks.h"
#include "content/tracks/RaceResultsLog.h"
#include "content/tracks/SceneryMesh.h"
#include "content/tracks/Surfaces.h"
#include "content/tracks/TrackArt.h"
#include "content/tracks/TrackOpponents.h"
#include "content/tracks/TrackRoad.h"
#include "content/tracks/TrackScenery.h"
#include "content/tracks/TrackTerrain.h"
#include "content/world/Skyline.h"
#include "content/world/TrackWorld.h"
#include "fx/RaceCameraFeel.h"
#include "platform/audio/AudioListener.h"
#include "platform/camera/CameraDirector.h"
#include "platform/camera/VirtualCamera.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/Scenes.h"
#include "platform/core/World.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/Environment.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sky.h"
#include "profile/PersonalBests.h"
#include "profile/GameProgress.h"
#include "profile/OnlineNames.h"
#include "race/RaceDirectionGuide.h"
#include "race/RaceIntroCinematic.h"
#include "race/RaceLaneMarkings.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "screens/Theme.h"

namespace km::content {

namespace {
// Road surfaces stack a few millimetres apart so they never fight over depth.
constexpr float kGroundY = 0.0f;
constexpr float kLineY = 0.09f;
// Centre-line points per waypoint leg: the same smoothing the racing line uses, so the road,
// its markings and the riders' mesh agree.
constexpr int kCurveSamples = 14;

quat Heading(float degrees) { return AngleAxis(degrees, kUp); }

MeshRenderer* Draw(Node* node, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material, bool shadows = true) {
  auto* r = node->Add<MeshRenderer>();
  r->mesh = std::move(mesh);
  r->SetSharedMaterial(std::move(material));
  r->castShadows = shadows;
  return r;
}

SkyPreset SkyByName(const std::string& name) {
  SkyPreset p = SkyPreset::ClearDay;
  if (!Sky::PresetByName(name, p)) LogWarning(Str("track scene: unknown sky \"", name, "\"; a clear day is used"));
  return p;
}

void BuildEnvironment(World& world, const TrackDef& track) {
  Environment& env = world.System<RenderSystem>().GetEnvironment();
  const std::string& forced = App::Current().sky;
  env.sky = Sky::Preset(SkyByName(forced.empty() ? track.sky : forced));
  env.RefreshAmbient();
  env.fog = true;
  env.fogMode = FogMode::Linear;
  env.fogStart = 180;
  env.fogEnd = 650;
  const SkyGradient sky = SkyGradient::ReadFrom(*env.sky);
  env.fogColor = vec4(sky.horizon, 1);
  // The sun shines from where the sky draws it (the ambience keeps the two together later).
  Node* sun = world.CreateNode("Sun");
  sun->SetRotation(LookRotation(sky.LightDirection(), kUp));
  auto* light = sun->Add<Light>();
  light->color = sky.lightColor;
  light->intensity = sky.lightIntensity;
}

Node* BuildRacePath(World& world, const TrackDef& track) {
  Node* path = world.CreateNode(kRacePathName);
  for (size_t i = 0; i < track.waypoints.size(); ++i) path->CreateChild(Str("Waypoint ", i))->SetPosition(track.waypoints[i]);
  return path;
}

void BuildGround(World& world, const TrackDef& track) {
  vec3 lo(1e9f), hi(-1e9f);
  for (const vec3& w : track.waypoints) lo = glm::min(lo, w), hi = glm::max(hi, w);
  vec3 middle = (lo + hi) * 0.5f;
  float size = std::max(hi.x - lo.x, hi.z - lo.z) + 900;
  Node* ground = world.CreateNode("Ground");
  ground->SetPosition({middle.x, kGroundY, middle.z});
  // One flat slab under everything: the road and its barriers hold the bikes, this catches
  // anything that ever gets past them. The land itself is drawn by the terrain.
  Node* slab = ground->CreateChild("Ground Collider");
  slab->SetLayer(kRoadLayer);
  slab->SetLocalPosition({0, -0.5f, 0});
  auto* grass = slab->Add<BoxCollider>();
  grass->size = vec3(size, 1, size);
  grass->material = surfaces::Grass();
}

void BuildStartLine(World& world, const TrackDef& track) {
  Node* line = world.CreateNode("StartLine");
  line->SetPose(track.startLine.position, Heading(track.startLine.heading));
  Node* chequer = line->CreateChild("Chequer");
  chequer->SetLocalPosition({0, kLineY, 0});
  Draw(chequer, Primitives::Plane(track.roadWidth, 2.0f, 1, vec2(track.roadWidth / 8, 2.0f / 8)),  // 1-unit squares
       art::LitTextured(art::Chequer()), false);
  // A gantry over the line: two posts and a banner.
  auto steel = Material::WithShader("Lit", vec4(0.35f, 0.36f, 0.4f, 1));
  auto banner = Material::WithShader("Lit", theme::Accent);
  const float half = track.roadWidth * 0.5f + track.kerbWidth + 1.0f;
  for (float side : {-1.0f, 1.0f}) {
    Node* post = line->CreateChild(side < 0 ? "Post Left" : "Post Right");
    post->SetLocalPosition({side * half, 3.5f, 0});
    Draw(post, Primitives::Box({0.6f, 7.0f, 0.6f}), steel);
  }
  Node* top = line->CreateChild("Banner");
  top->SetLocalPosition({0, 7.2f, 0});
  Draw(top, Primitives::Box({half * 2 + 0.6f, 1.4f, 0.5f}), banner);
  Node* strip = top->CreateChild("Chequer strip");
  strip->SetLocalPosition({0, -0.45f, -0.27f});
  strip->SetLocalRotation(Euler(-90, 0, 0));
  Draw(strip, Primitives::Plane(half * 2, 0.4f, 1, vec2(half / 1.6f, 0.4f / 3.2f)), art::LitTextured(art::Chequer()), false);
}

// The road in three dimensions, the land it runs through and what stands along it; returns the
// road, whose asphalt and kerbs the riders' navigation mesh is built on.
Node* BuildPlace(World& world, const TrackDef& track) {
  const std::vector<vec3> centre = RaceLaneMarkings::BuildCurve(track.waypoints, true, kCurveSamples);
  const std::vector<RoadFrame> frames = RoadFrames(centre, track, kCurveSamples);
  Node* road = BuildRoad3D(world, track, frames);
  TrackTerrain terrain(track, frames);
  terrain.Build(world, track);
  BuildSkyline(world, track, terrain);
  BuildScenery(world, track, centre, frames, terrain);
  return road;
}

// A painted box on the road at every grid slot: where each rider lines up. All the slots' lines
// are one mesh, one draw, instead of three small draws a slot.
void BuildGridMarks(World& world, const TrackDef& track) {
  auto paint = Material::WithShader("Unlit/Color", vec4(0.93f, 0.93f, 0.9f, 1));
  Node* grid = world.CreateNode("Grid");
  SceneryMesh lines;
  for (const auto& slot : track.grid) {
    const quat turn = Heading(slot.heading);
    const vec3 at = slot.position + vec3(0, kLineY, 0);
    // A flat strip `w` wide (x) and `d` deep (z) centred on `centre`, in the slot's own frame.
    auto strip = [&](const vec3& centre, float w, float d) {
      auto p = [&](float x, float z) { return at + turn * (centre + vec3(x, 0, z)); };
      lines.Quad(p(-w / 2, -d / 2), p(-w / 2, d / 2), p(w / 2, d / 2), p(w / 2, -d / 2), kUp, vec4(1));
    };
    strip({0, 0, 2.6f}, 2.4f, 0.25f);
    for (float x : {-1.2f, 1.2f}) strip({x, 0, 1.9f}, 0.25f, 1.4f);
  }
  if (!lines.Empty()) Draw(grid->CreateChild("Lines"), lines.Build("Grid lines"), paint, false);
}

// The player's bike, carrying its participant flagged as the player.
Node* BuildRiderBike(World& world, const TrackDef& track, Node* path) {
  TrackPose start = track.PlayerStart();
  BikeSpawn spawn;
  spawn.position = start.position + vec3(0, kDriveSphereRadius, 0);
  spawn.yawDegrees = start.heading;
  spawn.name = kPlayerBikeName;
  Node* bike = BuildPlayerBike(world, spawn);
  auto* participant = bike->Add<RaceParticipant>();
  participant->isPlayer = true;
  participant->arriveRadius = track.arriveRadius;
  for (Node* w : path->Children()) participant->route.push_back(w);
  AddRescue(bike, track);
  return bike;
}

struct Cameras {
  VirtualCamera* raceVcam = nullptr;
  Camera* cinematic = nullptr;
};

Cameras BuildCameras(World& world, Node* bike) {
  Cameras c;
  Node* real = world.CreateNode("RaceCamera");
  auto* camera = real->Add<Camera>();
  camera->isMain = true;
  camera->farClip = kRaceCameraFarClip;
  real->Add<CameraDirector>();
  real->Add<AudioListener>();  // the race is heard from where it is seen
  Node* vcamNode = world.CreateNode("RaceVirtualCamera");
  c.raceVcam = vcamNode->Add<VirtualCamera>();
  c.raceVcam->follow = bike;
  c.raceVcam->lookAt = bike;
  c.raceVcam->followOffset = {0, 2.4f, -6.0f};
  c.raceVcam->lookAtOffset = {0, 1.1f, 0};
  vcamNode->Add<RaceCameraFeel>();
  vcamNode->SetPosition(bike->Position() + bike->Rotation() * c.raceVcam->followOffset);

  Node* cine = world.CreateNode("CinematicCamera");
  c.cinematic = cine->Add<Camera>();
  c.cinematic->depth = 10;
  c.cinematic->farClip = kRaceCameraFarClip;
  c.cinematic->fieldOfView = 55;
  return c;
}

RaceIntroCinematic* BuildIntro(World& world, const TrackDef& track, const Cameras& cams, Node* bike) {
  Node* pathNode = world.CreateNode("IntroPath");
  // Created switched off and woken once its fields are set, as authored scene data would be.
  Node* holder = world.CreateNode("RaceIntro");
  holder->SetActive(false);
  auto* intro = holder->Add<RaceIntroCinematic>();
  intro->cinematicCamera = cams.cinematic;
  intro->lookTarget = bike;
  intro->lookHeight = track.intro.lookHeight;
  intro->gameplayVcam = cams.raceVcam;
  intro->handoffDuration = track.intro.handoffDuration;
  intro->travelDuration = track.intro.travelDuration;
  for (size_t i = 0; i < track.intro.path.size(); ++i) {
    Node* w = pathNode->CreateChild(Str("Intro ", i));
    w->SetPosition(track.intro.path[i]);
    intro->waypoints.push_back(w);
  }
  holder->SetActive(true);
  return intro;
}
}  // namespace

bool BuildTrackScene(World& world, const TrackDef& track) {
  if (track.waypoints.size() < 3) {
    LogWarning(Str("track scene: track ", track.number, " has no usable race path; nothing is built"));
    return false;
  }
  BuildEnvironment(world, track);
  Node* path = BuildRacePath(world, track);
  BuildGround(world, track);
  BuildRoadNavMesh(world, BuildPlace(world, track), Str("track ", track.number, " (", track.name, ")"));
  BuildStartLine(world, track);
  BuildGridMarks(world, track);

  world.CreateNode("Input")->Add<MobileInput>();
  {
    Node* controls = world.CreateNode("MobileControls");
    controls->SetActive(false);
    controls->Add<MobileControls>()->rescueButton = true;
    controls->SetActive(true);
  }
  Node* bike = BuildRiderBike(world, track, path);
  const auto asked = RaceDifficulty::FromName(App::Current().difficulty);
  BuildOpponents(world, track, path, asked ? *asked : RaceDifficulty::Get());
  Cameras cams = BuildCameras(world, bike);
  RaceIntroCinematic* intro = BuildIntro(world, track, cams, bike);

  auto* lanes = world.CreateNode("LaneMarkings")->Add<RaceLaneMarkings>();
  lanes->pathParent = path;
  lanes->yOffset = kLineY;
  lanes->width = 0.3f;
  lanes->color = {0.96f, 0.96f, 0.92f, 1};

  world.CreateNode("DirectionGuide")->Add<RaceDirectionGuide>();

  auto* manager = world.CreateNode("RaceManager")->Add<RaceManager>();
  manager->totalLaps = App::Current().laps > 0 ? App::Current().laps : track.laps;
  manager->countdownFrom = track.countdownFrom;
  manager->introCinematic = intro;
  world.CreateNode("RaceResults")->Add<RaceResultsLog>()->trackNumber = track.number;

  BuildTrackWorld(world, track);

  if (App::Current().autopilot) bike->Add<Autopilot>();
  // A run that opens straight on a race (the headless demo, a developer's --scene) never passed
  // the garage, which is what starts the online service; without it the race's result would
  // not be recorded.
  if (App::Current().firstScene == GameProgress::SceneForLevel(track.number)) OnlineNames::SyncAndFetch();
  return true;
}

bool RegisterTrackScene(int number) {
  if (!Resources::FindFile(TrackResourceName(number))) return false;
  auto track = LoadTrack(number);
  if (!track) {
    LogWarning(Str("track scene: track ", number, " is damaged; its race is left out of the game"));
    return false;
  }
  PersonalBests::SetFastestPossibleLap(number, FastestPossibleLap(*track));
  Scenes::Register(GameProgress::SceneForLevel(number), [number](World& world) { BuildTrackSceneFromFile(world, number); });
  return true;
}

float FastestPossibleLap(const TrackDef& track) {
  // Riders may cut inside every waypoint, so half the race path is the least a lap can cover.
  return 0.5f * track.PathLength() / kFasterThanAnyBike;
}

bool BuildTrackSceneFromFile(World& world, int number) {
  auto track = LoadTrack(number);
  if (!track) {
    LogWarning(Str("track scene: track ", number, " could not be loaded; the scene stays empty"));
    return false;
  }
  return BuildTrackScene(world, *track);
}

}  // namespace km::content
