#include "platform/ui/UiInputField.h"

#include <cmath>

#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"

namespace km {

namespace {
bool Typable(char32_t c) { return c >= 0x20 && c != 0x7F && c != 0xFFFD && !(c >= 0x80 && c < 0xA0); }
double RealNow() {
  World* w = World::Current();
  return w ? w->GetClock().realTime : 0;
}
}  // namespace

void UiInputField::OnStart() {
  UiSelectable::OnStart();
  // Typed text is shown as typed: a name like "<b>x" must not turn into markup.
  if (UiText* t = textComponent.Get()) t->richText = false;
  Refresh();
}

void UiInputField::SetText(const std::string& text) {
  std::u32string all = DecodeUtf8(text), kept;
  for (char32_t c : all) {
    if (!Typable(c)) continue;
    if (characterLimit > 0 && static_cast<int>(kept.size()) >= characterLimit) break;
    kept.push_back(c);
  }
  std::string next = EncodeUtf8(kept);
  bool changed = next != text_;
  text_ = std::move(next);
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
    now.push_back(c);
    changed = true;
  }
  if (!changed) return;
  text_ = EncodeUtf8(now);
  Refresh();
  if (onValueChanged) onValueChanged(text_);
}

void UiInputField::Backspace() {
  if (text_.empty()) return;
  std::u32string now = DecodeUtf8(text_);
  now.pop_back();
  text_ = EncodeUtf8(now);
  Refresh();
  if (onValueChanged) onValueChanged(text_);
}

void UiInputField::Focus() {
  if (!IsLive() || !IsInteractable()) return;
  if (UiEventDispatcher* d = UiEventDispatcher::Current()) d->SetSelected(&GetNode());
  if (focused_) return;
  focused_ = true;
  focusTime_ = RealNow();
  if (Input::TouchSupported() || Device::IsMobilePlatform()) Input::SetSoftKeyboardVisible(true);
  EnsureCaret();
  Refresh();
}

void UiInputField::EndEdit() {
  if (!focused_) return;
  focused_ = false;
  if (Input::SoftKeyboardVisible()) Input::SetSoftKeyboardVisible(false);
  if (UiEventDispatcher* d = UiEventDispatcher::Current(); d && d->Selected() == &GetNode()) d->SetSelected(nullptr);
  Refresh();
  if (onEndEdit) onEndEdit(text_);
}

bool UiInputField::CaretVisible() const {
  if (!focused_) return false;
  if (caretBlinkRate <= 0) return true;
  double phase = (RealNow() - focusTime_) * caretBlinkRate;
  return phase - std::floor(phase) < 0.5;
}

void UiInputField::OnPointerClick(const UiPointerEvent&) { Focus(); }

void UiInputField::Tick() {
  if (!focused_) return;
  UiEventDispatcher* d = UiEventDispatcher::Current();
  if (d && d->Selected() != &GetNode()) {  // a press somewhere else
    EndEdit();
    return;
  }
  Type(Input::TypedText());
  if (Input::KeyDown(Key::Backspace)) Backspace();
  if (Input::KeyDown(Key::Enter) || Input::KeyDown(Key::Escape)) {
    EndEdit();
    return;
  }
  Refresh();
}

void UiInputField::OnDisable() {
  EndEdit();
  UiSelectable::OnDisable();
}

void UiInputField::EnsureCaret() {
  if (caret_ || !textComponent) return;
  UiRect* rect = UiRect::Create(&textComponent->GetNode(), "Caret");
  UiImage* image = rect->GetNode().Add<UiImage>();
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
  if (!visible) return;
  const UiTextLayout& layout = t->Layout();
  UiRect* r = caret->Get<UiRect>();
  UiRect* tr = t->Rect();
  if (!r || !tr) return;
  r->anchorMin = r->anchorMax = tr->pivot;  // the parent's pivot is its own origin
  r->pivot = vec2(0, 0);
  r->anchoredPosition = layout.caret;
  r->sizeDelta = vec2(caretWidth, layout.caretHeight);
  if (UiImage* image = caret->Get<UiImage>()) image->colour = caretColour;
}

}  // namespace km
