#pragma once
// The navigation mesh of the current scene and the queries game code makes on it. A scene builder
// hands its mesh over with Navigation::SetMesh; loading another scene drops it. Box obstacles
// (NavBoxObstacle) register here, and after every frame's late ticks the mesh follows them:
// moved obstacles are carved anew and the touched tiles rebuilt.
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

  // Brings every obstacle's cut up to date and rebuilds all touched tiles now.
  void SyncObstacles(int maxTiles);

  void Register(NavBoxObstacle* obstacle);
  void Unregister(NavBoxObstacle* obstacle);
  // A cut that could not be undone at once (too many changes queued) is retried each frame.
  void RemoveLater(NavMesh::ObstacleId id) { pendingRemovals_.push_back(id); }

 private:
  std::shared_ptr<NavMesh> mesh_;
  std::vector<Ref<NavBoxObstacle>> obstacles_;
  std::vector<NavMesh::ObstacleId> pendingRemovals_;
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
