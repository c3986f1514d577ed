#include "world/ObstacleCar.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/nav/NavBoxObstacle.h"
#include "platform/render/Renderer.h"

using namespace km;

std::vector<Ref<ObstacleCar>> ObstacleCar::All;

namespace {
vec3 Flat(const vec3& v) { return {v.x, 0, v.z}; }

// Every mesh renderer under a node, switched-off parts included: paint and footprint cover the
// whole car, whatever is shown right now.
std::vector<MeshRenderer*> RenderersOf(const Node& node) { return node.GetAllInChildren<MeshRenderer>(true); }

void RotateAround(Node& node, const vec3& point, const vec3& axis, float degrees) {
  const quat turn = AngleAxis(degrees, axis);
  node.SetPose(point + turn * (node.Position() - point), Normalized(turn * node.Rotation()));
}
}  // namespace

void ObstacleCar::OnEnable() {
  std::erase_if(All, [](const Ref<ObstacleCar>& c) { return !c; });
  if (std::find(All.begin(), All.end(), this) == All.end()) All.push_back(this);
}

void ObstacleCar::OnDisable() {
  std::erase_if(All, [this](const Ref<ObstacleCar>& c) { return !c || c.Get() == this; });
}

NavBoxObstacle* ObstacleCar::Obstacle() const { return obstacle.Get(); }

void ObstacleCar::OnStart() {
  FitObstacle();
  if (!route.empty()) {
    currentIndex = std::clamp(startWaypointIndex, 0, static_cast<int>(route.size()) - 1);
    if (Node* start = route[static_cast<size_t>(currentIndex)].Get()) GetNode().SetPosition(start->Position());
  } else {
    currentIndex = 0;
  }
  Paint();
  FindWheelCentres();
}

void ObstacleCar::FitObstacle() {
  obstacle = Get<NavBoxObstacle>();
  if (!obstacle) return;
  obstacle->carving = true;
  std::vector<MeshRenderer*> renderers = RenderersOf(GetNode());
  if (renderers.empty()) return;
  // The renderers' bounds are gathered in the car's own frame, not the world's: a car placed
  // turned would otherwise get the world box around it, and one placed across the road a
  // footprint turned through a right angle. For a car placed square both give the same box.
  const mat4 toCar = GetNode().WorldToLocal();
  Bounds all = renderers[0]->LocalBounds().Transformed(toCar * renderers[0]->GetNode().LocalToWorld());
  for (size_t i = 1; i < renderers.size(); ++i)
    all.Encapsulate(renderers[i]->LocalBounds().Transformed(toCar * renderers[i]->GetNode().LocalToWorld()));
  obstacle->size = all.Size();
  obstacle->center = all.center;
}

void ObstacleCar::Paint() {
  if (skinTextures.empty()) return;
  std::shared_ptr<Texture> paint = skinTextures[static_cast<size_t>(Random::Range(0, static_cast<int>(skinTextures.size())))];
  for (MeshRenderer* r : RenderersOf(GetNode()))
    for (const auto& m : r->Materials())  // the renderer's own copies: each car keeps its paint
      if (m && m->HasProperty("_MainTex")) m->mainTexture = paint;
}

void ObstacleCar::FindWheelCentres() {
  wheelCenterLocal.assign(wheels.size(), vec3(0));
  for (size_t i = 0; i < wheels.size(); ++i) {
    Node* wheel = wheels[i].Get();
    if (!wheel) continue;
    auto* mesh = wheel->GetInChildren<MeshRenderer>(true);
    if (!mesh || !mesh->mesh) continue;
    const vec3 world = mesh->GetNode().TransformPoint(mesh->LocalBounds().center);
    wheelCenterLocal[i] = wheel->InverseTransformPoint(world);
  }
}

float ObstacleCar::TrafficFactor() const {
  const Node& self = GetNode();
  const vec3 here = Flat(self.Position());
  const vec3 nose = self.Forward();
  float nearest = -1;
  for (const Ref<ObstacleCar>& ref : All) {
    const ObstacleCar* other = ref.Get();
    if (!other || other == this) continue;
    const vec3 to = Flat(other->GetNode().Position()) - here;
    const float d = glm::length(to);
    if (d < 0.001f || d >= avoidDistance) continue;
    if (glm::dot(to / d, nose) >= forwardCone && (nearest < 0 || d < nearest)) nearest = d;
  }
  if (nearest < 0) return 1.0f;
  if (minGap == avoidDistance) return 0.0f;
  return Clamp01((nearest - minGap) / (avoidDistance - minGap));
}

void ObstacleCar::Tick() {
  if (route.empty()) return;
  const float dt = Time::Delta();
  Node& node = GetNode();
  currentIndex = std::clamp(currentIndex, 0, static_cast<int>(route.size()) - 1);
  Node* goal = route[static_cast<size_t>(currentIndex)].Get();
  if (!goal) {  // a waypoint that is gone is passed over
    currentIndex = (currentIndex + 1) % static_cast<int>(route.size());
    return;
  }
  const vec3 v = Flat(goal->Position() - node.Position());
  const float dist = glm::length(v);
  if (glm::dot(v, v) > 0.01f) node.SetRotation(RotateTowards(node.Rotation(), LookRotation(v / dist, kUp), rotateSpeed * dt));
  _speed = moveSpeed * TrafficFactor();
  node.SetPosition(node.Position() + node.Forward() * _speed * dt);
  SpinWheels(_speed, dt);
  if (dist < arriveRadius) currentIndex = (currentIndex + 1) % static_cast<int>(route.size());
}

void ObstacleCar::SpinWheels(float speed, float dt) {
  // The wheels are only looked at; with no drawn frame near they wait.
  if (wheels.empty() || wheelRadius <= 0 || !GetWorld().DrawnSoon()) return;
  const float degrees = dt * speed / (2 * kPi * wheelRadius) * 360.0f;
  const vec3 axis = GetNode().Right();
  for (size_t i = 0; i < wheels.size(); ++i) {
    Node* wheel = wheels[i].Get();
    if (!wheel) continue;
    const vec3 centre = i < wheelCenterLocal.size() ? wheel->TransformPoint(wheelCenterLocal[i]) : wheel->Position();
    RotateAround(*wheel, centre, axis, degrees);
  }
}
