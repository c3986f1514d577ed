/*
 * Shows the modal that asks for a racing name and hands the answer to PlayerProfile and then
 * OnlineNames. Ensure puts the component into the world, and OnStart either leaves at once or
 * calls Build, which makes the canvas and keeps references to the widgets used later. The two
 * buttons lead to OnSave and OnSkip, which share the _answered flag so that one prompt gives one
 * answer. Both store the answer first, then close, then start the sync, because the profile upload
 * reads what was stored.
 */
#include "profile/NamePromptUI.h"

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/online/NameFilter.h"
#include "platform/ui/Ui.h"
#include "profile/GameSettings.h"
#include "profile/OnlineNames.h"
#include "profile/PlayerProfile.h"
#include "screens/ScreenKit.h"
#include "screens/Theme.h"

using km::vec2;
using km::vec4;

const vec4 NamePromptUI::Accent = theme::Accent;
const vec4 NamePromptUI::Panel = theme::Panel;
const vec4 NamePromptUI::TextMain = theme::TextMain;
const vec4 NamePromptUI::TextMuted = theme::TextMuted;
const vec4 NamePromptUI::FieldBg{0.14f, 0.15f, 0.18f, 1};

namespace {
constexpr float kPanelW = 840, kPanelH = 440;
const vec4 kRefusedColour{1, 0.82f, 0.2f, 1};

// With both languages chosen, the switch falls through to the joined line, Indonesian first. The
// language is read on each call, so a later refusal follows a changed setting.
std::string RefusedLine() {
  switch (GameSettings::Language()) {
    case TextLanguage::English: return NamePromptUI::EN_REFUSED;
    case TextLanguage::Indonesian: return NamePromptUI::ID_REFUSED;
    case TextLanguage::Both: break;
  }
  return std::string(NamePromptUI::ID_REFUSED) + "  \u00B7  " + NamePromptUI::EN_REFUSED;
}

// Anchored along the panel's top edge, centred, `width` wide.
km::UiRect* AlongTop(km::UiRect* rt, float y, float width, float height) {
  // The anchors span the parent's whole top edge, so this helper only suits children of the panel,
  // whose width is kPanelW. The title asks for 720, which gives a delta of 720 - 840 = -120 and so
  // a width of 840 - 120 = 720.
  rt->SetAnchors(vec2(0, 1), vec2(1, 1));
  rt->pivot = vec2(0.5f, 1);
  rt->anchoredPosition = vec2(0, y);
  rt->sizeDelta = vec2(width - kPanelW, height);  // anchored across the full width: the delta narrows it
  return rt;
}
}  // namespace

// Without a current world nothing is created. Whether a prompt is needed at all is decided later,
// in OnStart, so this may be called on every visit.
void NamePromptUI::Ensure() {
  km::World* world = km::World::Current();
  if (!world || world->FindFirst<NamePromptUI>(true)) return;
  world->CreateNode("NamePrompt")->Add<NamePromptUI>();
}

void NamePromptUI::OnStart() {
  // A name saved before names were checked and refused now is asked for again, with the reason;
  // the sync waits for the answer like a first one, so the refused name never goes out.
  const bool refused = PlayerProfile::NameRefused();
  // On this path Build never runs, so root stays empty and OnDestroy has no canvas to remove.
  if (PlayerProfile::HasPrompted() && !refused) {
    OnlineNames::SyncAndFetch();
    GetWorld().Destroy(&GetNode());
    return;
  }
  // Must be set before Build, since NewText passes this font to every text it makes.
  font = screenkit::Font();
  screenkit::EnsureDispatcher(nullptr);
  Build();
  // Only after Build, which sets _subtitle; earlier the call would find no line to change and do
  // nothing.
  if (refused) ShowRefused();
}

// Replaces the hint under the title in place. Nothing puts the hint back, so the refusal stays
// visible until the prompt closes.
void NamePromptUI::ShowRefused() {
  if (km::UiText* line = _subtitle.Get()) {
    line->text = RefusedLine();
    line->colour = kRefusedColour;
  }
}

// Covers the node being destroyed by something other than Close, which would otherwise leave the
// canvas on screen.
void NamePromptUI::OnDestroy() {
  if (km::Node* r = root.Get()) GetWorld().Destroy(r);
}

km::UiText* NamePromptUI::NewText(km::Node* parent, const std::string& content, int size, km::UiFontStyle style,
                                  km::UiAlign align, const vec4& colour) {
  return screenkit::PlainText(parent, "Text", content, font, size, style, align, colour);
}

km::UiButton* NamePromptUI::NewButton(km::Node* parent, const std::string& name, const std::string& label,
                                      const vec4& bg, const vec4& fg) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  auto* image = rt->GetNode().Add<km::UiImage>();
  image->colour = bg;
  auto* button = rt->GetNode().Add<km::UiButton>();
  button->targetGraphic = image;
  // The label is a child stretched over the button, so it follows whatever size the caller gives
  // the button afterwards.
  NewText(&rt->GetNode(), label, 34, km::UiFontStyle::Bold, km::UiAlign::MiddleCenter, fg)->Rect()->Stretch();
  return button;
}

void NamePromptUI::Build() {
  km::UiCanvas* canvas = screenkit::Overlay(nullptr, "NamePromptCanvas", 5000);
  root = &canvas->GetNode();
  km::Node* top = &canvas->GetNode();

  km::UiRect* dim = km::UiRect::Create(top, "Dim");
  dim->Stretch();
  dim->GetNode().Add<km::UiImage>()->colour = vec4(0, 0, 0, 0.72f);

  km::UiRect* panel = km::UiRect::Create(top, "Panel");
  panel->Place(vec2(0.5f), vec2(0), vec2(kPanelW, kPanelH));
  panel->GetNode().Add<km::UiImage>()->colour = Panel;
  km::Node* p = &panel->GetNode();

  AlongTop(km::UiRect::Create(p, "AccentStrip"), 0, kPanelW, 8)->GetNode().Add<km::UiImage>()->colour = Accent;
  km::UiText* title = NewText(p, "ENTER YOUR NAME", 46, km::UiFontStyle::Bold, km::UiAlign::UpperCenter, TextMain);
  AlongTop(title->Rect(), -44, kPanelW - 120, 60);
  km::UiText* subtitle = NewText(p, "Your racing name  (max 10 characters)", 26, km::UiFontStyle::Normal,
                                 km::UiAlign::UpperCenter, TextMuted);
  AlongTop(subtitle->Rect(), -112, kPanelW - 120, 40);
  _subtitle = subtitle;

  km::UiRect* field = km::UiRect::Create(p, "Input");
  field->Place(vec2(0.5f), vec2(0, -2), vec2(600, 100));
  auto* fieldBg = field->GetNode().Add<km::UiImage>();
  fieldBg->colour = FieldBg;
  auto* inputField = field->GetNode().Add<km::UiInputField>();
  inputField->targetGraphic = fieldBg;
  inputField->characterLimit = CharacterLimit;
  inputField->caretColour = TextMain;
  km::UiText* placeholder =
      NewText(&field->GetNode(), "Type your name\u2026", 38, km::UiFontStyle::Italic, km::UiAlign::MiddleCenter, TextMuted);
  placeholder->Rect()->Stretch(vec2(24, 0), vec2(24, 0));
  km::UiText* entered = NewText(&field->GetNode(), "", 40, km::UiFontStyle::Bold, km::UiAlign::MiddleCenter, TextMain);
  entered->Rect()->Stretch(vec2(24, 0), vec2(24, 0));
  inputField->textComponent = entered;
  inputField->placeholder = placeholder;
  input = inputField;

  km::UiButton* save = NewButton(p, "SaveButton", "SAVE", Accent, TextMain);
  save->GetNode().Get<km::UiRect>()->Place(vec2(0.5f, 0), vec2(0, 48), vec2(340, 88));
  km::UiButton* close = NewButton(p, "CloseButton", "\u2715", vec4(0.22f, 0.23f, 0.27f, 1), TextMuted);
  close->GetNode().Get<km::UiRect>()->Place(vec2(1, 1), vec2(-18, -20), vec2(60, 60));
  // The listeners hold a reference rather than a bare pointer, so a click that arrives after the
  // prompt is gone does nothing.
  km::Ref<NamePromptUI> self(this);
  save->AddClickListener([self] {
    if (NamePromptUI* n = self.Get()) n->OnSave();
  });
  close->AddClickListener([self] {
    if (NamePromptUI* n = self.Get()) n->OnSkip();
  });
  _save = save;
  _close = close;
  // The prompt asks for one thing: typing goes straight into the field (and on a phone its
  // keyboard comes up), without a tap on it first.
  inputField->Focus();
}

void NamePromptUI::Close() {
  if (km::Node* r = root.Get()) GetWorld().Destroy(r);
  GetWorld().Destroy(&GetNode());
}

void NamePromptUI::OnSave() {
  if (_answered) return;  // a second tap in the same frame must not answer twice
  km::UiInputField* field = input.Get();
  // Enter may press SAVE in the very frame the last letters were typed, before the field's tick.
  if (field) field->CatchUp();
  const std::string typed = field ? field->Text() : std::string();
  // The check sees the cleaned name, while SaveName gets the text as typed. A refusal returns
  // before _answered is set, so SAVE and the close button keep working.
  if (std::string why = km::online::NameProblem(PlayerProfile::CleanName(typed)); !why.empty()) {
    // Not the name itself: people read the log too.
    km::Log("[NamePrompt] a racing name was not saved: " + why);
    ShowRefused();
    return;
  }
  _answered = true;
  PlayerProfile::SaveName(typed);
  Close();
  // The sync may upload the profile within this very call when the online service is already up,
  // so the name has to be stored by now.
  OnlineNames::SyncAndFetch();
}

void NamePromptUI::OnSkip() {
  if (_answered) return;
  _answered = true;
  PlayerProfile::SaveSkipped();
  Close();
  OnlineNames::SyncAndFetch();
}

// Null until Build has run, so callers must check the result; the same holds for CloseButton.
km::UiButton* NamePromptUI::SaveButton() const { return _save.Get(); }

km::UiButton* NamePromptUI::CloseButton() const { return _close.Get(); }
