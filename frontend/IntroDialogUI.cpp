/*
 * Puts a full-screen story card over the scene, slides it in, waits for GO, slides it out and
 * hands over to the usage-data question. OnStart either skips straight to that hand-over or runs
 * Build and then AnimateIn. The press goes through OnClose to AnimateOut, whose last step is
 * Finish. Both animations move the card through Pose, between the resting positions Build records
 * and points offset from them, so Build has to come first.
 */
#include "frontend/IntroDialogUI.h"

#include <algorithm>

#include "frontend/AnalyticsConsentUI.h"
#include "frontend/Bilingual.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"
#include "screens/ScreenKit.h"
#include "screens/Theme.h"

using km::vec2;
using km::vec4;

const vec4 IntroDialogUI::Accent = theme::Accent;
const vec4 IntroDialogUI::Panel = theme::Panel;
const vec4 IntroDialogUI::TextMain = theme::TextMain;

namespace {
// The fade-in ends before the slide does: at 0.3 s opacity is already 1, while EaseOut(0.6) =
// 0.936 leaves the panel about 7 units below its rest.
constexpr float kInSeconds = 0.5f, kFadeInSeconds = 0.3f, kOutSeconds = 0.32f;
const vec2 kPanelAway{0, -110}, kCharAway{300, 0};
}  // namespace

// Without a current world this does nothing, and a dialog already present makes repeated calls
// harmless.
void IntroDialogUI::Ensure() {
  km::World* world = km::World::Current();
  if (!world || world->FindFirst<IntroDialogUI>(true)) return;
  world->CreateNode("IntroDialog")->Add<IntroDialogUI>();
}

void IntroDialogUI::OnStart() {
  // The flag is static, so it outlives this object and the scene. On this path Build has not run
  // and root is empty, which leaves OnDestroy nothing to remove.
  if (shownThisSession) {
    AnalyticsConsentUI::Ensure();  // which hands over to the name prompt
    GetWorld().Destroy(&GetNode());
    return;
  }
  shownThisSession = true;
  font = screenkit::Font();
  screenkit::EnsureDispatcher(&GetNode());
  Build();
  _in = StartRoutine(AnimateIn());
}

void IntroDialogUI::OnDestroy() {
  // The overlay lives at the scene's top level: it must not outlive the dialog.
  if (km::Node* r = root.Get()) GetWorld().Destroy(r);
}

// Images take touches by default here, which lets a button's background receive its press;
// decoration has to switch that off afterwards.
km::UiImage* IntroDialogUI::NewImage(km::Node* parent, const std::string& name, const vec4& c) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  auto* image = rt->GetNode().Add<km::UiImage>();
  image->colour = c;
  image->touchTarget = true;
  return image;
}

km::UiText* IntroDialogUI::NewText(km::Node* parent, const std::string& content, int size, km::UiFontStyle style,
                                   km::UiAlign align, const vec4& color) {
  return screenkit::PlainText(parent, "Text", content, font, size, style, align, color);
}

km::UiButton* IntroDialogUI::NewButton(km::Node* parent, const std::string& name, const std::string& label,
                                       const vec4& bg, int fontSize, const vec4& fg) {
  km::UiImage* image = NewImage(parent, name, bg);
  auto* button = image->GetNode().Add<km::UiButton>();
  button->targetGraphic = image;
  km::UiText* text = NewText(&image->GetNode(), label, fontSize, km::UiFontStyle::Bold, km::UiAlign::MiddleCenter, fg);
  Stretch(text->Rect());
  return button;
}

void IntroDialogUI::Stretch(km::UiRect* element) { element->Stretch(); }

void IntroDialogUI::Build() {
  km::UiCanvas* canvas = screenkit::Overlay(nullptr, "IntroDialogCanvas", 6000);
  root = &canvas->GetNode();
  rootCg = canvas->GetNode().Add<km::UiGroup>();
  km::Node* top = &canvas->GetNode();

  // Covers the whole canvas as a touch target, so presses beside the card don't reach the screen
  // underneath.
  Stretch(NewImage(top, "Dim", vec4(0, 0, 0, 0.6f))->Rect());
  km::UiImage* panel = NewImage(top, "Panel", Panel);
  km::UiRect* prt = panel->Rect();
  // Anchored along the bottom edge with zero extra width: the band is as wide as the canvas and
  // 440 high.
  prt->SetAnchors(vec2(0, 0), vec2(1, 0));
  prt->pivot = vec2(0.5f, 0);
  prt->anchoredPosition = vec2(0);
  prt->sizeDelta = vec2(0, 440);
  panelRt = prt;
  km::Node* p = &panel->GetNode();

  km::UiRect* strip = NewImage(p, "AccentStrip", Accent)->Rect();
  strip->SetAnchors(vec2(0, 1), vec2(1, 1));
  strip->pivot = vec2(0.5f, 1);
  strip->sizeDelta = vec2(0, 8);

  km::UiImage* figure = NewImage(p, "Character", vec4(1));
  if (auto texture = km::Texture::FromResource("character")) figure->sprite = km::Sprite::Create(texture);
  figure->preserveAspect = true;
  figure->touchTarget = false;
  // From 12 up and 660 tall, the figure ends at 672, standing 232 above the band's top edge.
  figure->Rect()->Place(vec2(1, 0), vec2(-70, 12), vec2(440, 660));
  charRt = figure->Rect();

  const BilingualLines lines = Bilingual(ID_TEXT, EN_TEXT);
  km::UiText* id = NewText(p, lines.main, 50, km::UiFontStyle::Bold, km::UiAlign::UpperLeft, TextMain);
  id->horizontalOverflow = km::UiHorizontalOverflow::Wrap;
  id->Rect()->Place(vec2(0, 1), vec2(72, -60), vec2(1180, 150));
  km::UiText* en = NewText(p, lines.second, 34, km::UiFontStyle::Italic, km::UiAlign::UpperLeft, Accent);
  en->horizontalOverflow = km::UiHorizontalOverflow::Wrap;
  en->Rect()->Place(vec2(0, 1), vec2(72, -196), vec2(1180, 110));

  km::UiButton* go = NewButton(p, "GoButton", "GO  \u203A", Accent, 44, TextMain);
  go->GetNode().Get<km::UiRect>()->Place(vec2(0, 0), vec2(72, 46), vec2(340, 100));
  // The listener holds a Ref and checks it on each press, since the dialog may be gone by then.
  km::Ref<IntroDialogUI> self(this);
  go->AddClickListener([self] {
    if (IntroDialogUI* d = self.Get()) d->OnClose();
  });
  _go = go;

  // Recorded once layout is set and before any animation shifts the elements; both routines
  // measure from these.
  panelHome = prt->anchoredPosition;
  charHome = charRt->anchoredPosition;
}

void IntroDialogUI::Pose(float opacity, vec2 panel, vec2 character) {
  if (km::UiGroup* g = rootCg.Get()) g->alpha = opacity;
  if (km::UiRect* r = panelRt.Get()) r->anchoredPosition = panel;
  if (km::UiRect* r = charRt.Get()) r->anchoredPosition = character;
}

km::Routine IntroDialogUI::AnimateIn() {
  const vec2 panelFrom = panelHome + kPanelAway, charFrom = charHome + kCharAway;
  float t = 0;
  Pose(0, panelFrom, charFrom);
  while (t < kInSeconds) {
    // Unscaled time keeps the card moving even if game time is slowed or stopped.
    t += km::Time::UnscaledDelta();
    float k = EaseOut(std::clamp(t / kInSeconds, 0.0f, 1.0f));
    Pose(std::clamp(t / kFadeInSeconds, 0.0f, 1.0f), panelFrom + (panelHome - panelFrom) * k,
         charFrom + (charHome - charFrom) * k);
    co_await km::NextFrame{};
  }
  // Lands exactly at rest, whatever the length of the last frame.
  Pose(1, panelHome, charHome);
}

void IntroDialogUI::OnClose() {
  // A second press would otherwise start another AnimateOut and run Finish twice.
  if (closing) return;
  closing = true;
  if (_in) StopRoutine(_in);  // from here on the closing animation alone moves the dialog
  StartRoutine(AnimateOut());
}

km::Routine IntroDialogUI::AnimateOut() {
  const vec2 panelTo = panelHome + kPanelAway, charTo = charHome + kCharAway;
  float t = 0;
  while (t < kOutSeconds) {
    t += km::Time::UnscaledDelta();
    float x = std::clamp(t / kOutSeconds, 0.0f, 1.0f);
    float k = EaseIn(x);
    // Opacity falls evenly while the movement starts slowly: at 0.16 s, x = 0.5 gives half
    // opacity, but k = 0.125 has lowered the panel by only 13.75.
    Pose(1 - x, panelHome + (panelTo - panelHome) * k, charHome + (charTo - charHome) * k);
    co_await km::NextFrame{};
  }
  Finish();
}

void IntroDialogUI::Finish() {
  if (km::Node* r = root.Get()) GetWorld().Destroy(r);
  AnalyticsConsentUI::Ensure();  // which hands over to the name prompt
  // The dialog's own node goes last, after the overlay is removed and the next question requested.
  GetWorld().Destroy(&GetNode());
}

// Null until Build has run, so also when the card was skipped.
km::UiButton* IntroDialogUI::GoButton() const { return _go.Get(); }
