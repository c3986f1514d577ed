#pragma once
// Renderers put things on screen. MeshRenderer draws a mesh with one material per sub-mesh.
// IsVisible() says whether any camera saw the renderer in the last frame (frustum test), and
// never on a frame that will not be drawn, which lets animation and effects skip work that
// nobody would see.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/render/Bounds.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace km {

class Renderer : public Behaviour {
 public:
  bool castShadows = true;
  bool receiveShadows = true;
  float sortingFudge = 0.0f;  // added to the camera distance when sorting transparent things
  float drawDistance = 0.0f;  // world units from the camera beyond which it is not drawn (× the
                              // quality's draw distance scale); 0: as far as the camera sees
  // Its mesh is drawn as part of a merged one that another renderer draws (a bike's rigid parts
  // in one mesh): it is culled and asked about as usual, but never drawn or shadowed by itself.
  bool drawnWithOthers = false;

  // Worked out when asked (or when a frame is drawn) against the views of the last frame, so
  // frames that nobody draws and nobody asks about cost nothing here.
  bool IsVisible() const;
  virtual Bounds WorldBounds() const = 0;

  // Shared materials: changing one changes every renderer that uses it.
  const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return materials_; }
  std::shared_ptr<Material> SharedMaterial() const;
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
  void SetSharedMaterial(std::shared_ptr<Material> material);
  // This renderer's own copies, made on the first request and kept from then on.
  std::vector<std::shared_ptr<Material>> Materials();
  std::shared_ptr<Material> GetMaterial();  // the first own copy (nullptr when none)
  // Writes materials back; they are taken as this renderer's own from then on.
  void SetMaterials(std::vector<std::shared_ptr<Material>> materials);
  bool HasOwnMaterials() const { return ownsMaterials_; }

  // Register with the renderer: a subclass overriding these must call them.
  void OnEnable() override;
  void OnDisable() override;

  // Renderer only: the result of the last visibility pass.
  void SetVisibleFromCulling(bool visible, uint64_t cullGeneration) {
    visible_ = visible;
    visibleGeneration_ = cullGeneration;
  }

 private:
  std::vector<std::shared_ptr<Material>> materials_;
  bool ownsMaterials_ = false;
  mutable bool visible_ = false;
  mutable uint64_t visibleGeneration_ = 0;
};

class MeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> mesh;
  // A coarser mesh of the same shape for the shadow map (none: the mesh itself). A shadow needs
  // only the outline, at the shadow map's texel size. A skinned one must be on the same bones.
  std::shared_ptr<Mesh> shadowMesh;
  Bounds WorldBounds() const override;
  Bounds LocalBounds() const;
};

}  // namespace km
