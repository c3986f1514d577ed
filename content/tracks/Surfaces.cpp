#include "content/tracks/Surfaces.h"

#include "content/bikes/PhysicsLayers.h"
#include "platform/core/Node.h"
#include "platform/physics/Collider.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace km::content::surfaces {

namespace {
std::shared_ptr<PhysicsMaterial> Ground(float drag) {
  // The grip stays the world's default everywhere: the wheel's own friction curve is what the
  // handling is tuned with, and a surface changes only the speed it costs.
  auto m = std::make_shared<PhysicsMaterial>();
  m->rollingDrag = drag;
  return m;
}
}  // namespace

// One shared material per surface and run: a scene that tunes one tunes every strip of it.
std::shared_ptr<PhysicsMaterial> Asphalt() {
  static auto m = Ground(0.0f);
  return m;
}
std::shared_ptr<PhysicsMaterial> Kerb() {
  static auto m = Ground(0.17f);
  return m;
}
std::shared_ptr<PhysicsMaterial> Pavement() {
  static auto m = Ground(0.2f);
  return m;
}
std::shared_ptr<PhysicsMaterial> Grass() {
  static auto m = Ground(0.45f);
  return m;
}
std::shared_ptr<PhysicsMaterial> Wall() {
  // A spinning wheel pressed on a wall with grip would climb it and throw the bike in the air;
  // without grip it only slides along.
  static auto m = [] {
    auto w = std::make_shared<PhysicsMaterial>();
    w->dynamicFriction = 0.0f;
    w->staticFriction = 0.0f;
    w->bounciness = 0.0f;
    w->frictionCombine = PhysicsMaterial::Combine::Minimum;
    return w;
  }();
  return m;
}

void MakeSurface(Node* strip, std::shared_ptr<PhysicsMaterial> material) {
  if (!strip) return;
  auto* r = strip->Get<MeshRenderer>();
  if (!r || !r->mesh) return;
  strip->SetLayer(kSurfaceLayer);
  const Mesh& mesh = *r->mesh;
  std::vector<uint32_t> indices;
  for (int s = 0; s < mesh.SubMeshCount(); ++s) {
    const auto& tris = mesh.Triangles(s);
    indices.insert(indices.end(), tris.begin(), tris.end());
  }
  auto* collider = strip->Add<MeshCollider>();
  collider->keepBuiltShape = true;
  collider->material = std::move(material);
  collider->SetMesh(mesh.Vertices(), std::move(indices));
}

}  // namespace km::content::surfaces
