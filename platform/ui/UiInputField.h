#pragma once
// A single-line text field. A tap focuses it (and shows the soft keyboard on touch devices);
// while focused it takes the text typed each frame, up to characterLimit characters (0: no
// limit; counted in Unicode characters) at the caret. Left, Right, Home and End move the caret;
// Backspace and Delete remove the character before or after it; Enter or Escape ends editing, as
// does a press anywhere else. Focusing puts the caret at the end. Line breaks and control characters are dropped.
// The text component shows the text literally (markup is never interpreted in typed text);
// the placeholder shows while the text is empty. A blinking caret follows the text.
#include <functional>
#include <string>

#include "platform/core/Object.h"
#include "platform/input/Input.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiText.h"

namespace km {

class UiInputField : public UiSelectable {
 public:
  Ref<UiText> textComponent;
  Ref<UiGraphic> placeholder;
  int characterLimit = 0;
  float caretBlinkRate = 0.85f;  // blinks per second
  float caretWidth = 2.0f;       // reference pixels
  vec4 caretColour{0.2f, 0.2f, 0.2f, 1};
  std::function<void(const std::string&)> onValueChanged;
  std::function<void(const std::string&)> onEndEdit;

  const std::string& Text() const { return text_; }
  // Sets the text (cut to the limit) without typing.
  void SetText(const std::string& text);
  bool IsFocused() const { return focused_; }
  void Focus();
  void EndEdit();
  // Feeds typed text as a keyboard would (also what Tick does with the frame's typed text).
  void Type(const std::string& utf8);
  // Takes this frame's typing now, in order, once (Tick does it too): a key pressed in the same
  // frame as the last letters (Enter pressing a dialog's button) must find them in the text.
  // False when an Enter or Escape among them ended the typing.
  bool CatchUp();
  void Backspace();
  void DeleteForward();
  int CaretIndex() const { return caretIndex_; }  // in characters
  void SetCaretIndex(int index);
  bool CaretVisible() const;

  uint32_t TakesEvents() const override { return kUiDown | kUiUp | kUiClick | kUiEnterExit; }
  void OnPointerClick(const UiPointerEvent& e) override;
  void OnStart() override;
  void Tick() override;
  void OnDisable() override;

 private:
  void Refresh();
  // One typing event of this frame, in order; false when it ends the editing.
  bool Apply(const Input::TypingEvent& e);
  void EnsureCaret();
  void Replace(const std::u32string& text);
  std::string text_;
  int caretIndex_ = 0;
  bool focused_ = false;
  double focusTime_ = 0;
  Ref<Node> caret_;
  unsigned long long typedFrame_ = ~0ULL;  // the input frame whose typing has been taken, and how much of it
  size_t typedCount_ = 0;
};

}  // namespace km
