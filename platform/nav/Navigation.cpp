#include "platform/nav/Navigation.h"

#include <algorithm>

#include "platform/nav/NavBoxObstacle.h"

namespace km {

NavSystem::NavSystem(World& world) : world_(world) {}

void NavSystem::NoteQuery(const vec3& p) {
  const double now = world_.GetClock().gameTime;
  // Many queries come from the same few places: one that is close to a fresh one adds nothing.
  for (Query& q : queries_)
    if (glm::distance2(q.at, p) < 4.0f) {
      q.at = p;
      q.time = now;
      return;
    }
  queries_.push_back({p, now});
}

bool NavSystem::Watched(const vec3& p) const {
  // With no recent query nothing says where paths will be sought: every place counts.
  if (queries_.empty()) return true;
  const float reach2 = watchReach * watchReach;
  for (const Query& q : queries_)
    if (glm::distance2(vec2(q.at.x, q.at.z), vec2(p.x, p.z)) <= reach2) return true;
  return false;
}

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

bool NavSystem::SyncObstacles(int maxTiles, bool everywhere) {
  std::erase_if(obstacles_, [](const Ref<NavBoxObstacle>& o) { return !o; });
  const double oldest = world_.GetClock().gameTime - watchSeconds;
  std::erase_if(queries_, [&](const Query& q) { return q.time < oldest; });
  if (!mesh_) return true;
  std::erase_if(pendingRemovals_, [&](NavMesh::ObstacleId id) { return mesh_->RemoveObstacle(id); });
  bool done = pendingRemovals_.empty();
  // A cut is watched where it lies as well as where its car now is: a rider coming up on the
  // place a car has long left must not find the hole it left there.
  for (auto& o : obstacles_)
    done &= o->Sync(mesh_.get(), everywhere || Watched(o->GetNode().Position()) || (o->IsCarved() && Watched(o->CarvedAt())));
  return mesh_->Update(maxTiles) && done;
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
  NavSystem* s = Current();
  NavMesh* mesh = s ? s->Mesh() : nullptr;
  if (!mesh) return false;
  s->NoteQuery(p);
  return mesh->NearestPoint(p, radius, out);
}

NavPathStatus FindPath(const vec3& from, const vec3& to, NavPath& path) {
  NavSystem* s = Current();
  NavMesh* mesh = s ? s->Mesh() : nullptr;
  if (mesh) {
    s->NoteQuery(from);
    s->NoteQuery(to);
  }
  if (!mesh) {
    path.Clear();
    return path.status;
  }
  return mesh->FindPath(from, to, path);
}

void Refresh() {
  // The mesh takes a limited number of changes at a time: round again until none waits.
  NavSystem* s = Current();
  for (int round = 0; s && round < 64; ++round)
    if (s->SyncObstacles(1 << 30, true)) break;
}
}  // namespace Navigation

}  // namespace km
