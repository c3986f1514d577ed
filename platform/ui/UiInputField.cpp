/*
 * Edits one line of text from the frame's typing events and keeps the shown text, placeholder and
 * caret in step with it. Tick() passes waiting events through CatchUp() to Apply(), which calls
 * the editing methods; changes to the text end in Replace(), which stores it, refreshes the
 * display and reports the change. The text is kept as UTF-8 but decoded for editing, so the caret
 * counts characters and not bytes. Editing lasts while the field is the dispatcher's selected
 * node, which is why Focus() and EndEdit() change both together.
 */
#include "platform/ui/UiInputField.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"

namespace km {

namespace {
// Refuses the control ranges (line breaks and tabs among them), delete, and U+FFFD, the usual mark
// for bytes that could not be decoded.
bool Typable(char32_t c) { return c >= 0x20 && c != 0x7F && c != 0xFFFD && !(c >= 0x80 && c < 0xA0); }
double RealNow() {
  World* w = World::Current();
  return w ? w->GetClock().realTime : 0;
}
}  // namespace

void UiInputField::OnStart() {
  UiSelectable::OnStart();
  // While typing, left and right move the caret: the key focus stays in the field.
  if (!onStep) onStep = [this](int) { return focused_; };
  // Typed text is shown as typed: a name like "<b>x" must not turn into markup.
  if (UiText* t = textComponent.Get()) t->richText = false;
  Refresh();
}

void UiInputField::SetText(const std::string& text) {
  std::u32string kept;
  for (char32_t c : DecodeUtf8(text)) {
    if (!Typable(c)) continue;
    // Counts kept characters, so dropped ones use up no room: with a limit of 3, "a", tab, "bcd"
    // becomes "abc".
    if (characterLimit > 0 && static_cast<int>(kept.size()) >= characterLimit) break;
    kept.push_back(c);
  }
  caretIndex_ = static_cast<int>(kept.size());
  Replace(kept);
}

// Callers move caretIndex_ first; it is clamped here against the new text. The callback runs last,
// when the text, caret and display already agree, and is skipped if the text is the same.
void UiInputField::Replace(const std::u32string& text) {
  std::string next = EncodeUtf8(text);
  caretIndex_ = std::clamp(caretIndex_, 0, static_cast<int>(text.size()));
  bool changed = next != text_;
  text_ = std::move(next);
  focusTime_ = RealNow();  // the caret shows at once after every edit
  Refresh();
  if (changed && onValueChanged) onValueChanged(text_);
}

void UiInputField::Type(const std::string& utf8) {
  if (utf8.empty()) return;
  std::u32string now = DecodeUtf8(text_);
  bool changed = false;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (!Typable(c)) continue;
    if (characterLimit > 0 && static_cast<int>(now.size()) >= characterLimit) break;
    // Inserts at the caret, which then steps past the new character: "b" typed into "ac" at caret
    // 1 gives "abc" and caret 2.
    now.insert(now.begin() + std::clamp(caretIndex_, 0, static_cast<int>(now.size())), c);
    ++caretIndex_;
    changed = true;
  }
  // One Replace() for the whole input, so a pasted or composed string reports one change.
  if (changed) Replace(now);
}

void UiInputField::Backspace() {
  std::u32string now = DecodeUtf8(text_);
  if (caretIndex_ <= 0 || now.empty()) return;
  caretIndex_ = std::min(caretIndex_, static_cast<int>(now.size()));
  // The caret stands between characters, so the one before it has index caretIndex_ - 1: "abc" at
  // caret 2 becomes "ac" at caret 1.
  now.erase(now.begin() + caretIndex_ - 1);
  --caretIndex_;
  Replace(now);
}

void UiInputField::DeleteForward() {
  std::u32string now = DecodeUtf8(text_);
  if (caretIndex_ >= static_cast<int>(now.size())) return;
  now.erase(now.begin() + caretIndex_);
  Replace(now);
}

void UiInputField::SetCaretIndex(int index) {
  // The clamp lets callers step past either end, as Apply() does for Left at 0 and for End.
  caretIndex_ = std::clamp(index, 0, static_cast<int>(DecodeUtf8(text_).size()));
  focusTime_ = RealNow();
  Refresh();
}

void UiInputField::Focus() {
  if (!IsLive() || !IsInteractable()) return;
  // Done even when already focused, to win the selection back; otherwise the next Tick() would end
  // the editing. The caret is left alone in that case.
  if (UiEventDispatcher* d = UiEventDispatcher::Current()) d->SetSelected(&GetNode());
  if (focused_) return;
  focused_ = true;
  focusTime_ = RealNow();
  caretIndex_ = static_cast<int>(DecodeUtf8(text_).size());
  if (Input::TouchSupported() || Device::IsMobilePlatform()) Input::SetSoftKeyboardVisible(true);
  EnsureCaret();
  Refresh();
}

void UiInputField::EndEdit() {
  if (!focused_) return;
  // Cleared before the calls below, so a nested EndEdit() returns at once and onEndEdit is not
  // reported twice.
  focused_ = false;
  if (Input::SoftKeyboardVisible()) Input::SetSoftKeyboardVisible(false);
  // After a press elsewhere the selection belongs to another node and must stay there.
  if (UiEventDispatcher* d = UiEventDispatcher::Current(); d && d->Selected() == &GetNode()) d->SetSelected(nullptr);
  Refresh();
  if (onEndEdit) onEndEdit(text_);
}

bool UiInputField::CaretVisible() const {
  if (!focused_) return false;
  if (caretBlinkRate <= 0) return true;
  double phase = (RealNow() - focusTime_) * caretBlinkRate;
  // Shown for the first half of each blink: at 0.85 blinks per second, about 0.59 s on and 0.59 s
  // off, counted from the last edit or caret move.
  return phase - std::floor(phase) < 0.5;
}

void UiInputField::OnPointerClick(const UiPointerEvent&) { Focus(); }

void UiInputField::Tick() {
  if (!focused_) return;
  UiEventDispatcher* d = UiEventDispatcher::Current();
  // Checked before taking the typing, so letters still waiting do not go into a field that has
  // lost the selection.
  if (d && d->Selected() != &GetNode()) {  // a press somewhere else
    EndEdit();
    return;
  }
  if (!CatchUp()) {
    EndEdit();
    return;
  }
  // Needed even without typing, since the blink depends on time.
  Refresh();
}

bool UiInputField::CatchUp() {
  if (!focused_) return true;
  const std::vector<Input::TypingEvent>& events = Input::TypingEvents();
  // The count carries over between calls in one input frame: if an early call took three events,
  // Tick() starts at the fourth. A new frame starts again from zero.
  if (typedFrame_ != Input::FrameNumber()) {
    typedFrame_ = Input::FrameNumber();
    typedCount_ = 0;
  }
  for (; typedCount_ < events.size(); ++typedCount_)
    if (!Apply(events[typedCount_])) {
      // The return skips the loop's own increment; without this the same Enter or Escape would be
      // read again. Ending the edit is left to the caller.
      ++typedCount_;
      return false;
    }
  return true;
}

bool UiInputField::Apply(const Input::TypingEvent& e) {
  switch (e.key) {
    // Key::Count marks an event that carries text instead of an editing key.
    case Key::Count: Type(e.text); break;
    case Key::Backspace: Backspace(); break;
    case Key::Delete: DeleteForward(); break;
    case Key::Left: SetCaretIndex(caretIndex_ - 1); break;
    case Key::Right: SetCaretIndex(caretIndex_ + 1); break;
    case Key::Home: SetCaretIndex(0); break;
    case Key::End: SetCaretIndex(1 << 30); break;
    case Key::Enter:
    case Key::Escape: return false;
    default: break;
  }
  return true;
}

void UiInputField::OnDisable() {
  // Ends the editing first, so a field disabled while typing also hides the soft keyboard and
  // reports onEndEdit.
  EndEdit();
  UiSelectable::OnDisable();
}

void UiInputField::EnsureCaret() {
  if (caret_ || !textComponent) return;
  UiRect* rect = UiRect::Create(&textComponent->GetNode(), "Caret");
  UiImage* image = rect->GetNode().Add<UiImage>();
  // The caret lies over the text and must not take the taps meant for the field.
  image->touchTarget = false;
  caret_ = &rect->GetNode();
}

void UiInputField::Refresh() {
  if (UiText* t = textComponent.Get()) t->text = text_;
  if (UiGraphic* p = placeholder.Get()) p->SetEnabled(text_.empty());
  Node* caret = caret_.Get();
  UiText* t = textComponent.Get();
  if (!caret || !t) return;
  bool visible = CaretVisible();
  if (caret->ActiveSelf() != visible) caret->SetActive(visible);
  // A hidden caret needs no position, so the text layout is not asked for.
  if (!visible) return;
  const UiTextLayout& layout = t->Layout();
  UiRect* r = caret->Get<UiRect>();
  UiRect* tr = t->Rect();
  if (!r || !tr) return;
  r->anchorMin = r->anchorMax = tr->pivot;  // the parent's pivot is its own origin
  r->pivot = vec2(0, 0);
  // Before the glyph at the caret, or after the last one.
  vec2 at = layout.caret;
  // Uses the caret's character index as a glyph index, which relies on the text being shown
  // without markup.
  if (caretIndex_ < static_cast<int>(layout.glyphs.size())) {
    const UiGlyph& g = layout.glyphs[caretIndex_];
    at = vec2(g.penX, layout.caret.y);
  }
  r->anchoredPosition = at;
  r->sizeDelta = vec2(caretWidth, layout.caretHeight);
  if (UiImage* image = caret->Get<UiImage>()) image->colour = caretColour;
}

}  // namespace km
