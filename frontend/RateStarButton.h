#pragma once
// A round badge with a gold star in the top-right corner that pulses and wobbles for ever; a tap
// opens the game's page in the store so the player can rate it. Always shown while its scene is.
// Opening the page is the device's business: where nothing can open it the link is only logged,
// and the tap never waits for it.
#include <memory>
#include <string>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class UiButton;
class UiRect;
struct Sprite;
}  // namespace km

class RateStarButton : public km::Behaviour {
 public:
  float bounceScale = 0.1f;               ///< pulse amplitude, fraction of the size
  float bounceSpeed = 3.8f;               ///< radians per second of the pulse's sine
  float wobbleDeg = 4.0f;                 ///< wobble amplitude, degrees
  km::vec2 sizePx{104, 104};              ///< badge size, reference pixels
  km::vec2 marginTopRight{56, 56};        ///< badge corner from the screen's top-right corner
  int sortingOrder = 150;                 ///< draw order of the badge's overlay
  static const km::vec4 Accent, PanelDark, Gold;

  static std::string StoreLink();
  void Build();
  void OpenStore();
  std::shared_ptr<km::Sprite> CircleSprite();
  static float Smooth01(float e0, float e1, float x);

  km::UiRect* Badge() const;

  void OnStart() override;
  void Tick() override;

 private:
  km::Ref<km::UiRect> _badge;
  std::shared_ptr<km::Sprite> _circle;
};
