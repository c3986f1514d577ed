#pragma once
// Text. UiFont is a family of FreeType faces (regular, bold, italic, bold italic) read from the
// packaged fonts; glyphs are rasterised on demand into shared atlas textures at the size they
// appear on screen. The built-in UI font is the sans family; when it is missing the serif family
// serves, and a glyph missing from a face is looked up in the other family.
//
// UiText lays out its string in its rectangle: nine alignments, wrapping or overflowing
// horizontally, truncating or overflowing vertically, and simple markup when richText is on:
// <b>…</b>, <i>…</i>, <color=#rrggbb>, <color=#rrggbbaa> or <color=name>…</color>,
// <size=n>…</size> (n above 0 and below 4096). A tag that does not parse, or holds more than
// kLongestTag characters between its brackets, is shown as typed. With richText off every
// character is shown literally.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Texture.h"
#include "platform/ui/UiGraphic.h"

namespace km {

enum class UiFontStyle { Normal, Bold, Italic, BoldItalic };
enum class UiAlign {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight
};
enum class UiHorizontalOverflow { Wrap, Overflow };
enum class UiVerticalOverflow { Truncate, Overflow };

// 0 left / bottom, 0.5 centre, 1 right / top.
vec2 UiAlignFraction(UiAlign align);

class UiFont {
 public:
  ~UiFont();
  // The sans family from the packaged fonts, or nullptr (logged) when it is missing.
  static std::shared_ptr<UiFont> BuiltIn();
  // The serif family, the second built-in font.
  static std::shared_ptr<UiFont> Fallback();
  // BuiltIn, else Fallback, else nullptr.
  static std::shared_ptr<UiFont> Default();
  // Loads a family from files; a missing style falls back to the regular face. nullptr + log
  // when the regular face cannot be read.
  static std::shared_ptr<UiFont> Load(const std::string& name, const std::string& regular,
                                      const std::string& bold, const std::string& italic,
                                      const std::string& boldItalic);
  const std::string& Name() const { return name_; }
  bool HasGlyph(char32_t code, UiFontStyle style = UiFontStyle::Normal) const;

  struct Impl;
  Impl& GetImpl() const { return *impl_; }

 private:
  UiFont();
  std::string name_;
  std::unique_ptr<Impl> impl_;
};

// One laid-out glyph, in the text element's own space (reference pixels).
struct UiGlyph {
  char32_t code = 0;
  UiBox box;               // the glyph's picture (empty for spaces)
  vec2 uvMin{0}, uvMax{0};
  Texture* page = nullptr;
  vec4 colour{1};          // from markup (ownColour), else the element's colour is used
  bool ownColour = false;
  int line = 0;
  bool bold = false, italic = false;
  float size = 0;          // font size in reference pixels
  float penX = 0, advance = 0;  // where the glyph starts on its line and how far it moves on
};

struct UiTextLayout {
  std::vector<UiGlyph> glyphs;
  std::vector<float> lineWidths;
  float lineHeight = 0;     // of the element's own size
  UiBox extent;             // the box the lines take, own space
  float preferredWidth = 0; // unwrapped width of the widest line
  float preferredHeight = 0;
  vec2 caret{0};            // where the next character would go (bottom of the last line)
  float caretHeight = 0;
};

struct UiTextSettings {
  std::shared_ptr<UiFont> font;
  int fontSize = 14;
  UiFontStyle fontStyle = UiFontStyle::Normal;
  UiAlign alignment = UiAlign::UpperLeft;
  UiHorizontalOverflow horizontalOverflow = UiHorizontalOverflow::Wrap;
  UiVerticalOverflow verticalOverflow = UiVerticalOverflow::Truncate;
  bool richText = true;
  float lineSpacing = 1.0f;
};

// Lays text out in `box` (own space). pixelScale: screen pixels per reference pixel, the size
// glyphs are rasterised at.
UiTextLayout ShapeText(const UiTextSettings& settings, const std::string& utf8, const UiBox& box,
                       float pixelScale);

// UTF-8 helpers (invalid bytes read as U+FFFD).
std::u32string DecodeUtf8(const std::string& utf8);
std::string EncodeUtf8(const std::u32string& text);

class UiText : public UiGraphic {
 public:
  // Markup longer than this between '<' and '>' is text, so a stray '<' cannot swallow a line.
  static constexpr size_t kLongestTag = 63;
  std::string text;
  std::shared_ptr<UiFont> font;  // none: UiFont::Default()
  int fontSize = 14;
  UiFontStyle fontStyle = UiFontStyle::Normal;
  UiAlign alignment = UiAlign::UpperLeft;
  UiHorizontalOverflow horizontalOverflow = UiHorizontalOverflow::Wrap;
  UiVerticalOverflow verticalOverflow = UiVerticalOverflow::Truncate;
  bool richText = true;
  float lineSpacing = 1.0f;
  // A text whose lines come out wider than its rectangle (or, wrapping, taller) is laid out
  // smaller until it fits, down to this share of fontSize (0.6: no smaller than 60 %); 0 lets it
  // run out at fontSize. Sizes given in markup stay as written.
  float shrinkToFit = 0;

  // The layout at a pixel scale (default: the overlay's). Cached until something changes.
  const UiTextLayout& Layout(float pixelScale = 0) const;
  float PreferredWidth() const;
  float PreferredHeight() const;
  UiTextSettings Settings() const;
  // The size the text is drawn at: fontSize, or smaller when it had to shrink to fit.
  int ShownFontSize() const;

  void BuildQuads(const UiDrawContext& ctx, std::vector<UiQuad>& out) override;

 private:
  // What the cached layout was made from.
  struct Key {
    std::string text;
    const UiFont* font = nullptr;
    int fontSize = 0, fontStyle = 0, alignment = 0, horizontal = 0, vertical = 0;
    bool richText = false;
    float lineSpacing = 0, pixelScale = 0;
    vec2 boxMin{0}, boxMax{0};
    float shrinkToFit = 0;
  };
  UiTextLayout ShapeFitted(const UiBox& box, float pixelScale) const;
  mutable UiTextLayout layout_;
  mutable int shownSize_ = 0;
  mutable Key cachedKey_;
  mutable bool cached_ = false;
};

}  // namespace km
