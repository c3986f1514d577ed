#include "platform/nav/NavCutQueue.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace km {

// The pieces of one rebuild, freed however it ends.
struct NavCutQueue::BuildParts {
  explicit BuildParts(dtTileCacheAlloc* a) : alloc(a) {}
  ~BuildParts() {
    dtFreeTileCacheLayer(alloc, layer);
    dtFreeTileCacheContourSet(alloc, contours);
    dtFreeTileCachePolyMesh(alloc, polygons);
  }
  BuildParts(const BuildParts&) = delete;
  BuildParts& operator=(const BuildParts&) = delete;
  dtTileCacheAlloc* alloc;
  dtTileCacheLayer* layer = nullptr;
  dtTileCacheContourSet* contours = nullptr;
  dtTileCachePolyMesh* polygons = nullptr;
};

namespace {
bool Holds(const dtCompressedTileRef* list, int count, dtCompressedTileRef tile) {
  return std::find(list, list + count, tile) != list + count;
}

}  // namespace

NavCutQueue::NavCutQueue(int maxPieces, dtTileCache& cache, dtNavMesh& mesh, dtTileCacheMeshProcess& process)
    : cache_(cache), mesh_(mesh), process_(process), pieces_(static_cast<size_t>(std::clamp(maxPieces, 1, 0xffff))) {
  // Handed out lowest first, as the cache hands out its own.
  for (int i = static_cast<int>(pieces_.size()) - 1; i >= 0; --i) {
    pieces_[i].nextFree = firstFree_;
    firstFree_ = i;
  }
  requests_.reserve(kMaxRequests);
  waiting_.reserve(kMaxWaitingTiles);
}

dtObstacleRef NavCutQueue::RefOf(const Piece& p) const {
  return (static_cast<dtObstacleRef>(p.salt) << 16) | static_cast<dtObstacleRef>(&p - pieces_.data());
}

NavCutQueue::Piece* NavCutQueue::Find(dtObstacleRef ref) {
  const size_t index = ref & 0xffff;
  if (!ref || index >= pieces_.size() || pieces_[index].salt != (ref >> 16)) return nullptr;
  return &pieces_[index];
}

const NavCutQueue::Piece* NavCutQueue::Find(dtObstacleRef ref) const {
  return const_cast<NavCutQueue*>(this)->Find(ref);
}

dtStatus NavCutQueue::Add(const float* centre, const float* halfExtents, float yRadians, dtObstacleRef* ref) {
  if (requests_.size() >= kMaxRequests) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
  if (firstFree_ < 0) return DT_FAILURE | DT_OUT_OF_MEMORY;
  Piece& p = pieces_[firstFree_];
  firstFree_ = p.nextFree;
  const uint16_t salt = p.salt;
  p = Piece{};
  p.salt = salt;
  p.state = State::Cutting;
  std::copy(centre, centre + 3, p.centre);
  std::copy(halfExtents, halfExtents + 3, p.half);
  // The half-angle form the cells are marked with (the cache's own, to the last bit).
  const float cosHalf = std::cos(0.5f * yRadians), sinHalf = std::sin(-0.5f * yRadians);
  p.rotAux[0] = cosHalf * sinHalf;
  p.rotAux[1] = cosHalf * cosHalf - 0.5f;
  requests_.push_back({true, RefOf(p)});
  if (ref) *ref = requests_.back().ref;
  return DT_SUCCESS;
}

dtStatus NavCutQueue::Remove(dtObstacleRef ref) {
  if (!ref) return DT_SUCCESS;
  if (requests_.size() >= kMaxRequests) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
  requests_.push_back({false, ref});
  return DT_SUCCESS;
}

bool NavCutQueue::IsCut(dtObstacleRef ref) const {
  const Piece* p = Find(ref);
  return p && p->state == State::Cut;
}

int NavCutQueue::TouchedTiles(dtObstacleRef ref) const {
  const Piece* p = Find(ref);
  return p ? p->touchedCount : 0;
}

// --- the course of a change --------------------------------------------------------------------

// Every tile the piece touches waits to be rebuilt (once), as long as there is room.
void NavCutQueue::WaitFor(Piece& p) {
  p.pendingCount = 0;
  for (int i = 0; i < p.touchedCount; ++i) {
    if (waiting_.size() >= kMaxWaitingTiles) continue;
    if (!Holds(waiting_.data(), static_cast<int>(waiting_.size()), p.touched[i])) waiting_.push_back(p.touched[i]);
    p.pending[p.pendingCount++] = p.touched[i];
  }
}

void NavCutQueue::TakeRequests() {
  for (const Request& r : requests_) {
    Piece* p = Find(r.ref);
    if (!p) continue;
    if (r.add) {
      // The tiles under the piece's bounds; a turned box is bounded by the square round its circle.
      const float reach = 1.41f * std::max(p->half[0], p->half[2]);
      const float lo[3] = {p->centre[0] - reach, p->centre[1] - p->half[1], p->centre[2] - reach};
      const float hi[3] = {p->centre[0] + reach, p->centre[1] + p->half[1], p->centre[2] + reach};
      int touched = 0;
      cache_.queryTiles(lo, hi, p->touched, &touched, kMaxTouchedTiles);
      p->touchedCount = touched;
    } else {
      p->state = State::Removing;
    }
    WaitFor(*p);
  }
  requests_.clear();
}

bool NavCutQueue::Step() {
  if (waiting_.empty()) TakeRequests();
  if (!waiting_.empty()) {
    const dtCompressedTileRef tile = waiting_.front();
    waiting_.erase(waiting_.begin());
    RebuildTile(tile);
    Settle(tile);
  }
  return waiting_.empty() && requests_.empty();
}

// The tile is done for every piece that waited for it; a piece with no tile left is cut, or gone.
void NavCutQueue::Settle(dtCompressedTileRef tile) {
  for (size_t i = 0; i < pieces_.size(); ++i) {
    Piece& p = pieces_[i];
    if (p.state != State::Cutting && p.state != State::Removing) continue;
    for (int k = 0; k < p.pendingCount; ++k)
      if (p.pending[k] == tile) {
        p.pending[k] = p.pending[--p.pendingCount];
        break;
      }
    if (p.pendingCount) continue;
    if (p.state == State::Cutting) {
      p.state = State::Cut;
    } else {
      p.state = State::Free;
      const uint16_t salt = static_cast<uint16_t>(p.salt + 1);
      p.salt = salt ? salt : 1;  // a ref is never 0
      p.nextFree = firstFree_;
      firstFree_ = static_cast<int>(i);
    }
  }
}

// --- rebuilding a tile -------------------------------------------------------------------------

void NavCutQueue::RebuildTile(dtCompressedTileRef ref) {
  const dtCompressedTile* tile = cache_.getTileByRef(ref);
  if (!tile || !tile->header) return;
  dtTileCacheAlloc* alloc = cache_.getAlloc();
  alloc->reset();
  BuildParts parts(alloc);
  if (dtStatusFailed(dtDecompressTileCacheLayer(alloc, cache_.getCompressor(), tile->data, tile->dataSize, &parts.layer)))
    return;
  const size_t cells = static_cast<size_t>(parts.layer->header->width) * parts.layer->header->height;
  auto [known, first] = memos_.try_emplace(ref);
  std::vector<TileMemo>& states = known->second;
  if (first) SeedUncut(*tile, *parts.layer, cells, states);
  const dtTileCacheParams& params = *cache_.getParams();
  for (const Piece& p : pieces_) {
    if (p.state == State::Free || p.state == State::Removing || !Holds(p.touched, p.touchedCount, ref)) continue;
    dtMarkBoxArea(*parts.layer, tile->header->bmin, params.cs, params.ch, p.centre, p.half, p.rotAux, 0);
  }
  auto same = std::find_if(states.begin(), states.end(), [&](const TileMemo& m) {
    return m.areas.size() == cells && std::memcmp(m.areas.data(), parts.layer->areas, cells) == 0;
  });
  if (same != states.end()) {
    std::rotate(states.begin(), same, same + 1);  // the most recent first
    PutIntoMesh(*tile, states.front());
    ++reused_;
    return;
  }
  TileMemo memo;
  memo.areas.assign(parts.layer->areas, parts.layer->areas + cells);
  if (!BuildPolygons(*tile, parts, memo.polygons)) return;  // the mesh keeps the tile it had
  ++built_;
  PutIntoMesh(*tile, memo);
  states.insert(states.begin(), std::move(memo));
  if (states.size() > kKeptStatesPerTile) states.pop_back();
}

// A tile no cut has touched yet holds what its uncut cells make, as the mesh was built: that
// is what it comes back to once the traffic has passed. (The mesh has written its links into
// that tile's data; it writes them anew into any data it is given.)
void NavCutQueue::SeedUncut(const dtCompressedTile& tile, const dtTileCacheLayer& layer, size_t cells,
                            std::vector<TileMemo>& states) {
  const dtTileCacheLayerHeader& h = *tile.header;
  const dtMeshTile* built = mesh_.getTileAt(h.tx, h.ty, h.tlayer);
  if (!built || !built->data || built->dataSize <= 0) return;
  TileMemo uncut;
  uncut.areas.assign(layer.areas, layer.areas + cells);
  uncut.polygons.assign(built->data, built->data + built->dataSize);
  states.push_back(std::move(uncut));
}

// The tile's polygons from its cut cells, as the mesh takes them; none when nothing walkable is
// left in it. False when a step of the build fails.
bool NavCutQueue::BuildPolygons(const dtCompressedTile& tile, BuildParts& parts, std::vector<unsigned char>& out) {
  const dtTileCacheParams& params = *cache_.getParams();
  dtTileCacheAlloc* alloc = parts.alloc;
  const int climb = static_cast<int>(params.walkableClimb / params.ch);
  if (dtStatusFailed(dtBuildTileCacheRegions(alloc, *parts.layer, climb))) return false;
  parts.contours = dtAllocTileCacheContourSet(alloc);
  if (!parts.contours ||
      dtStatusFailed(dtBuildTileCacheContours(alloc, *parts.layer, climb, params.maxSimplificationError, *parts.contours)))
    return false;
  parts.polygons = dtAllocTileCachePolyMesh(alloc);
  if (!parts.polygons || dtStatusFailed(dtBuildTileCachePolyMesh(alloc, *parts.contours, *parts.polygons))) return false;
  out.clear();
  dtTileCachePolyMesh& polys = *parts.polygons;
  if (polys.npolys == 0) return true;
  const dtTileCacheLayerHeader& h = *tile.header;
  dtNavMeshCreateParams create;
  std::memset(&create, 0, sizeof create);
  create.verts = polys.verts;
  create.vertCount = polys.nverts;
  create.polys = polys.polys;
  create.polyAreas = polys.areas;
  create.polyFlags = polys.flags;
  create.polyCount = polys.npolys;
  create.nvp = DT_VERTS_PER_POLYGON;
  create.walkableHeight = params.walkableHeight;
  create.walkableRadius = params.walkableRadius;
  create.walkableClimb = params.walkableClimb;
  create.tileX = h.tx;
  create.tileY = h.ty;
  create.tileLayer = h.tlayer;
  create.cs = params.cs;
  create.ch = params.ch;
  create.buildBvTree = false;
  std::copy(h.bmin, h.bmin + 3, create.bmin);
  std::copy(h.bmax, h.bmax + 3, create.bmax);
  process_.process(&create, polys.areas, polys.flags);
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&create, &data, &size)) return false;
  out.assign(data, data + size);
  dtFree(data);
  return true;
}

void NavCutQueue::PutIntoMesh(const dtCompressedTile& tile, const TileMemo& memo) {
  const dtTileCacheLayerHeader& h = *tile.header;
  mesh_.removeTile(mesh_.getTileRefAt(h.tx, h.ty, h.tlayer), nullptr, nullptr);
  if (memo.polygons.empty()) return;
  // The mesh writes its links into the data it is given: it gets a copy, the memo stays as made.
  const int size = static_cast<int>(memo.polygons.size());
  auto* data = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
  if (!data) return;
  std::memcpy(data, memo.polygons.data(), memo.polygons.size());
  if (dtStatusFailed(mesh_.addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) dtFree(data);
}

}  // namespace km
