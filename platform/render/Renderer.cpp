/*
 * Keeps a renderer's material list, which is either shared or its own, and answers visibility on
 * demand. Enabling registers the renderer with the world's RenderSystem and disabling removes it;
 * in between, the visible flag is cached under the cull generation it was worked out for.
 */
#include "platform/render/Renderer.h"

#include "platform/core/Node.h"
#include "platform/render/RenderSystem.h"

namespace km {

std::shared_ptr<Material> Renderer::SharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  materials_ = std::move(materials);
  ownsMaterials_ = false;
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  SetSharedMaterials({std::move(material)});
}

std::vector<std::shared_ptr<Material>> Renderer::Materials() {
  // Clones replace the slots in place, so SharedMaterials() returns the copies from then on too.
  // Empty slots stay null.
  if (!ownsMaterials_) {
    for (auto& m : materials_)
      if (m) m = m->Clone();
    ownsMaterials_ = true;
  }
  return materials_;
}

std::shared_ptr<Material> Renderer::GetMaterial() {
  auto own = Materials();
  return own.empty() ? nullptr : own[0];
}

void Renderer::SetMaterials(std::vector<std::shared_ptr<Material>> materials) {
  materials_ = std::move(materials);
  ownsMaterials_ = true;
}

bool Renderer::IsVisible() const {
  if (!IsLive() || !GetWorld().FrameDrawn()) return false;
  RenderSystem* rs = GetWorld().FindSystem<RenderSystem>();
  if (!rs) return visible_;
  // The first question in a generation does the bounds test; later ones reuse its answer even if
  // the node has moved since.
  if (visibleGeneration_ != rs->CullGeneration()) {
    visible_ = rs->SeenInLastFrame(WorldBounds());
    visibleGeneration_ = rs->CullGeneration();
  }
  return visible_;
}

void Renderer::OnEnable() { GetWorld().System<RenderSystem>().Add(this); }

void Renderer::OnDisable() {
  visible_ = false;
  if (auto* rs = GetWorld().FindSystem<RenderSystem>()) rs->Remove(this);
}

Bounds MeshRenderer::LocalBounds() const { return mesh ? mesh->LocalBounds() : Bounds(); }

Bounds MeshRenderer::WorldBounds() const {
  if (!mesh) return Bounds(GetNode().Position(), vec3(0));
  return mesh->LocalBounds().Transformed(GetNode().LocalToWorld());
}

}  // namespace km
