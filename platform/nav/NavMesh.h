#pragma once
// A navigation mesh: the walkable surface of a scene as convex polygons, built once from a
// triangle soup (the road), searched for nearest points and paths, and carved at run time by box
// obstacles. The mesh is cut into square tiles; an obstacle that appears, moves or goes away
// rebuilds only the tiles it touches, from a cached copy of their walkable cells.
//
// Triangles count as walkable by their slope, whichever way they are wound, so meshes made for
// drawing can be given as they are.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/nav/NavPath.h"

struct rcConfig;

namespace km {

class Mesh;
struct NavKeptLayer;
struct NavTileGrid;

// The walkable geometry to build from, in world space.
class NavGeometry {
 public:
  void AddTriangle(const vec3& a, const vec3& b, const vec3& c);
  // A drawn mesh's triangles (all its sub-meshes), carried to world space by `toWorld`.
  void AddMesh(const Mesh& mesh, const mat4& toWorld);
  const std::vector<float>& Vertices() const { return vertices_; }  // x, y, z per vertex
  const std::vector<int>& Triangles() const { return triangles_; }  // three vertex indices each
  size_t TriangleCount() const { return triangles_.size() / 3; }
  bool Empty() const { return triangles_.empty(); }
  vec3 Min() const { return min_; }
  vec3 Max() const { return max_; }

 private:
  std::vector<float> vertices_;
  std::vector<int> triangles_;
  vec3 min_{1e30f}, max_{-1e30f};
};

struct NavBuildSettings {
  float cellSize = 0.5f;      ///< world units per cell across (x, z): finer hugs edges closer, builds slower
  float cellHeight = 0.2f;    ///< world units per cell upward
  float agentRadius = 1.0f;   ///< world units kept clear of every edge of the walkable surface
  float agentHeight = 2.0f;   ///< world units of headroom a surface needs to be walkable
  float agentClimb = 0.4f;    ///< world units of step still walked over (kerbs)
  float maxSlope = 40.0f;     ///< degrees; steeper triangles are not walkable
  int tileSize = 48;          ///< cells per tile side, 16..200: an obstacle rebuilds whole tiles
  int maxObstacles = 128;     ///< obstacles that can be carved at once
  float minRegionArea = 8;    ///< cells²: smaller islands are dropped
};

class NavMesh {
 public:
  using ObstacleId = uint32_t;  // 0: none

  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Nothing walkable, or settings out of range: a log line and no mesh. With `keepDir`, the
  // built tiles are kept there under a hash of the geometry and the settings, with `label` (what
  // they were built for: "track 3"), and read back by the next build of the same (the same mesh,
  // without rasterising anything); a kept file that fails its checks, holds another label or
  // build, or is no regular file, is logged and built anew.
  static std::unique_ptr<NavMesh> Build(const NavGeometry& geometry, const NavBuildSettings& settings = {},
                                        const std::filesystem::path& keepDir = {}, const std::string& label = {});

  // The point of the mesh nearest to p, when one lies within `radius` (world units) of it.
  bool NearestPoint(const vec3& p, float radius, vec3& out) const;
  // Searches from `from` to `to`. Each end must lie on the mesh (within kEndReach of it), else the
  // path is invalid. When `to` cannot be reached the path is partial and ends where the mesh
  // comes closest to it. Corners run from the start to the end, both included.
  NavPathStatus FindPath(const vec3& from, const vec3& to, NavPath& path) const;
  // How far off the mesh a path's ends may lie: across (x, z) and upward (y), world units.
  static constexpr float kEndReachAcross = 1.0f;
  static constexpr float kEndReachUp = 2.5f;

  // A box standing on the mesh (centre, half sizes, turned `yawDegrees` about +y) carves its
  // footprint out, widened by agentRadius as every edge of the mesh is kept clear by it. Takes
  // effect at the next Update. A box wider than a tile goes in as several
  // pieces (each counts against maxObstacles), so it is cut whole however big it is. Returns 0,
  // with a log line, when no more obstacles fit.
  ObstacleId AddBoxObstacle(const vec3& centre, const vec3& halfExtents, float yawDegrees);
  // False when the request could not be queued now (too many changes at once): try again later.
  bool RemoveObstacle(ObstacleId id);
  // Whether every piece of the box has been cut into the mesh.
  bool IsCutComplete(ObstacleId id) const;
  int PieceCount(ObstacleId id) const;
  // Rebuilds at most `maxTiles` tiles touched by obstacle changes; true when nothing is left to do.
  bool Update(int maxTiles = 1 << 30);

  // Tile rebuilds for cuts since the mesh was made: built from their cells, and taken back as
  // their last rebuild made them because the cuts left their cells as they were then.
  long TilesBuiltForCuts() const;
  long TilesReusedForCuts() const;

  int TileCount() const;     // tiles holding walkable polygons
  int PolygonCount() const;  // over all tiles
  const NavBuildSettings& Settings() const { return settings_; }

 private:
  static std::unique_ptr<NavMesh> Assemble(const NavGeometry& geometry, const NavBuildSettings& settings,
                                           const std::vector<NavKeptLayer>* kept, std::vector<NavKeptLayer>* record);
  // The steps of Assemble.
  bool SetUpCacheAndMesh(const NavTileGrid& grid, const rcConfig& cfg);
  bool AddKeptLayers(const NavTileGrid& grid, const std::vector<NavKeptLayer>& kept);
  void BuildTiles(const NavGeometry& geometry, const NavTileGrid& grid, const rcConfig& cfg,
                  std::vector<NavKeptLayer>* record);
  struct Impl;
  NavMesh();
  void WarnAboutPartialCuts();
  std::unique_ptr<Impl> impl_;
  NavBuildSettings settings_;
};

}  // namespace km
