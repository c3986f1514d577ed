/*
 * Draws a bike's many parts as a few merged meshes, at a level of detail set by how large the bike
 * looks to the cameras. `AddBikeDetail` collects the parts once. From then on `LateTick` calls
 * `Rebuild` when the dresser's count has changed, which bakes the visible parts into the moto
 * node's space, and `Apply` when the level changes or new meshes wait to go on. Parts marked as
 * moving draw themselves at Fine and Coarse and join the merged mesh at Sketch.
 */
#include "content/bikes/BikeDetail.h"

#include <algorithm>
#include <cmath>

#include "bikes/BikeVariantRandomizer.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace km::content {

namespace {

// A bike crossing a boundary back and forth by a few centimetres keeps its level: each boundary
// leans this much towards the level drawn now.
constexpr float kMargin = 1.06f;
// Returned when there is no camera to measure from; `LateTick` then stays at Fine.
constexpr float kNoCamera = 1e30f;

// One part's mesh and where it sits on the bike. The shared pointer keeps the source mesh alive
// for as long as a merged mesh may have to be filled again from it.
struct Piece {
  std::shared_ptr<const Mesh> mesh;
  mat4 toMoto;
  std::shared_ptr<Material> material;
};

// Parts painted alike share a sub-mesh: one draw for the whole body when its parts share a livery.
bool SamePaint(const Material& a, const Material& b) {
  // Compared by value, so separate material objects with equal settings still fall into one group.
  return a.shader == b.shader && a.mainTexture == b.mainTexture && a.color == b.color &&
         a.mainTextureScale == b.mainTextureScale && a.mainTextureOffset == b.mainTextureOffset &&
         a.renderQueue == b.renderQueue && a.Colors() == b.Colors() && a.Floats() == b.Floats();
}

// The pieces moved onto the bike, one sub-mesh per paint group (`group` gives each piece's).
void Fill(Mesh& mesh, const std::vector<Piece>& pieces, const std::vector<size_t>& group, size_t groups) {
  std::vector<vec3> positions, normals;
  std::vector<vec2> uvs;
  std::vector<std::vector<uint32_t>> triangles(groups);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Mesh& m = *pieces[i].mesh;
    const mat4& to = pieces[i].toMoto;
    // The inverse transpose keeps normals square to the surface under uneven scale: with x
    // doubled, a normal along (1, 1, 0) must become (0.5, 1, 0), not (2, 1, 0).
    mat3 turn = glm::transpose(glm::inverse(mat3(to)));
    // Each piece counts its vertices from 0, so its indices move up by what is already there:
    // after a first piece of 100 vertices, index 5 of the second becomes 105.
    uint32_t base = static_cast<uint32_t>(positions.size());
    const auto& n = m.Normals();
    const auto& uv = m.UVs();
    const auto& p = m.Vertices();
    for (size_t v = 0; v < p.size(); ++v) {
      positions.push_back(vec3(to * vec4(p[v], 1)));
      normals.push_back(SafeNormalize(turn * (v < n.size() ? n[v] : kUp), kUp));
      uvs.push_back(v < uv.size() ? uv[v] : vec2(0));
    }
    auto& into = triangles[group[i]];
    // All of a piece's sub-meshes go into one group, because a piece carries a single material.
    for (int s = 0; s < m.SubMeshCount(); ++s)
      for (uint32_t t : m.Triangles(s)) into.push_back(base + t);
  }
  mesh.SetIndexFormat(positions.size() > 65535 ? IndexFormat::UInt32 : IndexFormat::UInt16);
  mesh.SetVertices(std::move(positions));
  mesh.SetNormals(std::move(normals));
  mesh.SetUVs(std::move(uvs));
  mesh.SetSubMeshCount(static_cast<int>(triangles.size()));
  for (size_t g = 0; g < triangles.size(); ++g) mesh.SetTriangles(std::move(triangles[g]), static_cast<int>(g));
}

std::shared_ptr<Mesh> Merge(const std::vector<Piece>& pieces, std::vector<std::shared_ptr<Material>>& materials,
                            const std::string& name) {
  materials.clear();
  std::vector<size_t> group(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    size_t g = 0;
    while (g < materials.size() && !SamePaint(*materials[g], *pieces[i].material)) ++g;
    // The first piece of a paint brings the material for its whole group, and `materials[g]` must
    // stay the paint of sub-mesh `g`.
    if (g == materials.size()) materials.push_back(pieces[i].material);
    group[i] = g;
  }
  auto mesh = std::make_shared<Mesh>(name);
  // With no pieces there is still one, empty, sub-mesh.
  const size_t groups = std::max<size_t>(materials.size(), 1);
  Fill(*mesh, pieces, group, groups);
  // The parts stay, so the merged copy is made from them whenever it is wanted (an upload, a lost
  // context): twelve bikes' merged meshes, each in four levels, are 6 MB the CPU need not hold.
  mesh->MakeAgainWhenWanted([pieces, group, groups](Mesh& again) { Fill(again, pieces, group, groups); });
  return mesh;
}

}  // namespace

// The distance at which a 60 degree camera would show the bike at the same size, the smallest over
// all cameras. A bike 10 units from a 90 degree camera counts as 10 * tan 45 / tan 30, about 17.3;
// under a 30 degree zoom it counts as about 4.6 and so keeps more detail.
float ViewDistance60(const vec3& at) {
  float nearest = kNoCamera;
  const float tan30 = std::tan(30.0f * kDeg2Rad);
  for (Camera* cam : Camera::AllInDrawOrder()) {
    float d = glm::distance(cam->GetNode().Position(), at);
    nearest = std::min(nearest, d * std::tan(Clamp(cam->fieldOfView, 1.0f, 170.0f) * 0.5f * kDeg2Rad) / tan30);
  }
  return nearest;
}

void BikeDetail::Rebuild() {
  Node* m = moto.Get();
  MeshRenderer* out = merged.Get();
  BikeVariantRandomizer* d = dresser.Get();
  // Noted before the early return, so a bike without its moto node or merged renderer does not try
  // again every frame.
  dressed_ = d ? d->Dressings() : 0;
  if (!m || !out) return;
  mat4 fromWorld = m->WorldToLocal();
  std::array<std::vector<Piece>, 3> rigid;
  std::vector<Piece> sketch;
  for (const Part& p : parts) {
    MeshRenderer* r = p.renderer.Get();
    if (!r || !r->GetNode().ActiveInHierarchy() || !r->Enabled()) continue;
    auto material = r->SharedMaterial();
    if (!material) continue;
    // The pose is frozen here: in the sketch, wheels and steering stay as they stood at this
    // moment until the next rebuild.
    mat4 to = fromWorld * r->GetNode().LocalToWorld();
    const auto& sk = p.meshes[static_cast<size_t>(DetailLevel::Sketch)];
    if (sk && sk->TriangleCount() > 0) sketch.push_back({sk, to, material});
    // Moving parts are left out of the rigid meshes, so their own renderers can go on turning them
    // at the nearer levels.
    if (p.moving) continue;
    for (size_t l = 0; l < 3; ++l)
      if (const auto& mesh = p.meshes[l]) rigid[l].push_back({mesh, to, material});
  }
  // `Apply` paints the Coarse mesh with the Fine list, which fits as long as both levels group the
  // same parts in the same order. The third rigid mesh serves as a shadow, so its list is dropped
  // too.
  std::vector<std::shared_ptr<Material>> unused;
  rigid_[0] = Merge(rigid[0], rigidMaterials_, GetNode().Name() + " parts");
  rigid_[1] = Merge(rigid[1], unused, GetNode().Name() + " parts coarse");
  rigid_[2] = Merge(rigid[2], unused, GetNode().Name() + " parts sketch");
  sketch_ = Merge(sketch, sketchMaterials_, GetNode().Name() + " sketch");
  applied_ = false;  // the new meshes go on at the next level choice
}

void BikeDetail::Apply(DetailLevel level) {
  level_ = level;
  applied_ = true;
  MeshRenderer* out = merged.Get();
  bool far = level == DetailLevel::Sketch;
  if (out) {
    out->mesh = far ? sketch_ : rigid_[static_cast<size_t>(level)];
    // At the nearer levels the shadow mesh lacks the moving parts, which get shadow meshes of
    // their own below; `sketch_` already holds them.
    out->shadowMesh = far ? sketch_ : rigid_[2];
    out->SetSharedMaterials(far ? sketchMaterials_ : rigidMaterials_);
  }
  bool ready = out && out->mesh;
  for (Part& p : parts) {
    MeshRenderer* r = p.renderer.Get();
    if (!r) continue;
    // Until there is a merged mesh every part draws itself.
    r->drawnWithOthers = ready && (far || !p.moving);
    // When far, the part's own mesh is Coarse, not Sketch; it is what shows if there is no merged
    // mesh to draw in its place.
    size_t l = static_cast<size_t>(far ? DetailLevel::Coarse : level);
    if (p.meshes[l]) r->mesh = p.meshes[l];
    const auto& sk = p.meshes[static_cast<size_t>(DetailLevel::Sketch)];
    r->shadowMesh = sk;
    // A part whose sketch is missing or empty casts no shadow.
    r->castShadows = sk && sk->TriangleCount() > 0;
  }
}

void BikeDetail::LateTick() {
  if (!GetWorld().FrameDrawn()) return;  // a headless race never pays for merging
  BikeVariantRandomizer* d = dresser.Get();
  if (d && d->Dressings() != dressed_) Rebuild();
  DetailLevel level = DetailLevel::Fine;
  float d60 = ViewDistance60(GetNode().Position());
  if (d60 < kNoCamera) {
    // If `kCoarseBeyond` were 20, a Fine bike would turn Coarse past 21.2 and come back at about
    // 18.9. Before the first `Apply`, and after a rebuild, there is no level on screen to favour,
    // so the plain boundaries count.
    float m = applied_ ? kMargin : 1.0f;
    float coarse = level_ == DetailLevel::Fine ? kCoarseBeyond * m : kCoarseBeyond / m;
    float sketch = level_ == DetailLevel::Sketch ? kSketchBeyond / m : kSketchBeyond * m;
    level = d60 > sketch ? DetailLevel::Sketch : d60 > coarse ? DetailLevel::Coarse : DetailLevel::Fine;
  }
  if (!applied_ || level != level_) Apply(level);
}

// Parts covered by the merged mesh are skipped, so no triangle counts twice.
size_t BikeDetail::DrawnTriangles() const {
  size_t n = 0;
  auto add = [&](const MeshRenderer* r) {
    if (r && r->mesh && r->Enabled() && r->GetNode().ActiveInHierarchy() && !r->drawnWithOthers)
      n += r->mesh->TriangleCount();
  };
  add(merged.Get());
  for (const Part& p : parts) add(p.renderer.Get());
  return n;
}

// The `BikeVariantRandomizer` must already be on `root`: with no dresser, `LateTick` never
// rebuilds and the parts go on drawing themselves.
void AddBikeDetail(Node* root, Node* lean, const BikeModelSet& models) {
  if (models.parts.empty() || !models.moto) return;
  auto* detail = root->Add<BikeDetail>();
  detail->moto = models.moto;
  detail->dresser = root->Get<BikeVariantRandomizer>();
  // The merged meshes are drawn from a sibling of the parts' tree, where the dressing rules,
  // which look only under it, never find it.
  Node* node = lean->CreateChild("Merged");
  // Merged vertices are in the moto node's space, so this node has to copy its local transform for
  // them to land where the parts stand.
  node->SetLocalPosition(models.moto->LocalPosition());
  node->SetLocalRotation(models.moto->LocalRotation());
  node->SetLocalScale(models.moto->LocalScale());
  detail->merged = node->Add<MeshRenderer>();
  std::vector<const Node*> moving = {models.wheelF, models.rearAxle};
  // The steer node's parent is taken where there is one, so whatever else hangs under that parent
  // counts as moving too.
  for (const ModelRig& rig : models.models)
    if (rig.steer) moving.push_back(rig.steer->Parent() ? rig.steer->Parent() : rig.steer);
  for (const DetailPart& p : models.parts) {
    BikeDetail::Part part;
    part.renderer = p.renderer;
    for (size_t l = 0; l < 3; ++l) part.meshes[l] = DetailMesh(p.model, p.index, static_cast<DetailLevel>(l));
    // Fine must have a mesh to fall back on; a coarser level left null is skipped by `Rebuild`,
    // and `Apply` then keeps the mesh the part has.
    if (!part.meshes[0]) part.meshes[0] = p.renderer->mesh;
    const Node& n = p.renderer->GetNode();
    part.moving = std::any_of(moving.begin(), moving.end(), [&](const Node* m) { return m && (&n == m || n.IsChildOf(m)); });
    detail->parts.push_back(part);
  }
}

}  // namespace km::content
