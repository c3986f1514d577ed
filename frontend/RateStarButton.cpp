/*
 * Shows a bouncing star badge in the top right corner that opens the app's store page when tapped.
 * OnStart ensures an event dispatcher before Build creates the canvas, badge and star; Tick then
 * animates the badge through the reference Build stored. The star is the badge's child, so both
 * move as one.
 */
#include "frontend/RateStarButton.h"

#include <cmath>

#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"
#include "screens/ScreenKit.h"
#include "screens/Theme.h"

using km::vec2;
using km::vec4;

const vec4 RateStarButton::Accent = theme::Accent;
const vec4 RateStarButton::PanelDark{0.09f, 0.10f, 0.13f, 0.92f};
const vec4 RateStarButton::Gold{1, 0.80f, 0.16f, 1};

std::string RateStarButton::StoreLink() { return "market://details?id=" + km::Device::PackageId(); }

float RateStarButton::Smooth01(float e0, float e1, float x) { return km::Smooth01(e0, e1, x); }

void RateStarButton::OpenStore() {
  const std::string link = StoreLink();
  // The market scheme needs an app that handles it; on a device without one the tap leaves only a
  // log line.
  if (!km::Device::OpenUrl(link)) km::Log(km::Str("rate: no store app to open ", link));
}

std::shared_ptr<km::Sprite> RateStarButton::CircleSprite() {
  // The picture is computed on the first call and reused afterwards.
  if (_circle) return _circle;
  auto texture = std::make_shared<km::Texture>(128, 128, false, "RateBadge");
  std::vector<uint8_t> rgba(128 * 128 * 4);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      float r = std::hypot(x - 63.5f, y - 63.5f) / 63.5f;
      float ring = Smooth01(0.8f, 0.88f, r);
      float edge = 1 - Smooth01(0.95f, 1.0f, r);
      vec4 c = PanelDark + (Accent - PanelDark) * ring;
      // Alpha rises with the ring from the panel's 0.92 to 1, and edge then fades it out over the
      // last 5% of the radius. At r = 0.5, ring is 0 and edge is 1, so the pixel is plain
      // PanelDark.
      c.a = km::Clamp01(edge * (PanelDark.a + ring * (1 - PanelDark.a)));
      uint8_t* px = &rgba[(y * 128 + x) * 4];
      for (int k = 0; k < 4; ++k) px[k] = static_cast<uint8_t>(km::Clamp01(c[k]) * 255.0f);  // truncated
    }
  texture->SetPixelsRgba8(rgba);
  _circle = screenkit::SpriteOf(texture);
  return _circle;
}

void RateStarButton::OnStart() {
  screenkit::EnsureDispatcher(&GetNode());
  Build();
}

void RateStarButton::Build() {
  km::UiCanvas* canvas = screenkit::Overlay(&GetNode(), "RateStarCanvas", sortingOrder);
  km::UiRect* badge = km::UiRect::Create(&canvas->GetNode(), "StarButton");
  // Offsets from the top right anchor point right and up, so the margin is negated to move the
  // badge inwards.
  badge->Place(vec2(1, 1), -marginTopRight, sizePx);
  auto* image = badge->GetNode().Add<km::UiImage>();
  image->sprite = CircleSprite();
  image->colour = vec4(1);
  auto* button = badge->GetNode().Add<km::UiButton>();
  button->targetGraphic = image;
  button->transition = km::UiTransition::None;
  // The listener holds a Ref and not a bare pointer, so a click after this component is gone does
  // nothing.
  km::Ref<RateStarButton> self(this);
  button->AddClickListener([self] {
    if (RateStarButton* b = self.Get()) b->OpenStore();
  });
  _badge = badge;

  km::UiRect* starRt = km::UiRect::Create(&badge->GetNode(), "Star");
  starRt->Stretch(vec2(0), vec2(0, 3));
  auto* star = starRt->GetNode().Add<km::UiText>();
  star->text = "\u2605";
  star->font = screenkit::Font();
  star->fontStyle = km::UiFontStyle::Bold;
  // Scales with the badge: a height of 100 gives size 55.
  star->fontSize = static_cast<int>(std::nearbyint(0.55f * sizePx.y));
  star->alignment = km::UiAlign::MiddleCenter;
  star->colour = Gold;
  // Lets taps on the star reach the badge's button.
  star->touchTarget = false;
  star->richText = false;
  star->horizontalOverflow = km::UiHorizontalOverflow::Overflow;
  star->verticalOverflow = km::UiVerticalOverflow::Overflow;
  auto* outline = starRt->GetNode().Add<km::UiOutline>();
  outline->effectColour = vec4(0, 0, 0, 0.55f);
  outline->effectDistance = vec2(1.5f, -1.5f);
}

void RateStarButton::Tick() {
  km::UiRect* badge = _badge.Get();
  if (!badge) return;
  float t = static_cast<float>(km::Time::Now());
  // The absolute value keeps the scale from dropping below 1 and gives two bounces per sine
  // period. The wobble's factor of 0.8 keeps it out of step with them.
  badge->SetScale(1 + bounceScale * std::fabs(std::sin(t * bounceSpeed)));
  badge->SetRotation(wobbleDeg * std::sin(t * bounceSpeed * 0.8f));
}

km::UiRect* RateStarButton::Badge() const { return _badge.Get(); }
