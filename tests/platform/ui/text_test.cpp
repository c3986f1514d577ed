#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/Paths.h"
#include "tests/platform/ui/UiTestKit.h"

using namespace km;

namespace {

class UiTextLayoutTest : public km::test::UiWorld {
 protected:
  UiText* MakeText(const std::string& content, vec2 size, int fontSize = 30) {
    UiRect* r = UiRect::Create(Root(), "Text");
    r->Place(vec2(0.5f), vec2(0), size);
    UiText* t = r->GetNode().Add<UiText>();
    t->text = content;
    t->fontSize = fontSize;
    return t;
  }
  static std::vector<const UiGlyph*> Line(const UiTextLayout& l, int line) {
    std::vector<const UiGlyph*> out;
    for (auto& g : l.glyphs)
      if (g.line == line && g.code != U' ') out.push_back(&g);
    return out;
  }
  static std::u32string Codes(const UiTextLayout& l) {
    std::u32string s;
    for (auto& g : l.glyphs) s += g.code;
    return s;
  }
};

}  // namespace

TEST_F(UiTextLayoutTest, RichTextBoldsOnlyTheFirstLine) {
  UiText* t = MakeText("<b>FIRST LINE</b>\nsecond line", {600, 200});
  const UiTextLayout& l = t->Layout();
  ASSERT_EQ(l.lineWidths.size(), 2u);
  auto first = Line(l, 0), second = Line(l, 1);
  ASSERT_EQ(first.size(), 9u);  // the tags are gone
  ASSERT_EQ(second.size(), 10u);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](auto* g) { return g->bold; }));
  EXPECT_TRUE(std::none_of(second.begin(), second.end(), [](auto* g) { return g->bold; }));
  EXPECT_LT(second.front()->box.max.y, first.front()->box.min.y);  // the second line lies below

  // Switched off, the markup shows as typed.
  t->richText = false;
  EXPECT_EQ(Codes(t->Layout()).substr(0, 3), U"<b>");
  EXPECT_TRUE(std::none_of(t->Layout().glyphs.begin(), t->Layout().glyphs.end(), [](auto& g) { return g.bold; }));
}

TEST_F(UiTextLayoutTest, MarkupColourSizeItalicAndMalformedTags) {
  struct Case {
    const char* markup;
    const char32_t* shown;
  };
  const Case cases[] = {
      {"<color=#ff0000>R</color>G", U"RG"},
      {"<color=#00ff0080>R</color>", U"R"},
      {"<color=red>R</color>", U"R"},
      {"<i>I</i>", U"I"},
      {"<size=60>S</size>s", U"Ss"},
      {"<color=#zz0000>x", U"<color=#zz0000>x"},  // does not parse: shown literally
      {"<color=nosuch>x", U"<color=nosuch>x"},
      {"<size=-3>x", U"<size=-3>x"},
      {"<size=0>x", U"<size=0>x"},  // nothing can be drawn at size 0
      {"a < b > c", U"a < b > c"},
      {"</b>x", U"</b>x"},  // a close without an open
      {"<b>unclosed", U"unclosed"},
  };
  for (const Case& c : cases) {
    UiText* t = MakeText(c.markup, {600, 100});
    EXPECT_EQ(Codes(t->Layout()), std::u32string(c.shown)) << c.markup;
  }
  const UiTextLayout& red = MakeText("<color=#ff0000>R</color>G", {600, 100})->Layout();
  EXPECT_TRUE(red.glyphs[0].ownColour);
  EXPECT_EQ(red.glyphs[0].colour, vec4(1, 0, 0, 1));
  EXPECT_FALSE(red.glyphs[1].ownColour);
  EXPECT_NEAR(MakeText("<color=#00ff0080>R</color>", {600, 100})->Layout().glyphs[0].colour.a, 128 / 255.0f, 1e-4f);
  const UiTextLayout& sized = MakeText("<size=60>S</size>S", {600, 100})->Layout();
  EXPECT_NEAR(sized.glyphs[0].box.Height(), 2 * sized.glyphs[1].box.Height(), 2.0f);
  EXPECT_TRUE(MakeText("<i>I</i>", {600, 100})->Layout().glyphs[0].italic);
}

TEST_F(UiTextLayoutTest, TheLongestTagStillReadIsSixtyThreeCharacters) {
  // "size=" and leading zeros make a tag of any length with the same meaning.
  auto sizeTag = [](size_t length) { return "<size=" + std::string(length - 7, '0') + "60>"; };
  const std::string longest = sizeTag(UiText::kLongestTag), tooLong = sizeTag(UiText::kLongestTag + 1);
  ASSERT_EQ(longest.size(), UiText::kLongestTag + 2);
  EXPECT_EQ(Codes(MakeText(longest + "S", {600, 100})->Layout()), U"S");
  std::u32string literal(tooLong.begin(), tooLong.end());
  EXPECT_EQ(Codes(MakeText(tooLong + "S", {4000, 100})->Layout()), literal + U"S");
}

TEST_F(UiTextLayoutTest, NineAlignmentsPlaceTheLineInTheBox) {
  for (int i = 0; i < 9; ++i) {
    UiText* t = MakeText("Mid", {600, 300}, 40);
    t->alignment = static_cast<UiAlign>(i);
    const UiTextLayout& l = t->Layout();
    UiBox box = t->Rect()->Box();
    vec2 f = UiAlignFraction(t->alignment);
    float spareX = box.Width() - l.extent.Width(), spareY = box.Height() - l.extent.Height();
    EXPECT_NEAR(l.extent.min.x - box.min.x, spareX * f.x, 1.0f) << i;
    EXPECT_NEAR(l.extent.min.y - box.min.y, spareY * f.y, 1.0f) << i;
  }
}

TEST_F(UiTextLayoutTest, WrapOverflowAndTruncate) {
  const std::string words = "one two three four five six seven eight nine ten";
  UiText* t = MakeText(words, {200, 1000});
  const UiTextLayout& wrapped = t->Layout();
  EXPECT_GT(wrapped.lineWidths.size(), 2u);
  for (float w : wrapped.lineWidths) EXPECT_LE(w, 200.5f);
  for (auto& g : wrapped.glyphs) EXPECT_LE(g.box.max.x, t->Rect()->Box().max.x + 0.5f);
  float wrappedHeight = t->PreferredHeight();
  size_t wrappedLines = wrapped.lineWidths.size();

  t->horizontalOverflow = UiHorizontalOverflow::Overflow;
  EXPECT_EQ(t->Layout().lineWidths.size(), 1u);
  EXPECT_GT(t->Layout().lineWidths[0], 200.0f);
  EXPECT_LT(t->PreferredHeight(), wrappedHeight);
  EXPECT_NEAR(t->PreferredWidth(), t->Layout().lineWidths[0], 1e-3f);

  // A box two lines high truncates the rest; overflow shows it all.
  t->horizontalOverflow = UiHorizontalOverflow::Wrap;
  t->Rect()->sizeDelta = {200, t->Layout().lineHeight * 2.2f};
  EXPECT_EQ(t->Layout().lineWidths.size(), 2u);
  t->verticalOverflow = UiVerticalOverflow::Overflow;
  EXPECT_EQ(t->Layout().lineWidths.size(), wrappedLines);
  // A single word wider than the box breaks inside the word instead of spilling.
  UiText* longWord = MakeText("ABCDEFGHIJKLMNOPQRSTUVWXYZ", {100, 1000});
  EXPECT_GT(longWord->Layout().lineWidths.size(), 1u);
}

TEST_F(UiTextLayoutTest, GameGlyphsAndTheThinSpaceAreInTheBundledFonts) {
  auto font = UiFont::Default();
  ASSERT_TRUE(font) << "the packaged fonts are missing";
  for (char32_t c : std::u32string(U"★✕‹›…\u2009"))
    EXPECT_TRUE(font->HasGlyph(c, UiFontStyle::Bold) || UiFont::Fallback()->HasGlyph(c)) << uint32_t(c);
  UiText* t = MakeText("★✕‹›…", {600, 100}, 40);
  for (auto& g : t->Layout().glyphs) EXPECT_GT(g.box.Width(), 2.0f) << uint32_t(g.code);
  const UiTextLayout& spaces = MakeText("A\u2009A A", {600, 100}, 40)->Layout();
  float thin = spaces.glyphs[1].advance, space = spaces.glyphs[3].advance;
  EXPECT_GT(thin, 0);
  EXPECT_LT(thin, space);
  // Bold is really the bold face: wider strokes take more room.
  UiText* bold = MakeText("WWWW", {600, 100}, 40);
  bold->fontStyle = UiFontStyle::Bold;
  EXPECT_GT(bold->PreferredWidth(), MakeText("WWWW", {600, 100}, 40)->PreferredWidth());
}

TEST_F(UiTextLayoutTest, BadInputIsSafe) {
  LogCapture log;
  EXPECT_EQ(UiFont::Load("Nothing", "/nonexistent/font.ttf", "", "", ""), nullptr);
  EXPECT_TRUE(log.ContainsWarning("cannot be read"));
  // Broken UTF-8 shows a replacement mark per bad byte and nothing is lost after it.
  EXPECT_EQ(DecodeUtf8("a\xff" "b\xe2\x98"), std::u32string(U"a\uFFFDb\uFFFD\uFFFD"));
  EXPECT_EQ(EncodeUtf8(DecodeUtf8("★ ok")), "★ ok");
  UiText* t = MakeText("\xc3(\xa0\xa1", {600, 100});
  EXPECT_EQ(t->Layout().glyphs.size(), 4u);
  // An empty text has no glyphs but a caret where typing would start.
  UiText* empty = MakeText("", {600, 100});
  empty->alignment = UiAlign::MiddleCenter;
  EXPECT_TRUE(empty->Layout().glyphs.empty());
  EXPECT_NEAR(empty->Layout().caret.x, 0.0f, 1e-3f);
}

// A style's file is read when a text first asks for that style; one that cannot be read leaves
// the regular face to stand in, and says so then.
TEST_F(UiTextLayoutTest, AStyleIsReadWhenFirstAskedForAndAnUnreadableOneLeavesTheRegularFace) {
  auto dir = Paths::AssetDir() / "fonts";
  LogCapture log;
  auto font = UiFont::Load("Sans without bold", (dir / "DejaVuSans.ttf").string(), (dir / "Missing-Bold.ttf").string(),
                           "", "");
  ASSERT_TRUE(font);
  EXPECT_FALSE(log.ContainsWarning("no readable style file")) << "nothing has asked for bold yet";
  UiText* regular = MakeText("WWWW", {600, 100}, 40);
  regular->font = font;
  UiText* bold = MakeText("WWWW", {600, 100}, 40);
  bold->font = font;
  bold->fontStyle = UiFontStyle::Bold;
  EXPECT_EQ(bold->PreferredWidth(), regular->PreferredWidth());
  EXPECT_EQ(log.Count("no readable style file"), 1);
  bold->fontStyle = UiFontStyle::BoldItalic;  // neither file: the regular face again, without a word more
  EXPECT_EQ(bold->PreferredWidth(), regular->PreferredWidth());
  EXPECT_EQ(log.Count("no readable style file"), 1);
}

TEST_F(UiTextLayoutTest, GlyphsMissingFromAFontComeFromTheOtherBuiltInFamily) {
  auto dir = Paths::AssetDir() / "fonts";
  auto serif = UiFont::Load("Serif only", (dir / "DejaVuSerif.ttf").string(), "", "", "");
  ASSERT_TRUE(serif);
  ASSERT_FALSE(serif->HasGlyph(U'★'));  // the serif family has no star
  UiText* t = MakeText("★中", {600, 100}, 40);
  t->font = serif;
  const UiTextLayout& l = t->Layout();
  ASSERT_EQ(l.glyphs.size(), 2u);
  EXPECT_GT(l.glyphs[0].box.Width(), 10.0f);  // drawn from the sans family
  EXPECT_NE(l.glyphs[1].page, nullptr);       // in no bundled font: a question mark stands in
  EXPECT_GT(l.glyphs[1].advance, 0.0f);
}

TEST_F(UiTextLayoutTest, ShrinkToFitTakesTheLargestSizeThatFitsDownToItsFloor) {
  UiText* wide = MakeText("BUY MOTOR WITH ADS", {2000, 80}, 40);
  wide->horizontalOverflow = UiHorizontalOverflow::Overflow;
  const float natural = wide->Layout().preferredWidth;
  const struct {
    float boxShare;  // of the natural width
    UiHorizontalOverflow overflow;
    float floor;  // share of the size
    bool fits;
  } cases[] = {
      {1.2f, UiHorizontalOverflow::Overflow, 0.5f, true},   // room to spare: drawn as given
      {0.8f, UiHorizontalOverflow::Overflow, 0.5f, true},
      {0.3f, UiHorizontalOverflow::Overflow, 0.5f, false},  // the floor holds at 20: it runs out
      {0.8f, UiHorizontalOverflow::Wrap, 0.5f, true},       // wraps onto a second line, which fits in 80
      {0.8f, UiHorizontalOverflow::Overflow, 0, false},     // off
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.boxShare << (c.overflow == UiHorizontalOverflow::Wrap ? " wrap" : "")
                                    << " floor " << c.floor);
    UiText* t = MakeText("BUY MOTOR WITH ADS", {natural * c.boxShare, 80}, 40);
    t->horizontalOverflow = c.overflow;
    t->shrinkToFit = c.floor;
    const UiTextLayout& l = t->Layout();
    float widest = *std::max_element(l.lineWidths.begin(), l.lineWidths.end());
    EXPECT_EQ(widest <= natural * c.boxShare + 0.5f, c.fits);
    int size = t->ShownFontSize();
    EXPECT_GE(size, 40 * c.floor);
    if (c.boxShare >= 1 || c.floor == 0) {
      EXPECT_EQ(size, 40);
    }
    if (c.fits && size < 40 && c.overflow == UiHorizontalOverflow::Overflow) {  // the largest that fits
      t->shrinkToFit = 0;
      t->fontSize = size + 1;
      EXPECT_GT(t->Layout().preferredWidth, natural * c.boxShare + 0.5f);
    }
    if (c.boxShare < 1 && !c.fits && c.floor > 0) {
      EXPECT_EQ(size, 20);
    }
  }
}
