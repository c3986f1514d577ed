// Sections: geometry · the tile cache's helpers · building · queries · obstacles
#include "platform/nav/NavMesh.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <unordered_map>

#include "platform/core/KeptFiles.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/nav/NavCutQueue.h"
#include "platform/render/Mesh.h"

namespace km {

// --- geometry -------------------------------------------------------------------------------------

void NavGeometry::AddTriangle(const vec3& a, const vec3& b, const vec3& c) {
  // The builder takes a triangle as walkable only when it faces up as wound: turn it over if not.
  const bool facesDown = glm::cross(b - a, c - a).y < 0;
  const int base = static_cast<int>(vertices_.size() / 3);
  for (const vec3& v : {a, facesDown ? c : b, facesDown ? b : c}) {
    vertices_.insert(vertices_.end(), {v.x, v.y, v.z});
    min_ = glm::min(min_, v);
    max_ = glm::max(max_, v);
  }
  triangles_.insert(triangles_.end(), {base, base + 1, base + 2});
}

void NavGeometry::AddMesh(const Mesh& mesh, const mat4& toWorld) {
  const auto& v = mesh.Vertices();
  for (int s = 0; s < mesh.SubMeshCount(); ++s) {
    const auto& tris = mesh.Triangles(s);
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
      if (tris[i] >= v.size() || tris[i + 1] >= v.size() || tris[i + 2] >= v.size()) continue;
      auto world = [&](uint32_t k) { return vec3(toWorld * vec4(v[k], 1)); };
      AddTriangle(world(tris[i]), world(tris[i + 1]), world(tris[i + 2]));
    }
  }
}

// --- the tile cache's helpers ----------------------------------------------------------------------

namespace {

// The cache keeps each tile's cells to rebuild it when an obstacle moves. They stay small here,
// so they are stored as they are.
struct PlainCopy : dtTileCacheCompressor {
  int maxCompressedSize(const int bufferSize) override { return bufferSize; }
  dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                    const int maxCompressed, int* compressedSize) override {
    if (bufferSize > maxCompressed) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    std::memcpy(compressed, buffer, bufferSize);
    *compressedSize = bufferSize;
    return DT_SUCCESS;
  }
  dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                      const int maxBufferSize, int* bufferSize) override {
    if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
    std::memcpy(buffer, compressed, compressedSize);
    *bufferSize = compressedSize;
    return DT_SUCCESS;
  }
};

constexpr unsigned short kWalkableFlag = 1;

// Every polygon that is left after carving is walkable; the path filter needs a flag to see it.
struct MarkWalkable : dtTileCacheMeshProcess {
  void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override {
    for (int i = 0; i < params->polyCount; ++i) polyFlags[i] = polyAreas[i] == DT_TILECACHE_NULL_AREA ? 0 : kWalkableFlag;
  }
};

// The builder's complaints go to our log.
class BuildContext : public rcContext {
 public:
  BuildContext() : rcContext(true) {}

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int) override {
    if (category == RC_LOG_ERROR) LogWarning(Str("[nav] ", msg));
  }
};

int NextPow2(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}
int Log2(int v) {
  int b = 0;
  while ((1 << (b + 1)) <= v) ++b;
  return b;
}

constexpr int kMaxLayersPerTile = 4;
constexpr int kMaxPathPolys = 512;  // one search's corridor; a longer way reads as partial (NavPath.h)
constexpr int kMaxCorners = 256;
constexpr int kQueryNodes = 4096;
// Tiles in the grid over the geometry's extent (most stay empty; the cache keeps a slot for every
// one): 512 x 512 at most, 16 km across with the road's 32-unit tiles.
constexpr double kMaxNavTileGrid = 512.0 * 512.0;
}  // namespace

// One box as the game sees it: the cache's obstacles it was cut into, and pieces still waiting
// for room in the cache's request queue.
struct BoxPiece {
  vec3 centre, half;
  float yRadians;
};
struct BoxGroup {
  std::vector<dtObstacleRef> refs;
  std::vector<BoxPiece> waiting;
  bool checkedReach = false;
};

struct NavMesh::Impl {
  std::unordered_map<NavMesh::ObstacleId, BoxGroup> boxes;
  NavMesh::ObstacleId nextBox = 1;
  std::vector<dtObstacleRef> orphans;  // pieces of removed boxes whose removal must be retried
  bool warnedFull = false;
  PlainCopy compressor;
  MarkWalkable process;
  dtTileCacheAlloc alloc;
  dtTileCache* cache = nullptr;
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  std::unique_ptr<NavCutQueue> cuts;  // once the mesh is set up

  ~Impl() {
    cuts.reset();
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    dtFreeTileCache(cache);
  }
};

NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {}
NavMesh::~NavMesh() = default;

// --- building --------------------------------------------------------------------------------------

// One tile layer as the tile cache takes it (compressed), with where it goes.
struct NavKeptLayer {
  int32_t tx = 0, ty = 0;
  std::vector<unsigned char> data;
};

namespace {

struct TileJob {
  rcConfig cfg{};
  const NavGeometry* geometry = nullptr;
  std::vector<int> triangles;  // those overlapping the tile (with its border)
};

// Rasterises one tile's triangles and hands its walkable layers to the cache (and to `record`).
bool BuildTileLayers(BuildContext& ctx, const TileJob& job, int tx, int ty, dtTileCache& cache,
                     dtTileCacheCompressor& compressor, std::vector<NavKeptLayer>* record) {
  const rcConfig& cfg = job.cfg;
  const auto& verts = job.geometry->Vertices();
  const int nv = static_cast<int>(verts.size() / 3);
  const int nt = static_cast<int>(job.triangles.size() / 3);
  rcHeightfield* solid = rcAllocHeightfield();
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  rcHeightfieldLayerSet* layers = rcAllocHeightfieldLayerSet();
  bool ok = solid && chf && layers &&
            rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
  if (ok) {
    std::vector<unsigned char> areas(nt, 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, job.triangles.data(), nt, areas.data());
    ok = rcRasterizeTriangles(&ctx, verts.data(), nv, job.triangles.data(), areas.data(), nt, *solid,
                              cfg.walkableClimb);
  }
  if (ok) {
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    ok = rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) &&
         rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) &&
         rcBuildHeightfieldLayers(&ctx, *chf, cfg.borderSize, cfg.walkableHeight, *layers);
  }
  for (int i = 0; ok && i < std::min(layers->nlayers, kMaxLayersPerTile); ++i) {
    const rcHeightfieldLayer& layer = layers->layers[i];
    dtTileCacheLayerHeader header{};
    header.magic = DT_TILECACHE_MAGIC;
    header.version = DT_TILECACHE_VERSION;
    header.tx = tx;
    header.ty = ty;
    header.tlayer = i;
    std::copy(layer.bmin, layer.bmin + 3, header.bmin);
    std::copy(layer.bmax, layer.bmax + 3, header.bmax);
    header.width = static_cast<unsigned char>(layer.width);
    header.height = static_cast<unsigned char>(layer.height);
    header.minx = static_cast<unsigned char>(layer.minx);
    header.maxx = static_cast<unsigned char>(layer.maxx);
    header.miny = static_cast<unsigned char>(layer.miny);
    header.maxy = static_cast<unsigned char>(layer.maxy);
    header.hmin = static_cast<unsigned short>(layer.hmin);
    header.hmax = static_cast<unsigned short>(layer.hmax);
    unsigned char* data = nullptr;
    int size = 0;
    if (dtStatusFailed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas, layer.cons, &data, &size))) {
      ok = false;
      break;
    }
    if (record) record->push_back({tx, ty, std::vector<unsigned char>(data, data + size)});
    if (dtStatusFailed(cache.addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
      dtFree(data);
      ok = false;
    }
  }
  rcFreeHeightfieldLayerSet(layers);
  rcFreeCompactHeightfield(chf);
  rcFreeHeightField(solid);
  return ok;
}

bool SettingsUsable(const NavBuildSettings& s) {
  return s.cellSize > 0.01f && s.cellHeight > 0.01f && s.agentRadius >= 0 && s.agentHeight > 0 &&
         s.agentClimb >= 0 && s.maxSlope > 0 && s.maxSlope < 90 && s.tileSize >= 16 && s.tileSize <= 200 &&
         s.maxObstacles >= 1 && s.maxObstacles < 65535;
}

// --- kept tiles ---------------------------------------------------------------------------
// File: "KMNV", format, the build's key (a hash of the geometry and the settings), the name of
// what it was built for (a track) as a length and bytes, the layer count, then per layer its tile
// (x, y), byte count and bytes, and last a checksum of everything before it.
constexpr char kKeptMagic[4] = {'K', 'M', 'N', 'V'};
constexpr uint32_t kKeptFormat = 2;
constexpr uint32_t kMaxKeptLabelBytes = 4096;
constexpr size_t kMaxKeptFileBytes = size_t(1) << 30;
constexpr uint32_t kMaxNavKeptLayers = 1u << 20;
constexpr uint32_t kMaxNavKeptLayerBytes = 1u << 22;

uint64_t BuildKey(const NavGeometry& g, const NavBuildSettings& s) {
  uint64_t h = KeptFiles::kHashStart;
  h = KeptFiles::Hash(h, g.Vertices().data(), g.Vertices().size() * sizeof(float));
  h = KeptFiles::Hash(h, g.Triangles().data(), g.Triangles().size() * sizeof(int));
  const float f[] = {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentClimb, s.maxSlope, s.minRegionArea};
  const int i[] = {s.tileSize, s.maxObstacles, kMaxLayersPerTile, DT_TILECACHE_VERSION, static_cast<int>(kKeptFormat)};
  h = KeptFiles::Hash(h, f, sizeof f);
  return KeptFiles::Hash(h, i, sizeof i);
}

std::filesystem::path KeptFile(const std::filesystem::path& dir, uint64_t key) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.kmnav", static_cast<unsigned long long>(key));
  return dir / name;
}

// The kept layers of this build, or an empty list with `problem` set when the file is there
// but unusable (no file: no problem).
std::vector<NavKeptLayer> ReadKept(const std::filesystem::path& file, uint64_t key, const std::string& label,
                                   std::string& problem) {
  std::vector<NavKeptLayer> layers;
  auto bytes = RegularFile::Read(file, problem, kMaxKeptFileBytes);
  if (!bytes) return layers;
  KeptFiles::Reader in(*bytes);
  auto read = [&](void* to, size_t n) { return in.Read(to, n); };
  auto fail = [&](const std::string& why) {
    problem = why;
    layers.clear();
    return std::vector<NavKeptLayer>{};
  };
  char magic[4];
  uint32_t format = 0, count = 0, labelLength = 0;
  uint64_t keptKey = 0;
  if (!read(magic, 4) || !read(&format, 4) || !read(&keptKey, 8) || !read(&labelLength, 4))
    return fail("it is shorter than its header");
  if (std::memcmp(magic, kKeptMagic, 4) != 0 || format != kKeptFormat) return fail("it is not a tile file of this game");
  std::string keptLabel(std::min<size_t>(labelLength, kMaxKeptLabelBytes), '\0');
  if (labelLength > kMaxKeptLabelBytes || !read(keptLabel.data(), labelLength)) return fail("its header is damaged");
  if (keptLabel != label) return fail(Str("it holds the tiles of ", keptLabel.empty() ? "another mesh" : keptLabel));
  if (keptKey != key) return fail("it was built from other geometry or settings");
  if (!read(&count, 4)) return fail("it is shorter than its header");
  if (count == 0 || count > kMaxNavKeptLayers) return fail("its layer count is out of range");
  layers.resize(count);
  for (NavKeptLayer& layer : layers) {
    uint32_t size = 0;
    if (!read(&layer.tx, 4) || !read(&layer.ty, 4) || !read(&size, 4)) return fail("it is cut short");
    if (size == 0 || size > kMaxNavKeptLayerBytes) return fail("a layer's size is out of range");
    layer.data.resize(size);
    if (!read(layer.data.data(), size)) return fail("it is cut short");
  }
  if (!in.ReadsItsSum()) return fail("it fails its checksum");
  if (in.Left() != 0) return fail("it has bytes after its checksum");
  return layers;
}

void WriteKept(const std::filesystem::path& file, uint64_t key, const std::string& label,
               const std::vector<NavKeptLayer>& layers) {
  std::string why;
  const bool written = KeptFiles::Write(file, [&](const KeptFiles::Put& write) {
    const uint32_t format = kKeptFormat, count = static_cast<uint32_t>(layers.size());
    const uint32_t labelLength = static_cast<uint32_t>(label.size());
    write(kKeptMagic, 4);
    write(&format, 4);
    write(&key, 8);
    write(&labelLength, 4);
    write(label.data(), label.size());
    write(&count, 4);
    for (const NavKeptLayer& layer : layers) {
      const uint32_t size = static_cast<uint32_t>(layer.data.size());
      write(&layer.tx, 4);
      write(&layer.ty, 4);
      write(&size, 4);
      write(layer.data.data(), size);
    }
  }, why);
  if (!written)
    LogWarning(Str("[nav] cannot keep the built tiles in ", file.string(), " (", why, "); the next load builds them again"));
}

}  // namespace

std::unique_ptr<NavMesh> NavMesh::Build(const NavGeometry& geometry, const NavBuildSettings& s,
                                        const std::filesystem::path& keepDir, const std::string& label) {
  if (keepDir.empty() || geometry.Empty() || !SettingsUsable(s)) return Assemble(geometry, s, nullptr, nullptr);
  const uint64_t key = BuildKey(geometry, s);
  const std::filesystem::path file = KeptFile(keepDir, key);
  std::string problem;
  std::vector<NavKeptLayer> kept = ReadKept(file, key, label, problem);
  if (!kept.empty()) {
    if (std::unique_ptr<NavMesh> nav = Assemble(geometry, s, &kept, nullptr)) return nav;
    problem = "its tiles do not fit the mesh";
  }
  if (!problem.empty())
    LogWarning(Str("[nav] the kept tiles in ", file.string(), " are not usable (", problem, "); they are built anew"));
  std::vector<NavKeptLayer> built;
  std::unique_ptr<NavMesh> nav = Assemble(geometry, s, nullptr, &built);
  if (nav && !built.empty()) WriteKept(file, key, label, built);
  return nav;
}

// The square tiles over the geometry's extent.
struct NavTileGrid {
  vec3 lo{0}, hi{0};
  float tileWorld = 0;  // world units along a tile's side
  int tilesX = 1, tilesZ = 1;
};

namespace {

// Recast's settings for one tile (its bounds are set per tile); false when a tile with its
// border would not fit the cache's layers.
bool TileConfig(const NavBuildSettings& s, rcConfig& cfg) {
  cfg = rcConfig{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.maxSlope;
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = static_cast<int>(s.minRegionArea);
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = s.tileSize;
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  if (cfg.width > 255) {
    LogWarning("[nav] tiles with their border exceed 255 cells; use a smaller tile size");
    return false;
  }
  return true;
}

// The grid is sized from the geometry's extent: counted in 64 bits and bounded before anything
// is allocated, so no geometry, however far it reaches, can overflow it.
bool GridOver(const NavGeometry& geometry, const NavBuildSettings& s, NavTileGrid& grid) {
  grid.lo = geometry.Min();
  grid.hi = geometry.Max();
  grid.tileWorld = s.tileSize * s.cellSize;
  const vec3 lo = grid.lo, hi = grid.hi;
  if (!std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z)) {
    LogWarning("[nav] the geometry has points that are not finite; there is no navigation mesh");
    return false;
  }
  const double spanX = std::ceil((double(hi.x) - lo.x) / grid.tileWorld);
  const double spanZ = std::ceil((double(hi.z) - lo.z) / grid.tileWorld);
  if (std::max(spanX, 1.0) * std::max(spanZ, 1.0) > kMaxNavTileGrid) {
    LogWarning(Str("[nav] the geometry spans ", spanX, " x ", spanZ, " tiles, more than ", kMaxNavTileGrid,
                   "; there is no navigation mesh"));
    return false;
  }
  grid.tilesX = std::max(1, static_cast<int>(spanX));
  grid.tilesZ = std::max(1, static_cast<int>(spanZ));
  return true;
}

// Each triangle goes to the tiles its bounds (with the tile border) overlap.
std::vector<std::vector<int>> TrianglesPerTile(const NavGeometry& geometry, const NavTileGrid& grid, float border) {
  std::vector<std::vector<int>> perTile(static_cast<size_t>(grid.tilesX * grid.tilesZ));
  const auto& v = geometry.Vertices();
  const auto& t = geometry.Triangles();
  const vec3 lo = grid.lo;
  for (size_t i = 0; i < t.size(); i += 3) {
    float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
    for (int k = 0; k < 3; ++k) {
      minX = std::min(minX, v[t[i + k] * 3]), maxX = std::max(maxX, v[t[i + k] * 3]);
      minZ = std::min(minZ, v[t[i + k] * 3 + 2]), maxZ = std::max(maxZ, v[t[i + k] * 3 + 2]);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor((minX - border - lo.x) / grid.tileWorld)));
    const int x1 = std::min(grid.tilesX - 1, static_cast<int>(std::floor((maxX + border - lo.x) / grid.tileWorld)));
    const int z0 = std::max(0, static_cast<int>(std::floor((minZ - border - lo.z) / grid.tileWorld)));
    const int z1 = std::min(grid.tilesZ - 1, static_cast<int>(std::floor((maxZ + border - lo.z) / grid.tileWorld)));
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x)
        perTile[z * grid.tilesX + x].insert(perTile[z * grid.tilesX + x].end(), {t[i], t[i + 1], t[i + 2]});
  }
  return perTile;
}

}  // namespace

bool NavMesh::SetUpCacheAndMesh(const NavTileGrid& grid, const rcConfig& cfg) {
  Impl& im = *impl_;
  const NavBuildSettings& s = settings_;
  dtTileCacheParams tcp{};
  tcp.orig[0] = grid.lo.x, tcp.orig[1] = grid.lo.y, tcp.orig[2] = grid.lo.z;
  tcp.cs = s.cellSize;
  tcp.ch = s.cellHeight;
  tcp.width = s.tileSize;
  tcp.height = s.tileSize;
  tcp.walkableHeight = s.agentHeight;
  tcp.walkableRadius = s.agentRadius;
  tcp.walkableClimb = s.agentClimb;
  tcp.maxSimplificationError = cfg.maxSimplificationError;
  tcp.maxTiles = grid.tilesX * grid.tilesZ * kMaxLayersPerTile;
  tcp.maxObstacles = s.maxObstacles;
  im.cache = dtAllocTileCache();
  if (!im.cache || dtStatusFailed(im.cache->init(&tcp, &im.alloc, &im.compressor, &im.process))) {
    LogWarning("[nav] the tile cache could not be set up");
    // A cache whose set-up failed half way cannot be freed safely; the bounds above keep this
    // to running out of memory, where losing the small object is the lesser harm.
    im.cache = nullptr;
    return false;
  }
  // Tile and polygon references share 22 bits; the rest tells reused slots apart.
  const int tileBits = std::min(Log2(NextPow2(grid.tilesX * grid.tilesZ * kMaxLayersPerTile)), 14);
  dtNavMeshParams np{};
  np.orig[0] = grid.lo.x, np.orig[1] = grid.lo.y, np.orig[2] = grid.lo.z;
  np.tileWidth = grid.tileWorld;
  np.tileHeight = grid.tileWorld;
  np.maxTiles = 1 << tileBits;
  np.maxPolys = 1 << (22 - tileBits);
  im.mesh = dtAllocNavMesh();
  im.query = dtAllocNavMeshQuery();
  if (!im.mesh || !im.query || dtStatusFailed(im.mesh->init(&np)) || dtStatusFailed(im.query->init(im.mesh, kQueryNodes))) {
    LogWarning("[nav] the navigation mesh could not be set up");
    return false;
  }
  im.filter.setIncludeFlags(kWalkableFlag);
  im.filter.setExcludeFlags(0);
  im.cuts = std::make_unique<NavCutQueue>(s.maxObstacles, *im.cache, *im.mesh, im.process);
  return true;
}

// The layers in the order they were built, each tile's mesh made once its layers are in.
bool NavMesh::AddKeptLayers(const NavTileGrid& grid, const std::vector<NavKeptLayer>& kept) {
  Impl& im = *impl_;
  for (size_t i = 0; i < kept.size(); ++i) {
    const NavKeptLayer& layer = kept[i];
    if (layer.tx < 0 || layer.ty < 0 || layer.tx >= grid.tilesX || layer.ty >= grid.tilesZ) return false;
    auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(layer.data.size()), DT_ALLOC_PERM));
    if (!data) return false;
    std::copy(layer.data.begin(), layer.data.end(), data);
    if (dtStatusFailed(im.cache->addTile(data, static_cast<int>(layer.data.size()), DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
      dtFree(data);
      return false;
    }
    const bool lastOfTile = i + 1 == kept.size() || kept[i + 1].tx != layer.tx || kept[i + 1].ty != layer.ty;
    if (lastOfTile && dtStatusFailed(im.cache->buildNavMeshTilesAt(layer.tx, layer.ty, im.mesh))) return false;
  }
  return true;
}

// Rasterises every tile that holds triangles; a tile that fails is left out (and nothing is
// recorded to keep: a mesh with a hole is built anew next time).
void NavMesh::BuildTiles(const NavGeometry& geometry, const NavTileGrid& grid, const rcConfig& cfg,
                         std::vector<NavKeptLayer>* record) {
  Impl& im = *impl_;
  const NavBuildSettings& s = settings_;
  const float border = cfg.borderSize * s.cellSize;
  std::vector<std::vector<int>> perTile = TrianglesPerTile(geometry, grid, border);
  TileJob job;
  job.geometry = &geometry;
  job.cfg = cfg;
  BuildContext ctx;
  const vec3 lo = grid.lo;
  for (int z = 0; z < grid.tilesZ; ++z) {
    for (int x = 0; x < grid.tilesX; ++x) {
      std::vector<int>& tris = perTile[z * grid.tilesX + x];
      if (tris.empty()) continue;
      job.triangles = std::move(tris);
      job.cfg.bmin[0] = lo.x + x * grid.tileWorld - border;
      job.cfg.bmin[1] = lo.y - 1.0f;
      job.cfg.bmin[2] = lo.z + z * grid.tileWorld - border;
      job.cfg.bmax[0] = lo.x + (x + 1) * grid.tileWorld + border;
      job.cfg.bmax[1] = grid.hi.y + s.agentHeight + 1.0f;
      job.cfg.bmax[2] = lo.z + (z + 1) * grid.tileWorld + border;
      if (!BuildTileLayers(ctx, job, x, z, *im.cache, im.compressor, record)) {
        LogWarning(Str("[nav] tile ", x, ",", z, " could not be built; it is left out"));
        if (record) record->clear(), record = nullptr;
        continue;
      }
      im.cache->buildNavMeshTilesAt(x, z, im.mesh);
    }
  }
}

std::unique_ptr<NavMesh> NavMesh::Assemble(const NavGeometry& geometry, const NavBuildSettings& s,
                                           const std::vector<NavKeptLayer>* kept, std::vector<NavKeptLayer>* record) {
  if (geometry.Empty()) {
    LogWarning("[nav] no walkable geometry was given; there is no navigation mesh");
    return nullptr;
  }
  if (!SettingsUsable(s)) {
    LogWarning("[nav] navigation mesh settings out of range (cell sizes, agent, tile size 16..200); no mesh is built");
    return nullptr;
  }
  rcConfig cfg;
  NavTileGrid grid;
  if (!TileConfig(s, cfg) || !GridOver(geometry, s, grid)) return nullptr;
  std::unique_ptr<NavMesh> nav(new NavMesh());
  nav->settings_ = s;
  if (!nav->SetUpCacheAndMesh(grid, cfg)) return nullptr;
  if (kept) {
    if (!nav->AddKeptLayers(grid, *kept)) return nullptr;
  } else {
    nav->BuildTiles(geometry, grid, cfg, record);
  }
  if (nav->PolygonCount() == 0) {
    LogWarning("[nav] nothing in the geometry is walkable for the agent; there is no navigation mesh");
    return nullptr;
  }
  return nav;
}

long NavMesh::TilesBuiltForCuts() const { return impl_->cuts->TilesBuilt(); }
long NavMesh::TilesReusedForCuts() const { return impl_->cuts->TilesReused(); }

int NavMesh::TileCount() const {
  const dtNavMesh* m = impl_->mesh;
  int n = 0;
  for (int i = 0; i < m->getMaxTiles(); ++i) {
    const dtMeshTile* tile = m->getTile(i);
    if (tile && tile->header && tile->header->polyCount > 0) ++n;
  }
  return n;
}

int NavMesh::PolygonCount() const {
  const dtNavMesh* m = impl_->mesh;
  int n = 0;
  for (int i = 0; i < m->getMaxTiles(); ++i) {
    const dtMeshTile* tile = m->getTile(i);
    if (tile && tile->header) n += tile->header->polyCount;
  }
  return n;
}

// --- queries ----------------------------------------------------------------------------------------

bool NavMesh::NearestPoint(const vec3& p, float radius, vec3& out) const {
  if (!(radius >= 0) || !std::isfinite(p.x + p.y + p.z)) return false;
  const float extents[3] = {radius, radius, radius};
  dtPolyRef ref = 0;
  float nearest[3];
  if (dtStatusFailed(impl_->query->findNearestPoly(&p.x, extents, &impl_->filter, &ref, nearest)) || !ref) return false;
  vec3 found(nearest[0], nearest[1], nearest[2]);
  // The search looks in a box; a point in its corners is further off than the radius.
  if (glm::distance(found, p) > radius) return false;
  out = found;
  return true;
}

NavPathStatus NavMesh::FindPath(const vec3& from, const vec3& to, NavPath& path) const {
  path.Clear();
  if (!std::isfinite(from.x + from.y + from.z + to.x + to.y + to.z)) return path.status;
  const dtNavMeshQuery& q = *impl_->query;
  const float reach[3] = {kEndReachAcross, kEndReachUp, kEndReachAcross};
  dtPolyRef startRef = 0, endRef = 0;
  float start[3], end[3];
  q.findNearestPoly(&from.x, reach, &impl_->filter, &startRef, start);
  q.findNearestPoly(&to.x, reach, &impl_->filter, &endRef, end);
  if (!startRef || !endRef) return path.status;

  dtPolyRef polys[kMaxPathPolys];
  int polyCount = 0;
  dtStatus status = q.findPath(startRef, endRef, start, end, &impl_->filter, polys, &polyCount, kMaxPathPolys);
  if (dtStatusFailed(status) || polyCount == 0) return path.status;
  const bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || polys[polyCount - 1] != endRef;
  // A partial path ends at the point of its last polygon nearest to the goal.
  if (partial) q.closestPointOnPoly(polys[polyCount - 1], end, end, nullptr);

  float corners[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef refs[kMaxCorners];
  int cornerCount = 0;
  if (dtStatusFailed(q.findStraightPath(start, end, polys, polyCount, corners, flags, refs, &cornerCount, kMaxCorners)))
    return path.status;
  for (int i = 0; i < cornerCount; ++i) path.corners.emplace_back(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
  path.status = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
  return path.status;
}

// --- obstacles --------------------------------------------------------------------------------------

// The cache remembers at most DT_MAX_TOUCHED_TILES tiles per obstacle and rebuilds only those,
// so a box reaching over more tiles would be cut only partly. Each box goes in as pieces whose
// bounds (the cache bounds a turned box by its circumscribed square) span at most one tile
// width: a piece then touches at most 2 × 2 tiles.
namespace {
std::vector<BoxPiece> SplitBox(const vec3& centre, const vec3& half, float yRadians, float tileWorld) {
  const float maxHalf = tileWorld / (2.0f * 1.42f);
  const int nx = std::max(1, static_cast<int>(std::ceil(half.x / maxHalf)));
  const int nz = std::max(1, static_cast<int>(std::ceil(half.z / maxHalf)));
  const vec3 pieceHalf(half.x / nx, half.y, half.z / nz);
  const float c = std::cos(yRadians), s = std::sin(yRadians);
  std::vector<BoxPiece> pieces;
  pieces.reserve(static_cast<size_t>(nx * nz));
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      // Local offset of the piece's centre, turned as the box is (+z towards +x for positive angles).
      const float lx = -half.x + pieceHalf.x * (2 * i + 1), lz = -half.z + pieceHalf.z * (2 * k + 1);
      pieces.push_back({centre + vec3(lx * c + lz * s, 0, -lx * s + lz * c), pieceHalf, yRadians});
    }
  return pieces;
}

bool QueueIsFull(dtStatus status) { return dtStatusFailed(status) && dtStatusDetail(status, DT_BUFFER_TOO_SMALL); }
}  // namespace

NavMesh::ObstacleId NavMesh::AddBoxObstacle(const vec3& centre, const vec3& halfExtents, float yawDegrees) {
  Impl& im = *impl_;
  // The mesh keeps agentRadius clear of its edges; a cut makes new edges, so the box is cut
  // that much wider, or paths would graze whatever stands there.
  const vec3 half = glm::max(halfExtents, vec3(0.01f)) + vec3(settings_.agentRadius, 0, settings_.agentRadius);
  // The cache's angle turns +z towards +x, as our yaw does.
  std::vector<BoxPiece> pieces = SplitBox(centre, half, yawDegrees * kDeg2Rad, settings_.tileSize * settings_.cellSize);
  if (pieces.size() > static_cast<size_t>(settings_.maxObstacles)) {
    LogWarning(Str("[nav] a box of ", half.x * 2, " x ", half.z * 2, " needs ", pieces.size(),
                   " obstacles, more than the mesh holds (", settings_.maxObstacles, "); it is not cut"));
    return 0;
  }
  BoxGroup group;
  for (const BoxPiece& p : pieces) {
    dtObstacleRef ref = 0;
    const dtStatus status = im.cuts->Add(&p.centre.x, &p.half.x, p.yRadians, &ref);
    if (dtStatusSucceed(status) && ref) {
      group.refs.push_back(ref);
    } else if (QueueIsFull(status)) {
      group.waiting.push_back(p);  // the request queue is full this frame
    } else {
      // Out of obstacles: undo what this box took, so a box is either cut whole or not at all.
      if (!im.warnedFull)
        LogWarning(Str("[nav] no room for more obstacles (", settings_.maxObstacles, "); a box is not cut for now"));
      im.warnedFull = true;
      for (dtObstacleRef r : group.refs)
        if (QueueIsFull(im.cuts->Remove(r))) im.orphans.push_back(r);
      return 0;
    }
  }
  if (group.refs.empty() && group.waiting.empty()) return 0;
  const ObstacleId id = im.nextBox++;
  if (im.nextBox == 0) im.nextBox = 1;
  im.boxes.emplace(id, std::move(group));
  return id;
}

bool NavMesh::RemoveObstacle(ObstacleId id) {
  if (!id) return true;
  Impl& im = *impl_;
  auto it = im.boxes.find(id);
  if (it == im.boxes.end()) return true;
  BoxGroup& group = it->second;
  group.waiting.clear();
  // A full request queue is worth another try; any other failure means the piece is already gone.
  std::erase_if(group.refs, [&](dtObstacleRef r) { return !QueueIsFull(im.cuts->Remove(r)); });
  if (!group.refs.empty()) return false;
  im.boxes.erase(it);
  return true;
}

bool NavMesh::Update(int maxTiles) {
  Impl& im = *impl_;
  std::erase_if(im.orphans, [&](dtObstacleRef r) { return !QueueIsFull(im.cuts->Remove(r)); });
  for (auto& entry : im.boxes) {
    auto& group = entry.second;  // a plain name: lambdas may not capture structured bindings in C++20
    std::erase_if(group.waiting, [&](const BoxPiece& p) {
      dtObstacleRef ref = 0;
      const dtStatus status = im.cuts->Add(&p.centre.x, &p.half.x, p.yRadians, &ref);
      if (dtStatusSucceed(status) && ref) group.refs.push_back(ref);
      return !QueueIsFull(status);
    });
  }
  bool upToDate = false;
  for (int i = 0; i < maxTiles && !upToDate; ++i) upToDate = im.cuts->Step();
  if (upToDate) WarnAboutPartialCuts();
  return upToDate;
}

// Pieces span at most 2 × 2 tiles, but where the road lies on several levels (a bridge over a
// road) each tile has a layer per level, and the cache still stops at its limit there.
void NavMesh::WarnAboutPartialCuts() {
  Impl& im = *impl_;
  for (auto& [id, group] : im.boxes) {
    if (group.checkedReach || !group.waiting.empty()) continue;
    group.checkedReach = true;
    for (dtObstacleRef r : group.refs) {
      const int touched = im.cuts->TouchedTiles(r);
      if (im.cuts->IsCut(r) && touched >= NavCutQueue::kMaxTouchedTiles) {
        LogWarning(Str("[nav] a box obstacle touches ", touched,
                       " tile layers, the most one piece can cut; it may be cut only partly"));
        break;
      }
    }
  }
}

bool NavMesh::IsCutComplete(ObstacleId id) const {
  auto it = impl_->boxes.find(id);
  if (it == impl_->boxes.end() || !it->second.waiting.empty()) return false;
  for (dtObstacleRef r : it->second.refs)
    if (!impl_->cuts->IsCut(r)) return false;
  return true;
}

int NavMesh::PieceCount(ObstacleId id) const {
  auto it = impl_->boxes.find(id);
  return it == impl_->boxes.end() ? 0 : static_cast<int>(it->second.refs.size() + it->second.waiting.size());
}

}  // namespace km
