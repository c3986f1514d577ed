#pragma once
// The navigation mesh of the current scene and the queries game code makes on it. A scene builder
// hands its mesh over with Navigation::SetMesh; loading another scene drops it. Box obstacles
// (NavBoxObstacle) register here, and after every frame's late ticks the mesh follows them:
// moved obstacles are carved anew and the touched tiles rebuilt, where someone looks. A tile
// rebuild is the dearest thing the mesh does, and a car far from every query of the last moments
// changes no path anyone takes: its cut waits, where it was, until a query comes near. With no
// recent query at all every cut follows.
#include <memory>
#include <vector>

#include "platform/core/World.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavPath.h"

namespace km {

class NavBoxObstacle;

class NavSystem : public WorldSystem {
 public:
  explicit NavSystem(World& world);
  int Order() const override { return 50; }
  void OnAfterLateTick(World& world) override;
  void OnSceneUnloading(World& world) override;

  void SetMesh(std::shared_ptr<NavMesh> mesh);
  NavMesh* Mesh() const { return mesh_.get(); }
  // Tiles rebuilt at most per frame, so a crowd of moving obstacles cannot stall a frame; the
  // rest follow on the next frames.
  int maxTilesPerFrame = 24;

  // Moved obstacles within this reach (world units, across) of a recent query are cut anew.
  float watchReach = 48.0f;
  // Game seconds a query keeps the place it asked about watched.
  float watchSeconds = 1.0f;

  // Brings obstacles' cuts up to date and rebuilds touched tiles, up to maxTiles of them: every
  // obstacle with `everywhere`, otherwise the ones near a recent query. True when nothing is
  // left waiting for a later frame.
  bool SyncObstacles(int maxTiles, bool everywhere = false);
  // A query about the place p (kept as watched for watchSeconds).
  void NoteQuery(const vec3& p);
  // Whether p lies within watchReach of a recent query (anywhere, when there was none).
  bool Watched(const vec3& p) const;

  void Register(NavBoxObstacle* obstacle);
  void Unregister(NavBoxObstacle* obstacle);
  // A cut that could not be undone at once (too many changes queued) is retried each frame.
  void RemoveLater(NavMesh::ObstacleId id) { pendingRemovals_.push_back(id); }

 private:
  std::shared_ptr<NavMesh> mesh_;
  std::vector<Ref<NavBoxObstacle>> obstacles_;
  std::vector<NavMesh::ObstacleId> pendingRemovals_;
  struct Query {
    vec3 at;
    double time;
  };
  std::vector<Query> queries_;
  World& world_;
};

namespace Navigation {
// On the current World. Without a mesh nothing is found and every path is invalid.
void SetMesh(std::shared_ptr<NavMesh> mesh);
NavMesh* Mesh();
bool NearestPoint(const vec3& p, float radius, vec3& out);
NavPathStatus FindPath(const vec3& from, const vec3& to, NavPath& path);
// Applies every pending obstacle change now (tests, tools, a scene that has just placed them).
void Refresh();
}  // namespace Navigation

}  // namespace km
