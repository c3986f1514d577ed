/*
 * Puts a yes-or-no card over the garage, stores the answer and passes the turn to the name prompt.
 * Ensure adds the behaviour on a node of its own; OnStart then either builds the card or, when an
 * answer is already stored, goes straight to HandOver. A tap on a button runs Answer, which saves
 * the choice before HandOver destroys the canvas and the node. Both paths end in
 * NamePromptUI::Ensure, so the next prompt depends on HandOver being reached.
 */
#include "frontend/AnalyticsConsentUI.h"

#include "frontend/Bilingual.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "profile/GameSettings.h"
#include "profile/NamePromptUI.h"
#include "profile/OnlineNames.h"
#include "screens/ScreenKit.h"
#include "screens/Theme.h"

using km::vec2;
using km::vec4;

namespace {
constexpr float kPanelW = 960, kPanelH = 470, kTextW = 840;

// y counts from the panel's top edge, so lower rows take more negative values. The fixed width
// leaves (960 - 840) / 2 = 60 free on either side.
km::UiRect* AtTop(km::UiRect* rt, float y, float height) {
  rt->Place(vec2(0.5f, 1), vec2(0, y), vec2(kTextW, height));
  return rt;
}
}  // namespace

void AnalyticsConsentUI::Ensure() {
  km::World* world = km::World::Current();
  // Does nothing without a current world or when a card object exists already, so it may be called
  // repeatedly.
  if (!world || world->FindFirst<AnalyticsConsentUI>(true)) return;
  world->CreateNode("AnalyticsConsent")->Add<AnalyticsConsentUI>();
}

void AnalyticsConsentUI::OnStart() {
  if (GameSettings::Analytics() != AnalyticsConsent::Unasked) {
    HandOver();
    return;
  }
  _font = screenkit::Font();
  screenkit::EnsureDispatcher(nullptr);
  Build();
}

// The canvas is made with no parent (Overlay gets nullptr), so it has to be destroyed here too if
// this node goes by another route than HandOver.
void AnalyticsConsentUI::OnDestroy() {
  if (km::Node* r = _root.Get()) GetWorld().Destroy(r);
}

void AnalyticsConsentUI::HandOver() {
  if (km::Node* r = _root.Get()) GetWorld().Destroy(r);
  GetWorld().Destroy(&GetNode());
  // A static call, so it needs nothing from this object, whose node has just been given to
  // Destroy.
  NamePromptUI::Ensure();
}

void AnalyticsConsentUI::Answer(bool yes) {
  if (_answered) return;
  // Set before the calls below, so the first tap decides: YES followed at once by NO THANKS stays
  // a yes.
  _answered = true;
  OnlineNames::SetAnalyticsConsent(yes);
  HandOver();
}

km::UiText* AnalyticsConsentUI::NewText(km::Node* parent, const std::string& content, int size,
                                        km::UiFontStyle style, km::UiAlign align, const vec4& colour) {
  return screenkit::PlainText(parent, "Text", content, _font, size, style, align, colour);
}

km::UiButton* AnalyticsConsentUI::NewButton(km::Node* parent, const std::string& name, const std::string& label,
                                            const vec4& bg) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  auto* image = rt->GetNode().Add<km::UiImage>();
  image->colour = bg;
  auto* button = rt->GetNode().Add<km::UiButton>();
  button->targetGraphic = image;
  NewText(&rt->GetNode(), label, 34, km::UiFontStyle::Bold, km::UiAlign::MiddleCenter, theme::TextMain)
      ->Rect()
      ->Stretch();
  return button;
}

void AnalyticsConsentUI::Build() {
  km::UiCanvas* canvas = screenkit::Overlay(nullptr, "AnalyticsConsentCanvas", kDrawOrder);
  _root = &canvas->GetNode();
  km::Node* top = &canvas->GetNode();

  km::UiRect* dim = km::UiRect::Create(top, "Dim");
  dim->Stretch();
  dim->GetNode().Add<km::UiImage>()->colour = vec4(0, 0, 0, 0.72f);  // takes touches: the garage waits

  km::UiRect* panel = km::UiRect::Create(top, "Panel");
  panel->Place(vec2(0.5f), vec2(0), vec2(kPanelW, kPanelH));
  panel->GetNode().Add<km::UiImage>()->colour = theme::Panel;
  km::Node* p = &panel->GetNode();
  km::UiRect* strip = km::UiRect::Create(p, "AccentStrip");
  strip->SetAnchors(vec2(0, 1), vec2(1, 1));
  strip->pivot = vec2(0.5f, 1);
  strip->sizeDelta = vec2(0, 8);
  strip->GetNode().Add<km::UiImage>()->colour = theme::Accent;

  AtTop(NewText(p, TITLE, 44, km::UiFontStyle::Bold, km::UiAlign::UpperCenter, theme::TextMain)->Rect(), -40, 60);
  const BilingualLines lines = Bilingual(ID_TEXT, EN_TEXT);
  km::UiText* main = NewText(p, lines.main, 30, km::UiFontStyle::Bold, km::UiAlign::UpperCenter, theme::TextMain);
  main->horizontalOverflow = km::UiHorizontalOverflow::Wrap;
  AtTop(main->Rect(), -116, 84);
  // Made even when its string is empty, so the note and the buttons below keep their fixed places.
  km::UiText* second = NewText(p, lines.second, 26, km::UiFontStyle::Italic, km::UiAlign::UpperCenter, theme::Accent);
  second->horizontalOverflow = km::UiHorizontalOverflow::Wrap;
  AtTop(second->Rect(), -204, 70);
  AtTop(NewText(p, NOTE, 24, km::UiFontStyle::Normal, km::UiAlign::UpperCenter, theme::TextMuted)->Rect(), -280, 34);

  km::UiButton* no = NewButton(p, "Btn_ConsentNo", "NO THANKS", vec4(0.22f, 0.23f, 0.27f, 1));
  // Centred 190 left of the middle and 340 wide, it ends 20 short of it; YES mirrors it, which
  // leaves a gap of 40.
  no->GetNode().Get<km::UiRect>()->Place(vec2(0.5f, 0), vec2(-190, 44), vec2(340, 88));
  km::UiButton* yes = NewButton(p, "Btn_ConsentYes", "YES", theme::Accent);
  yes->GetNode().Get<km::UiRect>()->Place(vec2(0.5f, 0), vec2(190, 44), vec2(340, 88));
  // The listeners hold a Ref instead of a bare this, so a click after the object is gone finds
  // null and does nothing.
  km::Ref<AnalyticsConsentUI> self(this);
  no->AddClickListener([self] {
    if (AnalyticsConsentUI* d = self.Get()) d->Answer(false);
  });
  yes->AddClickListener([self] {
    if (AnalyticsConsentUI* d = self.Get()) d->Answer(true);
  });
  _no = no;
  _yes = yes;
}
