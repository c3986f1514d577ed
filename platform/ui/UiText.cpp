// Text: font families over FreeType, the glyph atlas, markup, line breaking and alignment.
#include "platform/ui/UiText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Paths.h"
#include "platform/core/Resources.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiDraw.h"

namespace km {

// Relies on the enumerators running left to right in rows of three, top row first: value 5 gives
// column 2 and row 1, so (1, 0.5). The y fraction is 1 at the top because layout space points up.
vec2 UiAlignFraction(UiAlign align) {
  int i = static_cast<int>(align);
  return vec2((i % 3) * 0.5f, 1.0f - (i / 3) * 0.5f);
}

// --- UTF-8 ----------------------------------------------------------------------------------

std::u32string DecodeUtf8(const std::string& s) {
  // Bad input does not stop the decode. A byte that cannot start or complete a sequence becomes
  // U+FFFD and the scan moves on by that one byte, so the next good character is still found.
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // Checked before the loop below, which reads s[i + k] without a bounds test.
    bool truncated = extra > 0 && i + extra >= s.size();
    if (extra < 0 || truncated) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte. E2 82 AC has two extra bytes: 0x3F >> 2
    // leaves 2, and two shifts of six bits build 0x20AC.
    char32_t code = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) {
        ok = false;
        break;
      }
      code = (code << 6) | (cc & 0x3F);
    }
    if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(code);
    i += extra + 1;
  }
  return out;
}

std::string EncodeUtf8(const std::u32string& text) {
  // The reverse of DecodeUtf8: the lead byte tells the length and each further byte carries six
  // bits, so U+20AC becomes E2 82 AC. A byte that was replaced while decoding comes out as U+FFFD,
  // not as it was.
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// --- the glyph atlas ------------------------------------------------------------------------------

namespace {

// 1024² pages: a race's and a menu's texts fit one; a 2048² page held 16 MB on each side of the
// GPU for glyphs that fill a small part of it, and every new glyph sent all of it again.
constexpr int kPageSize = 1024;
constexpr int kMaxRasterPixels = 320;  // bigger glyphs are drawn from this size, scaled up

FT_Library Library() {
  // Started once, on first use. A failure is kept as well, so the error is logged a single time
  // and each later Load returns null.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) {
      LogError("ui: the font rasteriser does not start; texts will not show");
      return static_cast<FT_Library>(nullptr);
    }
    return l;
  }();
  return lib;
}

// Shelf packing into square pages: glyphs are white, coverage in alpha.
class Atlas {
 public:
  struct Slot {
    Texture* page = nullptr;
    int x = 0, y = 0;
  };
  // Every texel is white; only its coverage differs. The atlas keeps that one channel of each
  // page (a quarter of the picture) and lets the texture drop its own copy once it is on the GPU:
  // the full picture is made from the coverage only to send it again (a new glyph, a lost context).
  void SetCoverage(const Slot& s, int x, int y, uint8_t coverage) {
    for (size_t i = 0; i < pages_.size(); ++i)
      if (pages_[i].get() == s.page) {
        (*coverage_[i])[static_cast<size_t>(s.y + y) * kPageSize + static_cast<size_t>(s.x + x)] = coverage;
        return;
      }
  }
  Slot Reserve(int w, int h) {
    if (w + 2 > kPageSize || h + 2 > kPageSize) return {};
    if (pages_.empty() || !Fits(w, h)) NewPage();
    if (x_ + w + 2 > kPageSize) {
      x_ = 1;
      y_ += shelf_ + 1;
      shelf_ = 0;
    }
    Slot s{pages_.back().get(), x_, y_};
    x_ += w + 1;
    shelf_ = std::max(shelf_, h + 1);
    return s;
  }
  size_t PageCount() const { return pages_.size(); }

 private:
  bool Fits(int w, int h) const {
    if (x_ + w + 2 <= kPageSize && y_ + h + 2 <= kPageSize) return true;
    return y_ + shelf_ + 1 + h + 2 <= kPageSize && w + 2 <= kPageSize;
  }
  void NewPage() {
    auto coverage = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(kPageSize) * kPageSize, 0);
    auto page = std::make_shared<Texture>(kPageSize, kPageSize, false, Str("UiGlyphs", pages_.size()));
    page->KeepPixelsOnlyUntilUploaded([weak = std::weak_ptr<std::vector<uint8_t>>(coverage)] {
      std::vector<uint8_t> rgba;
      auto held = weak.lock();
      if (!held) return rgba;
      rgba.resize(held->size() * 4);
      for (size_t i = 0; i < held->size(); ++i) {
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = (*held)[i];
      }
      return rgba;
    });
    page->SourceChanged();
    pages_.push_back(std::move(page));
    coverage_.push_back(std::move(coverage));
    if (pages_.size() == 4)
      LogWarning(Str("ui: the glyph atlas has grown to 4 pages of ", kPageSize, "x", kPageSize, "; texts are drawn at very many sizes"));
    x_ = y_ = 1;
    shelf_ = 0;
  }
  std::vector<std::shared_ptr<Texture>> pages_;
  std::vector<std::shared_ptr<std::vector<uint8_t>>> coverage_;  // one per page, bottom row first
  int x_ = 1, y_ = 1, shelf_ = 0;
};

Atlas& GlyphAtlas() {
  static Atlas atlas;
  return atlas;
}

struct SolidTexel {
  Texture* page = nullptr;
  vec2 uv{0};
};

// A small white block at the start of the first page: plain quads draw from it and so batch
// together with the text around them.
SolidTexel& Solid() {
  static SolidTexel solid = [] {
    Atlas::Slot slot = GlyphAtlas().Reserve(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) GlyphAtlas().SetCoverage(slot, x, y, 255);
    slot.page->SourceChanged();
    return SolidTexel{slot.page, (vec2(slot.x, slot.y) + vec2(2)) / float(kPageSize)};
  }();
  return solid;
}

// Measures are in raster pixels, and ShapeText scales them. A found glyph may still have no page,
// as a space does; it then moves the pen and draws nothing.
struct GlyphInfo {
  bool found = false;
  float advance = 0;  // pixels
  int left = 0, top = 0, width = 0, height = 0;
  vec2 uvMin{0}, uvMax{0};
  Texture* page = nullptr;
};

struct SizedFace {
  float ascender = 0, descender = 0, height = 0;  // pixels; descender is negative
  std::unordered_map<char32_t, GlyphInfo> glyphs;
};

}  // namespace

struct UiFont::Impl {
  std::string name;
  std::string paths[4];  // regular, bold, italic, bold italic
  // Each style's file is read when a text first asks for that style: a race's texts use two of
  // the four, and a face read from memory holds its whole file (most of a megabyte) as long as it
  // lives.
  mutable FT_Face faces[4] = {nullptr, nullptr, nullptr, nullptr};
  mutable std::vector<unsigned char> files[4];
  mutable bool opened[4] = {false, false, false, false};
  std::map<std::pair<int, int>, SizedFace> sizes;  // (style, pixel size)

  // Through the packaged-file layer, so a phone reads the fonts from inside its package.
  bool Open(int i) const {
    if (opened[i]) return faces[i] != nullptr;
    opened[i] = true;
    if (paths[i].empty()) return false;
    if (auto read = Resources::ReadFile(paths[i])) files[i] = std::move(*read);
    FT_Face face = nullptr;
    if (!files[i].empty() &&
        FT_New_Memory_Face(Library(), files[i].data(), static_cast<FT_Long>(files[i].size()), 0, &face) == 0) {
      faces[i] = face;
      return true;
    }
    std::vector<unsigned char>().swap(files[i]);
    if (i > 0) LogWarning(Str("ui: font \"", name, "\" has no readable style file ", paths[i], "; the regular face stands in"));
    return false;
  }

  FT_Face Face(UiFontStyle style) const {
    const int i = static_cast<int>(style), bold = static_cast<int>(UiFontStyle::Bold);
    if (Open(i)) return faces[i];
    if (style == UiFontStyle::BoldItalic && Open(bold)) return faces[bold];
    return Open(0) ? faces[0] : nullptr;
  }

  SizedFace& Sized(UiFontStyle style, int px) {
    auto key = std::make_pair(static_cast<int>(style), px);
    auto it = sizes.find(key);
    if (it != sizes.end()) return it->second;
    SizedFace& sf = sizes[key];
    FT_Face face = Face(style);
    if (face && FT_Set_Pixel_Sizes(face, 0, px) == 0) {
      sf.ascender = face->size->metrics.ascender / 64.0f;
      sf.descender = face->size->metrics.descender / 64.0f;
      sf.height = face->size->metrics.height / 64.0f;
    }
    return sf;
  }

  // Rasterises on first use; a glyph the face lacks reads as not found.
  const GlyphInfo& Glyph(UiFontStyle style, int px, char32_t code) {
    SizedFace& sf = Sized(style, px);
    auto it = sf.glyphs.find(code);
    if (it != sf.glyphs.end()) return it->second;
    GlyphInfo& g = sf.glyphs[code];
    FT_Face face = Face(style);
    if (!face) return g;
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) return g;
    if (FT_Set_Pixel_Sizes(face, 0, px) != 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
      return g;
    FT_GlyphSlot slot = face->glyph;
    g.found = true;
    g.advance = slot->advance.x / 64.0f;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    if (g.width > 0 && g.height > 0) {
      Atlas::Slot s = GlyphAtlas().Reserve(g.width, g.height);
      if (!s.page) {
        g.width = g.height = 0;
        return g;
      }
      // Bitmap rows run top-down; texture rows run bottom-up.
      for (int row = 0; row < g.height; ++row)
        for (int col = 0; col < g.width; ++col) {
          uint8_t a = slot->bitmap.buffer[row * slot->bitmap.pitch + col];
          GlyphAtlas().SetCoverage(s, col, g.height - 1 - row, a);
        }
      s.page->SourceChanged();
      g.page = s.page;
      g.uvMin = vec2(s.x, s.y) / float(kPageSize);
      g.uvMax = vec2(s.x + g.width, s.y + g.height) / float(kPageSize);
    }
    return g;
  }

  // The body runs before the members are destroyed, so each face closes while the bytes it reads
  // in files are still there.
  ~Impl() {
    for (FT_Face& f : faces)
      if (f) FT_Done_Face(f);
  }
};

UiFont::UiFont() : impl_(std::make_unique<Impl>()) {}
UiFont::~UiFont() = default;

std::shared_ptr<UiFont> UiFont::Load(const std::string& name, const std::string& regular, const std::string& bold,
                                     const std::string& italic, const std::string& boldItalic) {
  FT_Library lib = Library();
  if (!lib) return nullptr;
  std::shared_ptr<UiFont> font(new UiFont());
  font->name_ = name;
  font->impl_->name = name;
  const std::string* files[4] = {&regular, &bold, &italic, &boldItalic};
  for (int i = 0; i < 4; ++i) font->impl_->paths[i] = *files[i];
  // The regular face at once: without it there is no font, and the others stand in for nothing.
  if (!font->impl_->Open(0)) {
    LogWarning(Str("ui: font \"", name, "\" cannot be read from ", regular));
    return nullptr;
  }
  return font;
}

namespace {
// The slant word is a parameter because the two families name it differently:
// DejaVuSans-BoldOblique.ttf against DejaVuSerif-BoldItalic.ttf.
std::shared_ptr<UiFont> LoadFamily(const char* name, const char* stem, const char* italicWord) {
  auto dir = Paths::AssetDir() / "fonts";
  auto file = [&](const std::string& suffix) { return (dir / (std::string(stem) + suffix + ".ttf")).string(); };
  return UiFont::Load(name, file(""), file("-Bold"), file(std::string("-") + italicWord),
                      file(std::string("-Bold") + italicWord));
}
}  // namespace

std::shared_ptr<UiFont> UiFont::BuiltIn() {
  static std::shared_ptr<UiFont> font = LoadFamily("DejaVu Sans", "DejaVuSans", "Oblique");
  return font;
}

std::shared_ptr<UiFont> UiFont::Fallback() {
  static std::shared_ptr<UiFont> font = LoadFamily("DejaVu Serif", "DejaVuSerif", "Italic");
  return font;
}

std::shared_ptr<UiFont> UiFont::Default() {
  if (auto f = BuiltIn()) return f;
  return Fallback();
}

bool UiFont::HasGlyph(char32_t code, UiFontStyle style) const {
  // Looks at this font alone and rasterises nothing; ShapeText may still draw the character from
  // the other family.
  FT_Face face = impl_->Face(style);
  return face && FT_Get_Char_Index(face, code) != 0;
}

Texture* UiSolidTexel(vec2& uv) {
  uv = Solid().uv;
  return Solid().page;
}

// --- markup ------------------------------------------------------------------------------------------

namespace {

struct StyledChar {
  char32_t code;
  bool bold, italic;
  bool ownColour;
  vec4 colour;
  float size;  // reference pixels
};

bool ParseHexColour(const std::string& v, vec4& out) {
  if (v.size() != 7 && v.size() != 9) return false;
  if (v[0] != '#') return false;
  // Alpha starts at 255, so #FF8000 is opaque and only the nine-character form changes it. Each
  // pass reads two digits: 80 is 8 * 16 + 0 = 128, about 0.5.
  unsigned channel[4] = {0, 0, 0, 255};
  for (size_t i = 0; i + 1 < v.size(); i += 2) {
    unsigned value = 0;
    for (int k = 1; k <= 2; ++k) {
      char c = v[i + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      value = value * 16 + unsigned(d);
    }
    channel[i / 2] = value;
  }
  out = vec4(channel[0], channel[1], channel[2], channel[3]) / 255.0f;
  return true;
}

bool ParseColour(std::string v, vec4& out) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  if (!v.empty() && v[0] == '#') return ParseHexColour(v, out);
  static const std::map<std::string, vec4> named = {
      {"black", {0, 0, 0, 1}},       {"white", {1, 1, 1, 1}},         {"red", {1, 0, 0, 1}},
      {"green", {0, 0.5f, 0, 1}},    {"lime", {0, 1, 0, 1}},          {"blue", {0, 0, 1, 1}},
      {"yellow", {1, 0.92f, 0.016f, 1}}, {"cyan", {0, 1, 1, 1}},      {"magenta", {1, 0, 1, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}},
  };
  auto it = named.find(v);
  if (it == named.end()) return false;
  out = it->second;
  return true;
}

// Gives one entry per character that remains, carrying the style in force there. Bold and italic
// are counted and colours and sizes stacked, so nested tags return to the outer style when they
// close; a tag left open runs to the end of the text.
std::vector<StyledChar> ApplyMarkup(const std::u32string& text, const UiTextSettings& s) {
  bool baseBold = s.fontStyle == UiFontStyle::Bold || s.fontStyle == UiFontStyle::BoldItalic;
  bool baseItalic = s.fontStyle == UiFontStyle::Italic || s.fontStyle == UiFontStyle::BoldItalic;
  int bold = 0, italic = 0;
  std::vector<vec4> colours;
  std::vector<float> sizes;
  std::vector<StyledChar> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (s.richText && c == U'<') {
      size_t close = text.find(U'>', i + 1);
      if (close != std::u32string::npos && close - i - 1 <= UiText::kLongestTag) {
        std::string tag;
        bool ascii = true;
        for (size_t k = i + 1; k < close; ++k) {
          if (text[k] > 0x7F) ascii = false;
          tag += static_cast<char>(text[k]);
        }
        // A tag that is unknown, malformed or closes nothing is not taken, and its characters stay
        // in the text from the opening bracket on.
        bool taken = ascii;
        if (!ascii) {
        } else if (tag == "b") ++bold;
        else if (tag == "/b" && bold > 0) --bold;
        else if (tag == "i") ++italic;
        else if (tag == "/i" && italic > 0) --italic;
        else if (tag == "/color" && !colours.empty()) colours.pop_back();
        else if (tag == "/size" && !sizes.empty()) sizes.pop_back();
        else if (tag.rfind("color=", 0) == 0) {
          vec4 colour;
          taken = ParseColour(tag.substr(6), colour);
          if (taken) colours.push_back(colour);
        } else if (tag.rfind("size=", 0) == 0) {
          char* end = nullptr;
          std::string value = tag.substr(5);
          float size = std::strtof(value.c_str(), &end);
          // The whole value must be a number, so size=12px is refused. NaN fails both comparisons.
          taken = !value.empty() && end && *end == 0 && size > 0 && size < 4096;
          if (taken) sizes.push_back(size);
        } else {
          taken = false;
        }
        if (taken) {
          i = close;
          continue;
        }
      }
    }
    StyledChar sc;
    sc.code = c;
    sc.bold = baseBold || bold > 0;
    sc.italic = baseItalic || italic > 0;
    sc.ownColour = !colours.empty();
    sc.colour = colours.empty() ? vec4(1) : colours.back();
    sc.size = sizes.empty() ? float(s.fontSize) : sizes.back();
    out.push_back(sc);
  }
  return out;
}

UiFontStyle StyleOf(bool bold, bool italic) {
  if (bold && italic) return UiFontStyle::BoldItalic;
  if (bold) return UiFontStyle::Bold;
  if (italic) return UiFontStyle::Italic;
  return UiFontStyle::Normal;
}

// The last two are the thin space and the zero-width space. A no-break space is not listed, so
// words joined by one are not parted there.
bool IsBreakable(char32_t c) { return c == U' ' || c == U'\t' || c == 0x2009 || c == 0x200B; }

}  // namespace

// --- shaping ------------------------------------------------------------------------------------------
// ShapeText in its steps: each character gets its glyph and size (PlaceGlyphs), the glyphs break
// into lines (BreakLines), each line gets its height from the biggest size on it (MeasureLines),
// and the lines that fit are laid out in the box (LayOutLines).

namespace {

struct Placed {
  UiGlyph glyph;
  const GlyphInfo* info;
  float rasterScale;  // reference pixels per raster pixel
  float ascender, descender, height;
};

// Line metrics of one face at one size, in reference pixels, and the raster size drawn for it.
struct FaceMetrics {
  float ascender, descender, height;
  int px;
  float rasterScale;
};

FaceMetrics MetricsFor(UiFont& font, float size, UiFontStyle style, float pixelScale) {
  FaceMetrics m;
  float want = size * pixelScale;
  m.px = std::clamp(static_cast<int>(std::lround(want)), 1, kMaxRasterPixels);
  m.rasterScale = size / float(m.px);
  SizedFace& sf = font.GetImpl().Sized(style, m.px);
  m.ascender = sf.ascender * m.rasterScale;
  m.descender = sf.descender * m.rasterScale;
  m.height = sf.height * m.rasterScale;
  return m;
}

// Each character's glyph: from the font, else from the other built-in font, else a '?'.
std::vector<Placed> PlaceGlyphs(const std::vector<StyledChar>& chars, UiFont& font, UiFont* other, float pixelScale) {
  std::vector<Placed> placed;
  placed.reserve(chars.size());
  for (const StyledChar& c : chars) {
    Placed p{};
    p.glyph.code = c.code;
    p.glyph.bold = c.bold;
    p.glyph.italic = c.italic;
    p.glyph.colour = c.colour;
    p.glyph.size = c.size;
    UiFontStyle style = StyleOf(c.bold, c.italic);
    const FaceMetrics m = MetricsFor(font, c.size, style, pixelScale);
    p.ascender = m.ascender;
    p.descender = m.descender;
    p.height = m.height;
    p.rasterScale = m.rasterScale;
    if (c.code == U'\n') {
      p.info = nullptr;
    } else {
      const GlyphInfo* info = &font.GetImpl().Glyph(style, m.px, c.code);
      if (!info->found && other) {
        const GlyphInfo& alt = other->GetImpl().Glyph(style, m.px, c.code);
        if (alt.found) info = &alt;
      }
      if (!info->found) info = &font.GetImpl().Glyph(style, m.px, U'?');
      p.info = info;
      p.glyph.advance = info->advance * p.rasterScale;
    }
    p.glyph.ownColour = c.ownColour;
    placed.push_back(p);
  }
  return placed;
}

struct Line {
  size_t begin, end;  // [begin, end) in placed, the newline itself excluded
  float width = 0;
};

float WidthOf(const std::vector<Placed>& placed, size_t b, size_t e) {
  float w = 0;
  for (size_t i = b; i < e; ++i) w += placed[i].glyph.advance;
  return w;
}

// The width without the breakable spaces at the end.
float TrimmedWidth(const std::vector<Placed>& placed, size_t b, size_t e) {
  while (e > b && IsBreakable(placed[e - 1].glyph.code)) --e;
  return WidthOf(placed, b, e);
}

// Hard breaks always; soft breaks at spaces when `wrap`, so that no line is wider than
// `maxWidth` unless one word is. `unwrappedWidest` gets the widest line before wrapping.
std::vector<Line> BreakLines(const std::vector<Placed>& placed, bool wrap, float maxWidth, float& unwrappedWidest) {
  std::vector<Line> lines;
  size_t start = 0;
  unwrappedWidest = 0;
  for (size_t i = 0; i <= placed.size(); ++i) {
    if (i < placed.size() && placed[i].glyph.code != U'\n') continue;
    unwrappedWidest = std::max(unwrappedWidest, TrimmedWidth(placed, start, i));
    if (!wrap) {
      lines.push_back({start, i, TrimmedWidth(placed, start, i)});
    } else {
      size_t lineStart = start;
      float pen = 0;
      size_t lastBreak = SIZE_MAX;
      for (size_t k = start; k < i; ++k) {
        float adv = placed[k].glyph.advance;
        if (IsBreakable(placed[k].glyph.code)) {
          lastBreak = k;
          pen += adv;
          continue;
        }
        if (pen + adv > maxWidth + 1e-3f && k > lineStart) {
          size_t cut = lastBreak != SIZE_MAX && lastBreak >= lineStart ? lastBreak : k;
          lines.push_back({lineStart, cut, TrimmedWidth(placed, lineStart, cut)});
          lineStart = cut;
          while (lineStart < i && IsBreakable(placed[lineStart].glyph.code)) ++lineStart;
          lastBreak = SIZE_MAX;
          pen = WidthOf(placed, lineStart, k);
        }
        pen += adv;
      }
      lines.push_back({lineStart, i, TrimmedWidth(placed, lineStart, i)});
    }
    start = i + 1;
  }
  return lines;
}

// Each line's ascender, descender and pitch: the element's own size sets them; bigger markup
// sizes widen their line.
struct LineMetrics {
  std::vector<float> asc, desc, pitch;
  float spacing;

  // A block of the first `count` lines reaches from the first line's ascender to the last
  // line's descender.
  float BlockHeight(size_t count) const {
    if (count == 0) return 0.0f;
    float h = asc[0] - desc[count - 1];
    for (size_t l = 1; l < count; ++l) h += pitch[l] * spacing;
    return h;
  }
};

LineMetrics MeasureLines(const std::vector<Line>& lines, const std::vector<Placed>& placed, const FaceMetrics& base,
                         float lineSpacing) {
  LineMetrics m{std::vector<float>(lines.size(), base.ascender), std::vector<float>(lines.size(), base.descender),
                std::vector<float>(lines.size(), base.height), lineSpacing > 0 ? lineSpacing : 1.0f};
  for (size_t l = 0; l < lines.size(); ++l)
    for (size_t i = lines[l].begin; i < lines[l].end; ++i) {
      m.asc[l] = std::max(m.asc[l], placed[i].ascender);
      m.desc[l] = std::min(m.desc[l], placed[i].descender);
      m.pitch[l] = std::max(m.pitch[l], placed[i].height);
    }
  return m;
}

// How many lines are shown: all, or with vertical truncation those that fit (always the first).
size_t ShownLines(const LineMetrics& m, size_t count, const UiTextSettings& s, const UiBox& box) {
  if (s.verticalOverflow != UiVerticalOverflow::Truncate || box.Height() <= 0) return count;
  for (size_t l = 1; l < count; ++l)
    if (m.BlockHeight(l + 1) > box.Height() + 1e-3f) return l;
  return count;
}

// The first `shown` lines placed in the box by the alignment: their glyphs, widths, extent and
// the caret after the last glyph.
void LayOutLines(const std::vector<Line>& lines, size_t shown, const std::vector<Placed>& placed, const LineMetrics& m,
                 const FaceMetrics& base, UiAlign alignment, const UiBox& box, UiTextLayout& layout) {
  float shownHeight = m.BlockHeight(shown);
  vec2 align = UiAlignFraction(alignment);
  float top = box.min.y + (box.Height() - shownHeight) * align.y + shownHeight;
  float baseline = top;
  layout.extent = UiBox{vec2(1e30f), vec2(-1e30f)};
  for (size_t l = 0; l < shown; ++l) {
    baseline -= l == 0 ? m.asc[0] : m.pitch[l] * m.spacing;  // the pitch runs baseline to baseline
    const Line& line = lines[l];
    float x = box.min.x + (box.Width() - line.width) * align.x;
    layout.lineWidths.push_back(line.width);
    layout.extent.min = glm::min(layout.extent.min, vec2(x, baseline + m.desc[l]));
    layout.extent.max = glm::max(layout.extent.max, vec2(x + line.width, baseline + m.asc[l]));
    for (size_t i = line.begin; i < line.end; ++i) {
      const Placed& p = placed[i];
      UiGlyph g = p.glyph;
      g.line = static_cast<int>(l);
      g.penX = x;
      if (p.info && p.info->width > 0 && p.info->page) {
        float k = p.rasterScale;
        g.box.min = vec2(x + p.info->left * k, baseline + (p.info->top - p.info->height) * k);
        g.box.max = vec2(g.box.min.x + p.info->width * k, baseline + p.info->top * k);
        g.uvMin = p.info->uvMin;
        g.uvMax = p.info->uvMax;
        g.page = p.info->page;
      } else {
        g.box = UiBox{vec2(x, baseline), vec2(x, baseline)};
      }
      layout.glyphs.push_back(g);
      x += g.advance;
    }
    if (l + 1 == shown) {
      layout.caret = vec2(x, baseline + m.desc[l]);
      layout.caretHeight = m.asc[l] - m.desc[l];
    }
  }
  if (shown == 0) {
    layout.extent = UiBox{};
    float x = box.min.x + box.Width() * align.x;
    layout.caret = vec2(x, top - base.ascender + base.descender);
    layout.caretHeight = base.ascender - base.descender;
  }
}

}  // namespace

UiTextLayout ShapeText(const UiTextSettings& s, const std::string& utf8, const UiBox& box, float pixelScale) {
  UiTextLayout layout;
  UiFont* font = s.font ? s.font.get() : UiFont::Default().get();
  if (pixelScale <= 0) pixelScale = 1;
  if (!font) return layout;
  UiFont* other = font == UiFont::BuiltIn().get() ? UiFont::Fallback().get() : UiFont::BuiltIn().get();

  const std::vector<Placed> placed = PlaceGlyphs(ApplyMarkup(DecodeUtf8(utf8), s), *font, other, pixelScale);
  float unwrappedWidest = 0;
  const bool wrap = s.horizontalOverflow == UiHorizontalOverflow::Wrap && box.Width() > 0;
  const std::vector<Line> lines = BreakLines(placed, wrap, box.Width(), unwrappedWidest);
  const FaceMetrics base = MetricsFor(*font, float(s.fontSize), StyleOf(false, false), pixelScale);
  const LineMetrics metrics = MeasureLines(lines, placed, base, s.lineSpacing);
  layout.preferredHeight = metrics.BlockHeight(lines.size());
  layout.preferredWidth = unwrappedWidest;
  layout.lineHeight = base.height * metrics.spacing;
  LayOutLines(lines, ShownLines(metrics, lines.size(), s, box), placed, metrics, base, s.alignment, box, layout);
  return layout;
}

// --- the text element ----------------------------------------------------------------------------------

UiTextSettings UiText::Settings() const {
  // A setting added here must also join the comparison and the key in Layout, or a change to it
  // would leave the old layout in use.
  UiTextSettings s;
  s.font = font;
  s.fontSize = fontSize;
  s.fontStyle = fontStyle;
  s.alignment = alignment;
  s.horizontalOverflow = horizontalOverflow;
  s.verticalOverflow = verticalOverflow;
  s.richText = richText;
  s.lineSpacing = lineSpacing;
  return s;
}

const UiTextLayout& UiText::Layout(float pixelScale) const {
  UiRect* rect = Rect();
  if (pixelScale <= 0) {
    UiCanvas* canvas = rect ? rect->Canvas() : nullptr;
    pixelScale = canvas ? canvas->ScaleFactor() : 1.0f;
  }
  UiBox box = rect ? rect->Box() : UiBox{};
  bool same = cached_ && cachedKey_.text == text && cachedKey_.font == font.get() && cachedKey_.fontSize == fontSize &&
              cachedKey_.fontStyle == int(fontStyle) && cachedKey_.alignment == int(alignment) &&
              cachedKey_.horizontal == int(horizontalOverflow) && cachedKey_.vertical == int(verticalOverflow) &&
              cachedKey_.richText == richText && cachedKey_.lineSpacing == lineSpacing &&
              cachedKey_.pixelScale == pixelScale && cachedKey_.boxMin == box.min && cachedKey_.boxMax == box.max &&
              cachedKey_.shrinkToFit == shrinkToFit;
  if (!same) {
    layout_ = ShapeFitted(box, pixelScale);
    cachedKey_ = Key{text, font.get(), fontSize, int(fontStyle), int(alignment), int(horizontalOverflow),
                     int(verticalOverflow), richText, lineSpacing, pixelScale, box.min, box.max, shrinkToFit};
    cached_ = true;
  }
  return layout_;
}

UiTextLayout UiText::ShapeFitted(const UiBox& box, float pixelScale) const {
  UiTextSettings settings = Settings();
  UiTextLayout layout = ShapeText(settings, text, box, pixelScale);
  shownSize_ = fontSize;
  const int floor = std::max(1, static_cast<int>(std::lround(fontSize * std::min(shrinkToFit, 1.0f))));
  if (shrinkToFit <= 0 || floor >= fontSize || box.Width() <= 0) return layout;
  auto widest = [](const UiTextLayout& l) {
    float w = 0;
    for (float lw : l.lineWidths) w = std::max(w, lw);
    return std::max(w, l.preferredWidth);
  };
  bool wraps = horizontalOverflow == UiHorizontalOverflow::Wrap;
  auto fits = [&](const UiTextLayout& l) {
    // A wrapped text breaks its lines at the box: what can run out is its height or one long word.
    float width = wraps ? *std::max_element(l.lineWidths.begin(), l.lineWidths.end()) : widest(l);
    return width <= box.Width() + 0.5f && (!wraps || l.preferredHeight <= box.Height() + 0.5f);
  };
  while (!layout.lineWidths.empty() && !fits(layout) && settings.fontSize > floor) {
    // Straight to the size the width asks for, then a size at a time for what rounding leaves.
    float share = box.Width() / std::max(1.0f, widest(layout));
    int next = wraps || share >= 1 ? settings.fontSize - 1 : static_cast<int>(settings.fontSize * share);
    settings.fontSize = std::clamp(next, floor, settings.fontSize - 1);
    layout = ShapeText(settings, text, box, pixelScale);
  }
  shownSize_ = settings.fontSize;
  return layout;
}

int UiText::ShownFontSize() const {
  Layout();
  return shownSize_;
}

float UiText::PreferredWidth() const { return Layout().preferredWidth; }
// The height follows the present wrapping, so the rectangle's width must be set before this is
// asked for.
float UiText::PreferredHeight() const { return Layout().preferredHeight; }

void UiText::BuildQuads(const UiDrawContext& ctx, std::vector<UiQuad>& out) {
  const UiTextLayout& layout = Layout(ctx.pixelScale);
  // Markup alpha multiplies this one: a half-opaque tag on a half-opaque element with full tint
  // gives 0.25.
  vec4 base = colour * Tint();
  for (const UiGlyph& g : layout.glyphs) {
    if (!g.page || g.box.Empty()) continue;
    // Markup colours replace the element's colour but keep its opacity and the fade.
    vec4 c = g.ownColour ? g.colour * vec4(vec3(Tint()), base.a) : base;
    out.push_back(UiQuad::Box(g.box, c, g.page, g.uvMin, g.uvMax));
  }
}

}  // namespace km
