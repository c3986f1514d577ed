#pragma once
// What every front-end screen builds the same way: its overlay (1920 × 1080 reference, scaled
// half by width and half by height), its font, the event dispatcher it needs for touches, and
// sprites over generated pictures. Each screen keeps its own palette (the colours they share come
// from Theme.h) and element helpers.
#include <memory>
#include <string>

#include "platform/core/Math.h"
#include "platform/ui/UiText.h"

namespace km {
class Node;
class Texture;
class UiCanvas;
class UiFont;
class UiText;
struct Sprite;
}  // namespace km

namespace screenkit {

// A screen-space overlay under `parent` (nullptr: a scene root) with the game's scaling.
km::UiCanvas* Overlay(km::Node* parent, const std::string& name, int sortOrder = 0);
// The built-in UI font, or the second built-in font when the first is missing.
std::shared_ptr<km::UiFont> Font();
// Makes the scene's event dispatcher under `parent` when the scene has none; reuses one that exists.
void EnsureDispatcher(km::Node* parent);
// A text named `name` in `font` that wraps in neither direction, reads no markup, lets touches
// through and shrinks to fit its box: what every screen's labels are.
km::UiText* PlainText(km::Node* parent, const std::string& name, const std::string& content,
                      std::shared_ptr<km::UiFont> font, int size, km::UiFontStyle style, km::UiAlign align,
                      const km::vec4& colour);
// A label that would run out of its box is drawn smaller instead, down to kFitFloor of its size.
inline constexpr float kFitFloor = 0.6f;
void FitToBox(km::UiText* text);
// A sprite over the whole texture: clamped, pivot at the centre, 100 pixels per unit.
std::shared_ptr<km::Sprite> SpriteOf(std::shared_ptr<km::Texture> texture);
// A picture 1 pixel wide, `height` high, from `bottom` (row 0) to `top`.
std::shared_ptr<km::Texture> VerticalGradientTexture(const km::vec4& top, const km::vec4& bottom, int width,
                                                     int height, const std::string& name);

}  // namespace screenkit
