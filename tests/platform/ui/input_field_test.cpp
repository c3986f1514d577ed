/*
 * Feeds clicks, typed text and keys into a text input field, one simulated frame at a time, and
 * checks the stored text, the two labels and the caret node. The fixture builds the field on an
 * image with a placeholder and a text label as children, and collects each end-of-edit report in a
 * list. A test clicks the middle of the field before typing, because text that arrives without
 * focus is dropped. Results are read after the step that carried the input.
 */
#include <gtest/gtest.h>

#include "tests/platform/ui/UiTestKit.h"

using namespace km;

namespace {

class UiNameField : public km::test::UiWorld {
 protected:
  UiInputField* field = nullptr;
  UiText* placeholder = nullptr;
  UiText* entered = nullptr;
  std::vector<std::string> ended;

  void SetUp() override {
    UiWorld::SetUp();
    UiImage* bg = Box(Root(), "Input", {960, 540}, {600, 100});
    field = bg->GetNode().Add<UiInputField>();
    field->characterLimit = 10;
    UiRect* p = UiRect::Create(&bg->GetNode(), "Placeholder");
    p->Stretch({24, 0}, {24, 0});
    placeholder = p->GetNode().Add<UiText>();
    placeholder->text = "Type your name…";
    // Both labels lie over the field's image, so they must ignore touches or they would stand
    // between a click and the field.
    placeholder->touchTarget = false;
    UiRect* t = UiRect::Create(&bg->GetNode(), "Text");
    t->Stretch({24, 0}, {24, 0});
    entered = t->GetNode().Add<UiText>();
    entered->touchTarget = false;
    field->textComponent = entered;
    field->placeholder = placeholder;
    // Reports add up within one test, so the list's size shows how many times editing ended.
    field->onEndEdit = [this](const std::string& s) { ended.push_back(s); };
    Step();
  }
  void TypeFrame(const std::string& s) { Step([&] { Input::AddText(s); }); }
};

}  // namespace

TEST_F(UiNameField, TapFocusesAndTypingRespectsTheLimit) {
  EXPECT_TRUE(placeholder->Enabled());
  TypeFrame("ignored");  // not focused yet
  EXPECT_EQ(field->Text(), "");
  Click({960, 540});
  ASSERT_TRUE(field->IsFocused());
  TypeFrame("Budi");
  EXPECT_EQ(field->Text(), "Budi");
  EXPECT_EQ(entered->text, "Budi");
  EXPECT_FALSE(placeholder->Enabled());
  // Only the first six characters, " Santo", still fit; the rest of the batch is dropped rather
  // than the whole of it.
  TypeFrame(" Santoso Jr");  // 4 + 11 > 10
  EXPECT_EQ(field->Text(), "Budi Santo");
  // The limit counts characters, not bytes.
  field->SetText("");
  EXPECT_TRUE(placeholder->Enabled());
  // Twelve stars of three UTF-8 bytes each: ten are kept, which is 30 bytes, and Backspace must
  // then remove a whole character, not one byte.
  TypeFrame("★★★★★★★★★★★★");
  EXPECT_EQ(DecodeUtf8(field->Text()).size(), 10u);
  Step([] { Input::SetKey(Key::Backspace, true); });
  Step([] { Input::SetKey(Key::Backspace, false); });
  EXPECT_EQ(DecodeUtf8(field->Text()).size(), 9u);
}

TEST_F(UiNameField, TypedMarkupAndControlCharactersStayLiteral) {
  Click({960, 540});
  TypeFrame("<b>A\n\tB\x7f");
  // Newline, tab and 0x7f are left out, which leaves five characters and so five glyphs below.
  EXPECT_EQ(field->Text(), "<b>AB");
  EXPECT_FALSE(entered->richText);
  EXPECT_EQ(entered->Layout().glyphs.size(), 5u);  // the tag is shown, not obeyed
  field->SetText("0123456789ABC");  // set from code: cut to the limit as well
  EXPECT_EQ(field->Text(), "0123456789");
}

TEST_F(UiNameField, EnterOrAPressElsewhereEndsEditing) {
  Click({960, 540});
  TypeFrame("Ayu");
  EXPECT_TRUE(field->CaretVisible());
  Node* caret = entered->GetNode().FindChild("Caret");
  ASSERT_NE(caret, nullptr);
  EXPECT_TRUE(caret->ActiveSelf());
  // The caret sits just after the text.
  float textRight = entered->Layout().extent.max.x;
  EXPECT_NEAR(caret->Get<UiRect>()->anchoredPosition.x, textRight, 2.0f);
  Step([] { Input::SetKey(Key::Enter, true); });
  EXPECT_FALSE(field->IsFocused());
  EXPECT_EQ(ended, std::vector<std::string>{"Ayu"});
  TypeFrame("x");
  EXPECT_EQ(field->Text(), "Ayu");

  Step([] { Input::SetKey(Key::Enter, false); });
  Click({960, 540});
  EXPECT_TRUE(field->IsFocused());
  // The field covers 660 to 1260 across and 490 to 590 up, so this press misses it. Editing ends
  // with a second report although the text did not change.
  Click({100, 100});  // empty screen
  EXPECT_FALSE(field->IsFocused());
  EXPECT_EQ(ended.size(), 2u);
}

TEST_F(UiNameField, CaretKeysEditInsideTheText) {
  Click({960, 540});
  TypeFrame("ABD");
  EXPECT_EQ(field->CaretIndex(), 3);
  // Press and release get a frame each, so that using the same key again counts as a new press.
  auto key = [&](Key k) {
    Step([&] { Input::SetKey(k, true); });
    Step([&] { Input::SetKey(k, false); });
  };
  key(Key::Left);
  // Left took the caret from 3 to 2, so the C goes in between B and D.
  TypeFrame("C");
  EXPECT_EQ(field->Text(), "ABCD");
  key(Key::Home);
  key(Key::Delete);
  EXPECT_EQ(field->Text(), "BCD");
  key(Key::Left);  // already at the start: stays
  EXPECT_EQ(field->CaretIndex(), 0);
  key(Key::End);
  // Backspace removes the D before the caret and leaves it at 2; the next Left puts it at 1, in
  // front of the C, which is glyph 1.
  key(Key::Backspace);
  EXPECT_EQ(field->Text(), "BC");
  // The caret is drawn before the character it stands at.
  key(Key::Left);
  Node* caret = entered->GetNode().FindChild("Caret");
  ASSERT_NE(caret, nullptr);
  EXPECT_NEAR(caret->Get<UiRect>()->anchoredPosition.x, entered->Layout().glyphs[1].penX, 1e-3f);
}
