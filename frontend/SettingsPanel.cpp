/*
 * Builds a modal card of seven setting rows in code and keeps it in step with the stored settings.
 * Open creates the overlay, attaches the panel and calls Build, which makes the rows and the
 * hidden reset dialog and ends with Refresh. A tap, an arrow or a key ends in Step, which stores
 * the new value, applies it through ApplyRow and lets Refresh read the texts and bars back from
 * the store, so the panel holds no copy of any setting. The flag closed_ is shared by Close and
 * OnDestroy, and whichever comes first runs the opener's callback.
 */
#include "frontend/SettingsPanel.h"

#include <algorithm>

#include "frontend/GarageManager.h"
#include "frontend/SettingsApply.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "profile/GameSettings.h"
#include "profile/OnlineNames.h"
#include "race/RaceDifficulty.h"
#include "screens/ScreenKit.h"
#include "screens/Theme.h"

using km::vec2;
using km::vec4;

const vec4 SettingsPanel::Accent = theme::Accent;
const vec4 SettingsPanel::Panel{0.10f, 0.11f, 0.14f, 0.98f};
const vec4 SettingsPanel::TextMain = theme::TextMain;
const vec4 SettingsPanel::TextMuted = theme::TextMuted;
const vec4 SettingsPanel::RowBg = theme::RowBg;

namespace {

constexpr float kPanelW = 1000, kPanelH = 960;
// Rows are 68 tall and start 80 apart, which leaves 12 between them.
constexpr float kRowW = 880, kRowH = 68, kRowPitch = 80, kFirstRowY = -120;
constexpr float kLevelW = 208;  // the volume bar's full width

// Both this table and kRowNames are indexed by the value of Row, so their entries must stay in the
// order of that enum and number RowCount.
const char* const kRowLabels[SettingsPanel::RowCount] = {"MUSIC",    "EFFECTS",  "QUALITY",   "DIFFICULTY",
                                                         "STEERING", "LANGUAGE", "USAGE DATA"};
const char* const kRowNames[SettingsPanel::RowCount] = {"Set_Music",    "Set_Effects",  "Set_Quality", "Set_Difficulty",
                                                        "Set_Steering", "Set_Language", "Set_Analytics"};

// Brings v into 0..count-1, also from below: % keeps the sign in C++, so -1 of 4 gives -1, then 3
// after adding count, and stepping back from the first choice lands on the last. count must be
// above 0.
int Wrap(int v, int count) { return ((v % count) + count) % count; }

// Letter spacing with thin spaces, as the garage writes its captions.
std::string Spaced(const std::string& s) {
  std::string out;
  // Goes byte by byte, so s must be plain ASCII: a thin space inside a multi-byte UTF-8 character
  // would break it.
  for (size_t i = 0; i < s.size(); ++i) {
    if (i) out += "\u2009";
    out += s[i];
  }
  return out;
}

// The selected colour equals the highlighted one, so a button reached with the keys looks the same
// as one under a pointer; at rest it is a little darker.
void StyleTint(km::UiButton& b, const vec4& pressed) {
  b.transition = km::UiTransition::ColourTint;
  b.colours.normal = vec4(0.82f, 0.82f, 0.82f, 1);
  b.colours.highlighted = vec4(1);
  b.colours.pressed = pressed;
  b.colours.selected = vec4(1);
  b.colours.fadeDuration = 0.08f;
}

}  // namespace

// --- opening and closing -----------------------------------------------------------------------

SettingsPanel* SettingsPanel::Current() {
  // A closed panel or one on its way out is passed over, so Open called from the close callback
  // builds a fresh panel instead of returning the old one.
  km::World* world = km::World::Current();
  if (!world) return nullptr;
  for (SettingsPanel* p : world->FindAll<SettingsPanel>())
    if (!p->closed_ && !p->IsBeingDestroyed()) return p;
  return nullptr;
}

SettingsPanel* SettingsPanel::Open(std::function<void()> onClosed, km::UiCanvas* over) {
  if (SettingsPanel* open = Current()) return open;
  km::World* world = km::World::Current();
  // Without a world nothing is built, and onClosed is dropped without being run.
  if (!world) return nullptr;
  // The default order is the floor: over an overlay at 7500 the panel gets 7501, over one at 100
  // it stays at 7000.
  int order = over ? std::max(kDrawOrder, over->sortOrder + 1) : kDrawOrder;
  screenkit::EnsureDispatcher(nullptr);
  km::UiCanvas* canvas = screenkit::Overlay(nullptr, "SettingsCanvas", order);
  auto* panel = canvas->GetNode().Add<SettingsPanel>();
  panel->onClosed_ = std::move(onClosed);
  // Must come before the focus moves below, because RowButton finds nothing until Build has filled
  // rows_.
  panel->Build();
  // Opened with the keys: the keys carry on in the panel, and go back where they were after.
  if (km::UiFocus* focus = km::UiFocus::Find(*world); focus && focus->Focused()) {
    // Remembered before the focus is moved, otherwise Close would send the keys back to the
    // panel's own first row.
    panel->openedFrom_ = focus->Focused();
    focus->Focus(panel->RowButton(Row::Music));
  }
  km::Log("settings: panel open");
  return panel;
}

void SettingsPanel::Close() {
  // Makes a second call harmless, for instance DONE and the cross pressed one after the other. The
  // flag is set before the node is destroyed, so OnDestroy returns early and the callback isn't
  // run twice.
  if (closed_) return;
  closed_ = true;
  km::UiSelectable* back = openedFrom_.Get();
  km::UiFocus* focus = km::UiFocus::Find(GetWorld());
  // Read before the destroy, while the focus still stands on the panel. With nothing focused the
  // player is using touch, and the focus is left alone.
  bool keys = focus && focus->Focused();
  GetWorld().Destroy(&GetNode());
  if (keys) {
    // The opener's button may have gone or been hidden while the panel was open; the focus is then
    // cleared rather than put on something the player can't see.
    if (back && back->GetNode().ActiveInHierarchy()) focus->Focus(back);
    else focus->Clear();
  }
  km::Log("settings: panel closed");
  // Runs last, with closed_ already set and the focus already returned, so the opener can open
  // another panel or move the focus itself. The callback is moved into a local first and so
  // doesn't run out of the member.
  if (auto done = std::move(onClosed_)) done();
}

// Destroyed with its scene while open: the opener still hears that it is gone.
void SettingsPanel::OnDestroy() {
  // After Close the callback has been dealt with there; only a panel destroyed without Close goes
  // on. The focus isn't touched here.
  if (closed_) return;
  closed_ = true;
  if (auto done = std::move(onClosed_)) done();
}

// --- the settings ------------------------------------------------------------------------------

std::string SettingsPanel::ValueText(Row row) const {
  // Each names table is indexed by the enum's number, so its order must match the enum and its
  // length the count that Step gives to Wrap: 4 for quality, 3 for difficulty and language.
  switch (row) {
    case Row::Music: return std::to_string(GameSettings::MusicVolume()) + "%";
    case Row::Effects: return std::to_string(GameSettings::EffectsVolume()) + "%";
    case Row::Quality: {
      static const char* const names[] = {"AUTO", "LOW", "MEDIUM", "HIGH"};
      return names[static_cast<int>(GameSettings::Quality())];
    }
    case Row::Difficulty: {
      static const char* const names[] = {"EASY", "NORMAL", "HARD"};
      return names[static_cast<int>(RaceDifficulty::Get())];
    }
    case Row::Steering: return GameSettings::Steering() == SteeringSide::Right ? "RIGHT" : "LEFT";
    case Row::Language: {
      static const char* const names[] = {"BOTH", "ENGLISH", "INDONESIA"};
      return names[static_cast<int>(GameSettings::Language())];
    }
    // Any answer other than Yes reads as OFF, and Step turns such an answer into Yes.
    case Row::Analytics: return GameSettings::Analytics() == AnalyticsConsent::Yes ? "ON" : "OFF";
  }
  // Reached only by a value outside the enum.
  return "";
}

void SettingsPanel::Step(Row row, int direction) {
  // Only the sign counts: -3 moves one step back, and 0 counts as a step forward.
  int dir = direction < 0 ? -1 : 1;
  switch (row) {
    case Row::Music: GameSettings::SetMusicVolume(GameSettings::MusicVolume() + dir * GameSettings::kVolumeStep); break;
    case Row::Effects:
      GameSettings::SetEffectsVolume(GameSettings::EffectsVolume() + dir * GameSettings::kVolumeStep);
      break;
    case Row::Quality:
      // From AUTO (0) a step back gives Wrap(-1, 4) = 3, which is HIGH; from HIGH a step forward
      // gives Wrap(4, 4) = 0, AUTO again.
      GameSettings::SetQuality(static_cast<QualitySetting>(Wrap(static_cast<int>(GameSettings::Quality()) + dir, 4)));
      break;
    case Row::Difficulty:
      RaceDifficulty::Set(static_cast<Difficulty>(Wrap(static_cast<int>(RaceDifficulty::Get()) + dir, 3)));
      break;
    case Row::Steering:
      // With two sides both directions do the same: the value flips whatever dir is. The usage
      // data row works this way too.
      GameSettings::SetSteering(GameSettings::Steering() == SteeringSide::Right ? SteeringSide::Left : SteeringSide::Right);
      break;
    case Row::Language:
      GameSettings::SetLanguage(static_cast<TextLanguage>(Wrap(static_cast<int>(GameSettings::Language()) + dir, 3)));
      break;
    case Row::Analytics: OnlineNames::SetAnalyticsConsent(GameSettings::Analytics() != AnalyticsConsent::Yes); break;
  }
  // Follows the store, because the SettingsApply calls are given no value, only told what to
  // apply. Refresh comes last and shows what was really stored, which may differ from what was
  // asked for.
  ApplyRow(row);
  Refresh();
}

void SettingsPanel::ApplyRow(Row row) {
  switch (row) {
    case Row::Music:
    case Row::Effects: SettingsApply::Audio(); break;
    case Row::Quality: SettingsApply::Picture(); break;
    case Row::Steering: SettingsApply::Controls(GetWorld()); break;
    case Row::Difficulty:  // every race reads it as it loads
    case Row::Language: break;  // every screen reads it as it builds its texts
    case Row::Analytics: break;  // the uploads started or stopped as it was stored
  }
}

void SettingsPanel::Refresh() {
  // Rewrites all rows whichever one changed. The references are looked up each time, so a label
  // that no longer exists is skipped.
  for (int i = 0; i < RowCount; ++i)
    if (km::UiText* t = values_[static_cast<size_t>(i)].Get()) t->text = ValueText(static_cast<Row>(i));
  // Only the two volume rows have a bar; the other entries of levels_ stay empty. At 70 % the fill
  // is 208 * 70 / 100 = 145.6 wide.
  if (km::UiRect* music = levels_[static_cast<size_t>(Row::Music)].Get())
    music->sizeDelta.x = kLevelW * static_cast<float>(GameSettings::MusicVolume()) / 100.0f;
  if (km::UiRect* effects = levels_[static_cast<size_t>(Row::Effects)].Get())
    effects->sizeDelta.x = kLevelW * static_cast<float>(GameSettings::EffectsVolume()) / 100.0f;
}

km::UiButton* SettingsPanel::RowButton(Row row) const { return rows_[static_cast<size_t>(row)].Get(); }

// --- reset progress ----------------------------------------------------------------------------

void SettingsPanel::AskReset() {
  // The dialog was built hidden by BuildConfirm and is only switched on here, so it can be asked
  // for again and again without building it twice.
  if (km::Node* c = confirm_.Get()) {
    c->SetActive(true);
    // For a player on keys the focus goes to CANCEL, so pressing the same key again doesn't wipe
    // the progress. The path below has to match the node names given in BuildConfirm.
    if (km::UiFocus* focus = km::UiFocus::Find(GetWorld()); focus && focus->Focused())
      if (km::Node* cancel = c->FindChild("Box/Btn_ResetCancel")) focus->Focus(cancel->Get<km::UiButton>());
  }
}

bool SettingsPanel::Confirming() const {
  // The dialog node's own active flag is the whole state; there is no second variable to keep in
  // step with it.
  km::Node* c = confirm_.Get();
  return c && c->ActiveSelf();
}

void SettingsPanel::CancelReset() {
  // Passing this check also means confirm_ is not empty, which the next line relies on.
  if (!Confirming()) return;
  confirm_->SetActive(false);
  // Puts the keys back on the button that asked, since the one they stood on has just been hidden.
  if (km::UiFocus* focus = km::UiFocus::Find(GetWorld()); focus && focus->Focused())
    if (km::Node* reset = GetNode().FindChild("Panel/Btn_ResetProgress")) focus->Focus(reset->Get<km::UiButton>());
}

void SettingsPanel::ConfirmReset() {
  // Clears nothing unless the dialog is showing, so a stray or repeated call has no effect: the
  // first one hides the dialog at its end.
  if (!Confirming()) return;
  // Has to come first: the online profile and the garage buttons below are both brought up to date
  // from the cleared progress.
  GameSettings::ResetProgress();
  OnlineNames::PushProfile();  // the online record shows the tracks unlocked now
  // The garage behind may show a motor that is no longer owned.
  for (GarageManager* g : GetWorld().FindAll<GarageManager>()) g->UpdatePurchaseButtons();
  // Nothing takes this text away again; it stays until the panel closes.
  if (km::UiText* s = status_.Get()) s->text = "PROGRESS RESET";
  CancelReset();
}

// --- the screen --------------------------------------------------------------------------------

km::UiText* SettingsPanel::NewText(km::Node* parent, const std::string& content, int size, int align,
                                   const vec4& colour) {
  // align is a km::UiAlign passed as an int, because the header doesn't declare that enum. font_
  // must be loaded already, which is why Build sets it before anything else.
  km::UiRect* rt = km::UiRect::Create(parent, "Text");
  auto* text = rt->GetNode().Add<km::UiText>();
  text->text = content;
  text->font = font_;
  text->fontSize = size;
  text->fontStyle = km::UiFontStyle::Bold;
  text->alignment = static_cast<km::UiAlign>(align);
  text->colour = colour;
  text->horizontalOverflow = km::UiHorizontalOverflow::Overflow;
  text->verticalOverflow = km::UiVerticalOverflow::Overflow;
  // Content is drawn literally, and the label takes no touches, so a tap on a caption reaches the
  // button underneath.
  text->richText = false;
  text->touchTarget = false;
  screenkit::FitToBox(text);
  auto* shadow = rt->GetNode().Add<km::UiShadow>();
  shadow->effectColour = vec4(0, 0, 0, 0.65f);
  shadow->effectDistance = vec2(1.5f, -1.5f);
  return text;
}

km::UiButton* SettingsPanel::NewButton(km::Node* parent, const std::string& name, const std::string& label,
                                       const vec4& bg, int labelSize, const vec4& fg) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  auto* image = rt->GetNode().Add<km::UiImage>();
  image->colour = bg;
  auto* button = rt->GetNode().Add<km::UiButton>();
  button->targetGraphic = image;
  StyleTint(*button, vec4(1, 0.6f, 0.6f, 1));
  // An empty label makes no text node at all; the setting rows use this and add their own name and
  // value.
  if (!label.empty()) NewText(&rt->GetNode(), label, labelSize, static_cast<int>(km::UiAlign::MiddleCenter), fg)->Rect()->Stretch();
  return button;
}

void SettingsPanel::BuildRow(km::Node* panel, Row row, const char* label, float y) {
  const size_t i = static_cast<size_t>(row);
  km::UiButton* b = NewButton(panel, kRowNames[i], "", RowBg, 0, TextMain);
  b->GetNode().Get<km::UiRect>()->Place(vec2(0.5f, 1), vec2(0, y), vec2(kRowW, kRowH));
  // The listeners hold a reference that is looked up on each call instead of a bare this, so one
  // that fires after the panel has gone does nothing.
  km::Ref<SettingsPanel> self(this);
  auto step = [self, row](int dir) {
    if (SettingsPanel* p = self.Get()) p->Step(row, dir);
  };
  // A tap anywhere on the row outside the two arrows steps forward, while onStep brings its
  // direction with it.
  b->AddClickListener([step] { step(+1); });
  b->onStep = [step](int dir) {
    step(dir);
    return true;
  };
  rows_[i] = b;
  km::Node* n = &b->GetNode();

  km::UiText* name = NewText(n, Spaced(label), 30, static_cast<int>(km::UiAlign::MiddleLeft), TextMain);
  name->Rect()->Place(vec2(0, 0.5f), vec2(32, 0), vec2(420, kRowH));
  // The arrows are for fingers; keys step the row itself, so the focus passes them by.
  km::UiButton* prev = NewButton(n, "Prev", "\u2039", vec4(0.20f, 0.21f, 0.25f, 1), 40, Accent);
  prev->GetNode().Get<km::UiRect>()->Place(vec2(1, 0.5f), vec2(-330, 0), vec2(64, 56));
  prev->focusable = false;
  prev->AddClickListener([step] { step(-1); });
  km::UiButton* next = NewButton(n, "Next", "\u203A", vec4(0.20f, 0.21f, 0.25f, 1), 40, Accent);
  next->GetNode().Get<km::UiRect>()->Place(vec2(1, 0.5f), vec2(-16, 0), vec2(64, 56));
  next->focusable = false;
  next->AddClickListener([step] { step(+1); });
  // Left empty here; the Refresh at the end of Build writes the first value.
  km::UiText* value = NewText(n, "", 30, static_cast<int>(km::UiAlign::MiddleCenter), TextMain);
  value->Rect()->Place(vec2(1, 0.5f), vec2(-86, 0), vec2(236, kRowH));
  values_[i] = value;

  if (row != Row::Music && row != Row::Effects) return;
  // A volume also shows as a bar under its number.
  km::UiRect* bar = km::UiRect::Create(n, "Level");
  // Centred under the number: 100 + 208 / 2 and 86 + 236 / 2 both lie 204 from the right edge.
  bar->Place(vec2(1, 0.5f), vec2(-100, -25), vec2(kLevelW, 5));
  auto* barImage = bar->GetNode().Add<km::UiImage>();
  barImage->colour = vec4(1, 1, 1, 0.12f);
  barImage->touchTarget = false;
  km::UiRect* fill = km::UiRect::Create(&bar->GetNode(), "Fill");
  // Both anchors sit on the bar's left edge and the pivot is on the left too, so sizeDelta.x is
  // the width itself and the fill grows to the right. Refresh depends on this.
  fill->SetAnchors(vec2(0, 0), vec2(0, 1));
  fill->pivot = vec2(0, 0.5f);
  fill->sizeDelta = vec2(0, 0);
  auto* fillImage = fill->GetNode().Add<km::UiImage>();
  fillImage->colour = Accent;
  fillImage->touchTarget = false;
  levels_[i] = fill;
}

void SettingsPanel::Build() {
  font_ = screenkit::Font();
  km::Node* root = &GetNode();

  km::UiRect* dim = km::UiRect::Create(root, "Dim");
  dim->Stretch();
  dim->GetNode().Add<km::UiImage>()->colour = vec4(0, 0, 0, 0.72f);  // takes touches: nothing behind is pressed

  km::UiRect* prt = km::UiRect::Create(root, "Panel");
  prt->Place(vec2(0.5f), vec2(0), vec2(kPanelW, kPanelH));
  prt->GetNode().Add<km::UiImage>()->colour = Panel;
  km::Node* p = &prt->GetNode();

  km::UiRect* strip = km::UiRect::Create(p, "AccentStrip");
  strip->SetAnchors(vec2(0, 1), vec2(1, 1));
  strip->pivot = vec2(0.5f, 1);
  strip->sizeDelta = vec2(0, 8);
  auto* stripImage = strip->GetNode().Add<km::UiImage>();
  stripImage->colour = Accent;
  stripImage->touchTarget = false;

  km::UiText* title = NewText(p, Spaced("SETTINGS"), 46, static_cast<int>(km::UiAlign::UpperLeft), TextMain);
  title->Rect()->Place(vec2(0, 1), vec2(60, -34), vec2(700, 60));

  km::Ref<SettingsPanel> self(this);
  km::UiButton* cross = NewButton(p, "Btn_SettingsClose", "\u2715", vec4(0.22f, 0.23f, 0.27f, 1), 34, TextMuted);
  cross->GetNode().Get<km::UiRect>()->Place(vec2(1, 1), vec2(-18, -20), vec2(60, 60));
  cross->AddClickListener([self] {
    if (SettingsPanel* s = self.Get()) s->Close();
  });

  for (int i = 0; i < RowCount; ++i)
    BuildRow(p, static_cast<Row>(i), kRowLabels[i], kFirstRowY - kRowPitch * static_cast<float>(i));

  km::UiButton* reset = NewButton(p, "Btn_ResetProgress", Spaced("RESET PROGRESS"), vec4(0.24f, 0.08f, 0.10f, 0.95f),
                                  28, vec4(1, 0.62f, 0.62f, 1));
  // Takes the place after the last row plus a gap of 12: -120 - 80 * 7 - 12 = -692. It moves down
  // by itself when RowCount grows, but the status line and DONE are placed from the bottom edge
  // and don't.
  reset->GetNode().Get<km::UiRect>()->Place(vec2(0.5f, 1), vec2(0, kFirstRowY - kRowPitch * RowCount - 12),
                                            vec2(kRowW, kRowH));
  reset->AddClickListener([self] {
    if (SettingsPanel* s = self.Get()) s->AskReset();
  });

  km::UiText* status = NewText(p, "", 24, static_cast<int>(km::UiAlign::MiddleCenter), vec4(1, 0.82f, 0.2f, 1));
  status->Rect()->Place(vec2(0.5f, 0), vec2(0, 140), vec2(kRowW, 36));
  status_ = status;

  km::UiButton* done = NewButton(p, "Btn_SettingsDone", Spaced("DONE"), Accent, 40, TextMain);
  done->GetNode().Get<km::UiRect>()->Place(vec2(0.5f, 0), vec2(0, 40), vec2(360, 88));
  done->AddClickListener([self] {
    if (SettingsPanel* s = self.Get()) s->Close();
  });

  // Comes after the panel on the same root, so the dialog lies over the rows. Refresh follows once
  // every value label and bar exists.
  BuildConfirm();
  Refresh();
}

void SettingsPanel::BuildConfirm() {
  km::UiRect* dim = km::UiRect::Create(&GetNode(), "ResetConfirm");
  dim->Stretch();
  // Covers the whole panel and takes the touches, so no setting can be stepped while the question
  // is open.
  dim->GetNode().Add<km::UiImage>()->colour = vec4(0, 0, 0, 0.6f);
  km::Node* c = &dim->GetNode();

  km::UiRect* box = km::UiRect::Create(c, "Box");
  box->Place(vec2(0.5f), vec2(0), vec2(800, 380));
  box->GetNode().Add<km::UiImage>()->colour = vec4(0.12f, 0.12f, 0.16f, 0.99f);
  km::Node* b = &box->GetNode();
  km::UiRect* strip = km::UiRect::Create(b, "AccentStrip");
  strip->SetAnchors(vec2(0, 1), vec2(1, 1));
  strip->pivot = vec2(0.5f, 1);
  strip->sizeDelta = vec2(0, 8);
  strip->GetNode().Add<km::UiImage>()->colour = Accent;

  km::UiText* title = NewText(b, "RESET PROGRESS?", 42, static_cast<int>(km::UiAlign::UpperCenter), TextMain);
  title->Rect()->Place(vec2(0.5f, 1), vec2(0, -40), vec2(720, 60));
  km::UiText* body = NewText(b, "Owned motors, unlocked tracks and best times are cleared.\nYour name and settings stay.",
                             26, static_cast<int>(km::UiAlign::UpperCenter), TextMuted);
  body->Rect()->Place(vec2(0.5f, 1), vec2(0, -118), vec2(720, 100));
  body->fontStyle = km::UiFontStyle::Normal;
  body->horizontalOverflow = km::UiHorizontalOverflow::Wrap;  // a sentence, not a label: it breaks into lines

  km::Ref<SettingsPanel> self(this);
  km::UiButton* cancel = NewButton(b, "Btn_ResetCancel", "CANCEL", vec4(0.22f, 0.23f, 0.27f, 1), 34, TextMain);
  cancel->GetNode().Get<km::UiRect>()->Place(vec2(0.5f, 0), vec2(-180, 40), vec2(320, 88));
  cancel->AddClickListener([self] {
    if (SettingsPanel* s = self.Get()) s->CancelReset();
  });
  km::UiButton* yes = NewButton(b, "Btn_ResetConfirm", "RESET", Accent, 34, TextMain);
  yes->GetNode().Get<km::UiRect>()->Place(vec2(0.5f, 0), vec2(180, 40), vec2(320, 88));
  yes->AddClickListener([self] {
    if (SettingsPanel* s = self.Get()) s->ConfirmReset();
  });
  // Kept for AskReset, Confirming and CancelReset, which all work on this one node. It starts
  // hidden, so the panel opens in its plain state.
  confirm_ = c;
  c->SetActive(false);
}
