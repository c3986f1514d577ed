#include "platform/nav/Navigation.h"

#include <algorithm>

#include "platform/nav/NavBoxObstacle.h"

namespace km {

NavSystem::NavSystem(World&) {}

void NavSystem::SetMesh(std::shared_ptr<NavMesh> mesh) {
  // Cuts belong to the mesh they were made in; a new mesh gets them afresh at the next sync.
  for (auto& o : obstacles_)
    if (o) o->Release();
  pendingRemovals_.clear();
  mesh_ = std::move(mesh);
}

void NavSystem::OnSceneUnloading(World&) { SetMesh(nullptr); }

void NavSystem::Register(NavBoxObstacle* obstacle) {
  if (std::find(obstacles_.begin(), obstacles_.end(), obstacle) == obstacles_.end()) obstacles_.push_back(obstacle);
}

void NavSystem::Unregister(NavBoxObstacle* obstacle) {
  std::erase_if(obstacles_, [&](const Ref<NavBoxObstacle>& o) { return !o || o.Get() == obstacle; });
}

void NavSystem::SyncObstacles(int maxTiles) {
  std::erase_if(obstacles_, [](const Ref<NavBoxObstacle>& o) { return !o; });
  if (!mesh_) return;
  std::erase_if(pendingRemovals_, [&](NavMesh::ObstacleId id) { return mesh_->RemoveObstacle(id); });
  for (auto& o : obstacles_) o->Sync(mesh_.get());
  mesh_->Update(maxTiles);
}

void NavSystem::OnAfterLateTick(World&) { SyncObstacles(maxTilesPerFrame); }

namespace Navigation {
namespace {
NavSystem* Current() {
  World* world = World::Current();
  return world ? &world->System<NavSystem>() : nullptr;
}
}  // namespace

void SetMesh(std::shared_ptr<NavMesh> mesh) {
  if (NavSystem* s = Current()) s->SetMesh(std::move(mesh));
}

NavMesh* Mesh() {
  NavSystem* s = Current();
  return s ? s->Mesh() : nullptr;
}

bool NearestPoint(const vec3& p, float radius, vec3& out) {
  NavMesh* mesh = Mesh();
  return mesh && mesh->NearestPoint(p, radius, out);
}

NavPathStatus FindPath(const vec3& from, const vec3& to, NavPath& path) {
  NavMesh* mesh = Mesh();
  if (!mesh) {
    path.Clear();
    return path.status;
  }
  return mesh->FindPath(from, to, path);
}

void Refresh() {
  if (NavSystem* s = Current()) s->SyncObstacles(1 << 30);
}
}  // namespace Navigation

}  // namespace km
