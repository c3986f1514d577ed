#include "platform/nav/NavBoxObstacle.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/nav/Navigation.h"

namespace km {

namespace {
float YawOf(const Node& node) {
  const vec3 f = node.Forward();
  return std::atan2(f.x, f.z) * kRad2Deg;
}
}  // namespace

void NavBoxObstacle::OnEnable() { GetWorld().System<NavSystem>().Register(this); }

void NavBoxObstacle::OnDisable() {
  // Also runs while the world itself is torn down, when its systems may be gone already.
  NavSystem* nav = GetWorld().FindSystem<NavSystem>();
  if (nav && id_ && mesh_ == nav->Mesh() && !mesh_->RemoveObstacle(id_)) nav->RemoveLater(id_);
  Release();
  if (nav) nav->Unregister(this);
}

void NavBoxObstacle::Release() {
  id_ = 0;
  mesh_ = nullptr;
}

bool NavBoxObstacle::Sync(NavMesh* mesh, bool watched) {
  if (mesh != mesh_) Release();  // a mesh this cut was never made in
  if (!mesh) return true;
  if (!carving) {
    if (id_ && !mesh->RemoveObstacle(id_)) return false;  // the queue is full: next frame
    Release();
    return true;
  }
  const Node& node = GetNode();
  const bool moved = glm::distance(node.Position(), carvedAt_) > moveThreshold ||
                     std::fabs(DeltaAngle(carvedYaw_, YawOf(node))) > turnThreshold || size != carvedSize_ ||
                     center != carvedCenter_;
  if (id_ && (!moved || !watched)) return true;
  if (id_) {
    if (!mesh->RemoveObstacle(id_)) return false;
    id_ = 0;
  }
  Carve(*mesh);
  return id_ != 0;
}

void NavBoxObstacle::Carve(NavMesh& mesh) {
  const Node& node = GetNode();
  const float lead = std::max(leadAhead, 0.0f);
  const vec3 half = glm::abs(size * node.LossyScale()) * 0.5f + vec3(0, 0, lead * 0.5f);
  const float yaw = YawOf(node);
  // Carving again later is what a full queue asks for: the pose is remembered only once cut.
  id_ = mesh.AddBoxObstacle(node.TransformPoint(center) + node.Forward() * (lead * 0.5f), half, yaw);
  if (!id_) return;
  mesh_ = &mesh;
  carvedAt_ = node.Position();
  carvedYaw_ = yaw;
  carvedSize_ = size;
  carvedCenter_ = center;
}

}  // namespace km
