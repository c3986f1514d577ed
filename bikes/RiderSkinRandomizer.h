#pragma once
// Paints a rider with one skin texture: a fixed one when asked (the player's rider keeps skin 0),
// otherwise a random one before the rider's first frame.
#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"

namespace km {
class Texture;
}

class RiderSkinRandomizer : public km::Behaviour {
 public:
  std::vector<std::shared_ptr<km::Texture>> skinTextures;
  bool useFixedSkin = false;
  int fixedSkinIndex = 0;

  // Remembers the index and paints that skin (clamped into the list); nothing without skins.
  void ApplyIndex(int index);
  void ApplyRandom();
  void Apply(const std::shared_ptr<km::Texture>& texture);

  void OnStart() override;
};
