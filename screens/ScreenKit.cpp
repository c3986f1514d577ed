/*
 * Builds the pieces the screens share by setting fields on newly created platform objects.
 * Generated pictures take two steps: VerticalGradientTexture fills in the pixels, then SpriteOf
 * sets the wrapping, applies the texture and makes a sprite of it. Labels go through PlainText,
 * which hands its text to FitToBox as a last step.
 */
#include "screens/ScreenKit.h"

#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"

namespace screenkit {

km::UiCanvas* Overlay(km::Node* parent, const std::string& name, int sortOrder) {
  km::UiCanvas* canvas = km::UiCanvas::Create(parent, name, sortOrder);
  canvas->scaleWithScreen = true;
  canvas->referenceResolution = km::vec2(1920, 1080);
  canvas->matchWidthOrHeight = 0.5f;
  return canvas;
}

std::shared_ptr<km::UiFont> Font() { return km::UiFont::Default(); }

void EnsureDispatcher(km::Node* parent) {
  if (!km::UiEventDispatcher::Current()) km::UiEventDispatcher::Ensure(parent);
}

std::shared_ptr<km::Sprite> SpriteOf(std::shared_ptr<km::Texture> texture) {
  // Clamping keeps the edges apart: with a repeating texture, filtering at the top row of a
  // gradient would blend in the bottom row.
  texture->wrap = km::TextureWrap::Clamp;
  texture->Apply();
  return km::Sprite::Create(std::move(texture), km::vec2(0.5f), 100.0f);
}

std::shared_ptr<km::Texture> VerticalGradientTexture(const km::vec4& top, const km::vec4& bottom, int width,
                                                     int height, const std::string& name) {
  auto texture = std::make_shared<km::Texture>(width, height, false, name);
  for (int i = 0; i < height; ++i) {
    // Dividing by height - 1 makes the last row exactly `top`: with height 5, row 0 is `bottom`,
    // row 2 is 2/4 of the way and row 4 is `top`. The height must be at least 2.
    km::vec4 c = bottom + (top - bottom) * (static_cast<float>(i) / static_cast<float>(height - 1));
    for (int x = 0; x < width; ++x) texture->SetPixel(x, i, c);
  }
  return texture;
}

km::UiText* PlainText(km::Node* parent, const std::string& name, const std::string& content,
                      std::shared_ptr<km::UiFont> font, int size, km::UiFontStyle style, km::UiAlign align,
                      const km::vec4& colour) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  auto* text = rt->GetNode().Add<km::UiText>();
  text->text = content;
  text->font = std::move(font);
  text->fontSize = size;
  text->fontStyle = style;
  text->alignment = align;
  text->colour = colour;
  text->horizontalOverflow = km::UiHorizontalOverflow::Overflow;
  text->verticalOverflow = km::UiVerticalOverflow::Overflow;
  text->richText = false;
  text->touchTarget = false;
  FitToBox(text);
  return text;
}

void FitToBox(km::UiText* text) {
  // A null text is ignored. A label of size 50 is drawn no smaller than 30.
  if (text) text->shrinkToFit = kFitFloor;
}

}  // namespace screenkit
