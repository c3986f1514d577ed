/*
 * Chooses one texture and puts it on the materials of the renderers under this node; both choices
 * end in Apply.
 */
#include "bikes/RiderSkinRandomizer.h"

#include <algorithm>

#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/render/Renderer.h"

void RiderSkinRandomizer::ApplyIndex(int index) {
  if (skinTextures.empty()) return;
  // Set before OnStart runs, this choice is repeated there instead of being painted over by a
  // random skin.
  useFixedSkin = true;
  fixedSkinIndex = index;
  // With three skins, index 7 paints skin 2 and -1 paints skin 0.
  Apply(skinTextures[std::clamp(index, 0, static_cast<int>(skinTextures.size()) - 1)]);
}

void RiderSkinRandomizer::ApplyRandom() {
  if (skinTextures.empty()) return;
  Apply(skinTextures[km::Random::Range(0, static_cast<int>(skinTextures.size()))]);
}

void RiderSkinRandomizer::Apply(const std::shared_ptr<km::Texture>& texture) {
  if (!texture) return;
  for (km::Renderer* renderer : GetNode().GetAllInChildren<km::Renderer>(true)) {
    auto materials = renderer->Materials();
    for (auto& material : materials)
      if (material && material->HasProperty("_MainTex")) material->mainTexture = texture;
    renderer->SetMaterials(std::move(materials));
  }
}

void RiderSkinRandomizer::OnStart() {
  if (useFixedSkin)
    ApplyIndex(fixedSkinIndex);
  else
    ApplyRandom();
}
