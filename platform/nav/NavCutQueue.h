#pragma once
// The box pieces cut into a navigation mesh, and the tiles waiting to be rebuilt for them.
//
// Changes take the course the tile cache's own obstacles take, step for step, so the mesh passes
// through the same states at the same steps: a change queues up (kMaxRequests at a time) and is
// taken in, with every other waiting one, once no tile is left from the changes before; each Step
// then rebuilds one tile, in the order the tiles were first touched (kMaxWaitingTiles at most),
// and a piece counts as cut, or as gone, once the last of its tiles is rebuilt.
//
// What it adds is for moving traffic. A piece touches every tile its bounds reach, and the bounds
// of a turned box reach well past its footprint, so many of the tiles a car's move touches keep
// every cell as it was, and a tile comes back to how it was once the traffic has passed. A tile
// whose cells come out of the cuts exactly as at one of its last rebuilds (or as they were
// before any cut) takes back the polygons made from them then, put into the mesh anew as a
// rebuild puts them, instead of building them again from its cells.
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class dtNavMesh;

namespace km {

class NavCutQueue {
 public:
  static constexpr int kMaxRequests = 64;
  static constexpr int kMaxWaitingTiles = 64;
  static constexpr int kMaxTouchedTiles = DT_MAX_TOUCHED_TILES;
  // States remembered per tile: its uncut one and the last few, a few kilobytes each. A car's cut
  // moves on and seldom leaves a tile as it was, but the tile comes back to what it was once the
  // car has gone, or the gate has opened again.
  static constexpr size_t kKeptStatesPerTile = 4;

  // Rebuilds `mesh`'s tiles from `cache`'s layers; `process` flags the polygons of each rebuilt
  // tile. All of them outlive the queue.
  NavCutQueue(int maxPieces, dtTileCache& cache, dtNavMesh& mesh, dtTileCacheMeshProcess& process);

  // A box (centre, half sizes, turned yRadians about +y) to cut. Fails with DT_BUFFER_TOO_SMALL
  // while kMaxRequests changes wait, with DT_OUT_OF_MEMORY when every piece is in use.
  dtStatus Add(const float* centre, const float* halfExtents, float yRadians, dtObstacleRef* ref);
  // Fails with DT_BUFFER_TOO_SMALL while kMaxRequests changes wait; an unknown ref is let be.
  dtStatus Remove(dtObstacleRef ref);
  // Takes in the waiting changes when no tile is left from earlier ones, then rebuilds one tile.
  // True when nothing is left to do.
  bool Step();

  // Whether the piece is in and every tile it touches is rebuilt with it.
  bool IsCut(dtObstacleRef ref) const;
  // How many tile layers the piece touches (0 for an unknown one).
  int TouchedTiles(dtObstacleRef ref) const;

  long TilesBuilt() const { return built_; }
  long TilesReused() const { return reused_; }

 private:
  enum class State : uint8_t { Free, Cutting, Cut, Removing };
  struct Piece {
    float centre[3], half[3], rotAux[2];
    dtCompressedTileRef touched[kMaxTouchedTiles], pending[kMaxTouchedTiles];
    int touchedCount = 0, pendingCount = 0;
    uint16_t salt = 1;
    State state = State::Free;
    int nextFree = -1;
  };
  struct Request {
    bool add;
    dtObstacleRef ref;
  };
  // What a rebuild of a tile started from and what it made.
  struct TileMemo {
    std::vector<unsigned char> areas;     // its cells after the cuts
    std::vector<unsigned char> polygons;  // the mesh tile's data as made (none: the tile came out empty)
  };

  Piece* Find(dtObstacleRef ref);
  const Piece* Find(dtObstacleRef ref) const;
  dtObstacleRef RefOf(const Piece& p) const;
  void TakeRequests();
  void WaitFor(Piece& p);
  void RebuildTile(dtCompressedTileRef tile);
  struct BuildParts;
  bool BuildPolygons(const dtCompressedTile& tile, BuildParts& parts, std::vector<unsigned char>& out);
  void SeedUncut(const dtCompressedTile& tile, const dtTileCacheLayer& layer, size_t cells, std::vector<TileMemo>& states);
  void PutIntoMesh(const dtCompressedTile& tile, const TileMemo& memo);
  void Settle(dtCompressedTileRef tile);

  dtTileCache& cache_;
  dtNavMesh& mesh_;
  dtTileCacheMeshProcess& process_;
  std::vector<Piece> pieces_;
  int firstFree_ = -1;
  std::vector<Request> requests_;
  std::vector<dtCompressedTileRef> waiting_;
  std::unordered_map<dtCompressedTileRef, std::vector<TileMemo>> memos_;  // per tile, the most recent first
  long built_ = 0, reused_ = 0;
};

}  // namespace km
