// The race screens of RaceManager, built in code at the race start on one overlay
// ("RaceUICanvas", draw order 200): the lap/position badge at the top left, the big countdown,
// the live standings at the top right whose rows slide into their new places, and the finish
// panel with the result, the final standings, the unlock banner and two buttons.
//
//   1. building: BuildUI, CreateText, BuildLeaderboard, BuildFinishPanel, WireFinishPanel,
//      EnsureUnlockBanner
//   2. per frame: UpdateLeaderboard, UpdateHud, the countdown text
//   3. at the finish: BuildStandingsScroll, PopulateStandings
#include <algorithm>

#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "race/RaceManager.h"
#include "screens/ScreenKit.h"
#include "screens/Theme.h"

using km::UiAlign;
using km::vec2;
using km::vec4;

const vec4 RaceManager::Accent = theme::Accent;
const vec4 RaceManager::PanelDark{0.05f, 0.06f, 0.09f, 0.82f};
const vec4 RaceManager::TextMuted{0.62f, 0.66f, 0.74f, 1.0f};

namespace {

const vec4 kWhite{1, 1, 1, 1};
const vec4 kPlayersFinishText{1, 0.82f, 0.2f, 1};
const vec4 kOutline{0, 0, 0, 0.8f};
const vec2 kOutlineOffset{2, -2};
const vec2 kTopLeft{0, 1}, kTopRight{1, 1}, kTopCentre{0.5f, 1}, kCentre{0.5f, 0.5f}, kBottomCentre{0.5f, 0};
constexpr float kHeaderHeight = 50.0f;
// The finish box is taller than the 700 first drawn so that the standings caption sits above the
// list instead of over its first row, and the list still shows four rows and a half.
constexpr float kFinishBoxHeight = 780.0f;
constexpr float kStandingsTop = 196.0f;     // below the caption's line, from the box's top
constexpr float kStandingsBottom = 357.0f;  // above the time line, from the box's bottom

km::UiImage* AddImage(km::Node* node, const vec4& colour, bool touchTarget = true) {
  auto* image = node->Add<km::UiImage>();
  image->colour = colour;
  image->touchTarget = touchTarget;
  return image;
}

// A rectangle pinned along the top edge of its parent, full width, growing downwards.
km::UiRect* TopStrip(km::Node* parent, const std::string& name, float y, float widthDelta, float height) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  rt->SetAnchors(vec2(0, 1), vec2(1, 1));
  rt->pivot = vec2(0.5f, 1);
  rt->anchoredPosition = vec2(0, y);
  // The anchors span the parent's width, so widthDelta is added to that width: 0 fills it, and -6
  // leaves 3 units free on each side.
  rt->sizeDelta = vec2(widthDelta, height);
  return rt;
}

}  // namespace

// --- 1. building ---------------------------------------------------------------------------

km::UiText* RaceManager::CreateText(km::Node* parent, const std::string& name, const std::string& content,
                                    vec2 anchor, vec2 position, UiAlign alignment, int fontSize) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  rt->Place(anchor, position, vec2(600, 120));
  auto* text = rt->GetNode().Add<km::UiText>();
  text->text = content;
  text->font = uiFont;
  text->fontSize = fontSize;
  text->fontStyle = km::UiFontStyle::Bold;
  text->alignment = alignment;
  text->colour = kWhite;
  text->horizontalOverflow = km::UiHorizontalOverflow::Overflow;
  text->verticalOverflow = km::UiVerticalOverflow::Overflow;
  text->richText = true;
  text->shrinkToFit = screenkit::kFitFloor;  // a long racing name must not run out of its row
  auto* outline = rt->GetNode().Add<km::UiOutline>();
  outline->effectColour = kOutline;
  outline->effectDistance = kOutlineOffset;
  return text;
}

// Reads totalLaps, participants, leaderboardCount and uiFont, so these must be set before the
// call. Rows are made for the participants present now; one added later gets no row.
void RaceManager::BuildUI() {
  // Reuses a dispatcher that already exists and makes one only when there is none.
  if (!km::UiEventDispatcher::Current()) km::UiEventDispatcher::Ensure(&GetNode());
  km::UiCanvas* canvas = km::UiCanvas::Create(&GetNode(), "RaceUICanvas", 200);
  canvas->scaleWithScreen = true;
  canvas->referenceResolution = vec2(1920, 1080);
  canvas->matchWidthOrHeight = 0.5f;
  // The finish panel's buttons and scroll list on this canvas need pointer input, unlike the
  // direction guide's canvas, which refuses it.
  canvas->acceptsPointer = true;
  km::Node* root = &canvas->GetNode();

  km::UiRect* badge = km::UiRect::Create(root, "HudBadge");
  badge->Place(kTopLeft, vec2(26, -26), vec2(340, 150));
  AddImage(&badge->GetNode(), PanelDark);
  km::UiRect* stripe = km::UiRect::Create(&badge->GetNode(), "Accent");
  stripe->SetAnchors(vec2(0, 0), vec2(0, 1));
  stripe->pivot = vec2(0, 0.5f);
  stripe->anchoredPosition = vec2(12, 0);
  // The anchors span the badge's height, so -22 shortens the stripe by 11 at each end: 128 units
  // in a badge 150 high.
  stripe->sizeDelta = vec2(6, -22);
  AddImage(&stripe->GetNode(), Accent, false);
  lapText = CreateText(&badge->GetNode(), "LapText", "LAP 1/" + std::to_string(totalLaps), kTopLeft, vec2(34, -16),
                       UiAlign::UpperLeft, 52);
  posText = CreateText(&badge->GetNode(), "PosText", "POSITION -/-", kTopLeft, vec2(34, -86), UiAlign::UpperLeft, 34);
  posText->colour = TextMuted;
  countdownText = CreateText(root, "CountdownText", "3", kCentre, vec2(0, 0), UiAlign::MiddleCenter, 220);

  BuildLeaderboard(root);
  // A finish panel that is already assigned is only wired to the race; otherwise one is built from
  // scratch. Both paths leave it hidden.
  if (finishPanel)
    WireFinishPanel();
  else
    BuildFinishPanel(root);
}

// The window is leaderboardCount rows high, but every participant gets a row. With a count of 5,
// the sixth row starts at -5 * lbRowHeight, exactly where the viewport ends, so it stays clipped
// until its rider climbs into the top five.
void RaceManager::BuildLeaderboard(km::Node* parent) {
  float windowHeight = lbRowHeight * static_cast<float>(leaderboardCount);
  km::UiRect* board = km::UiRect::Create(parent, "Leaderboard");
  board->Place(kTopRight, vec2(-25, -25), vec2(360, windowHeight + kHeaderHeight));

  km::UiRect* header = TopStrip(&board->GetNode(), "HeaderBg", 0, 0, kHeaderHeight);
  AddImage(&header->GetNode(), PanelDark);
  km::UiText* title =
      CreateText(&header->GetNode(), "LbHeader", "STANDINGS", kCentre, vec2(0, 0), UiAlign::MiddleCenter, 32);
  title->Rect()->Stretch();
  km::UiRect* underline = km::UiRect::Create(&header->GetNode(), "HeaderAccent");
  underline->SetAnchors(vec2(0, 0), vec2(1, 0));
  underline->pivot = vec2(0.5f, 0);
  underline->anchoredPosition = vec2(0, 0);
  underline->sizeDelta = vec2(0, 4);
  AddImage(&underline->GetNode(), Accent, false);

  km::UiRect* viewport = TopStrip(&board->GetNode(), "Viewport", -kHeaderHeight, 0, windowHeight);
  viewport->GetNode().Add<km::UiClip>();
  lbViewport = viewport;

  // Clears the old entries first, so that a second build would not leave rows pointing at earlier
  // widgets.
  lbRows.clear();
  for (size_t i = 0; i < participants.size(); ++i) {
    RaceParticipant* p = participants[i].Get();
    // Rows start in participant order, one lbRowHeight apart; being 5 units shorter than that,
    // they show a gap between them. UpdateLeaderboard moves them later.
    km::UiRect* row = TopStrip(&viewport->GetNode(), "Row_" + std::to_string(i), -static_cast<float>(i) * lbRowHeight,
                               -6, lbRowHeight - 5);
    km::UiImage* bg = AddImage(&row->GetNode(), RowColor(p));
    km::UiText* text = CreateText(&row->GetNode(), "T", "", kCentre, vec2(0, 0), UiAlign::MiddleLeft, 30);
    text->richText = false;  // rows show racing names from other players: data, never markup
    text->Rect()->Stretch(vec2(16, 0), vec2(10, 0));
    // Each entry keeps its participant beside its widgets, because UpdateLeaderboard finds a row
    // by rider and not by index.
    lbRows.push_back(LbRow{p, row, text, bg});
  }
}

vec4 RaceManager::RowColor(const RaceParticipant* p) const {
  // Gold marks the player; a null participant falls through to the rivals' colour.
  return p && p->isPlayer ? vec4(0.95f, 0.72f, 0.08f, 0.92f) : vec4(0.1f, 0.11f, 0.18f, 0.85f);
}

void RaceManager::BuildFinishPanel(km::Node* parent) {
  km::UiRect* panel = km::UiRect::Create(parent, "FinishPanel");
  panel->Stretch();
  AddImage(&panel->GetNode(), vec4(0, 0, 0, 0.75f));
  km::UiRect* box = km::UiRect::Create(&panel->GetNode(), "Box");
  box->Place(kCentre, vec2(0, 0), vec2(700, kFinishBoxHeight));
  AddImage(&box->GetNode(), vec4(0.12f, 0.12f, 0.18f, 0.95f));
  km::Node* boxNode = &box->GetNode();

  km::UiText* result = CreateText(boxNode, "FinishText", "", kTopCentre, vec2(0, -40), UiAlign::UpperCenter, 40);
  result->Rect()->sizeDelta = vec2(620, 540);
  finishText = result;

  km::Ref<RaceManager> self(this);
  auto makeButton = [&](const std::string& name, float y, const vec4& colour, const std::string& label, int size) {
    km::UiRect* rt = km::UiRect::Create(boxNode, name);
    rt->Place(kBottomCentre, vec2(0, y), vec2(360, 90));
    km::UiImage* image = AddImage(&rt->GetNode(), colour);
    auto* button = rt->GetNode().Add<km::UiButton>();
    button->targetGraphic = image;
    km::UiText* text = CreateText(&rt->GetNode(), "Label", label, kCentre, vec2(0, 0), UiAlign::MiddleCenter, size);
    text->Rect()->Stretch(vec2(14, 0), vec2(14, 0));  // a label that shrinks keeps off the button's edges
    return std::make_tuple(button, image, text);
  };

  auto [restart, restartImage, restartText] = makeButton("RestartButton", 155, vec4(0.2f, 0.75f, 0.35f, 1), "RACE AGAIN", 44);
  restart->AddClickListener([self] {
    if (RaceManager* m = self.Get()) m->Restart();
  });
  restartBtn = restart;
  restartImg = restartImage;
  restartLabel = restartText;
  EnsureUnlockBanner();

  auto [garage, garageImage, garageText] = makeButton("GarageButton", 40, vec4(0.18f, 0.45f, 0.85f, 1), "BACK TO GARAGE", 38);
  (void)garageImage;
  (void)garageText;
  garage->AddClickListener([self] {
    if (RaceManager* m = self.Get()) m->GoToGarage();
  });

  finishPanel = &panel->GetNode();
  panel->GetNode().SetActive(false);
}

// Connects a panel that already exists. It copies restartButton and its picture and label into
// restartBtn, restartImg and restartLabel, the same fields BuildFinishPanel fills, so later code
// can treat both kinds of panel alike. A button that is not assigned is skipped.
void RaceManager::WireFinishPanel() {
  km::Ref<RaceManager> self(this);
  if (km::UiButton* restart = restartButton.Get()) {
    restartBtn = restart;
    restartImg = restart->GetNode().Get<km::UiImage>();
    km::UiText* label = nullptr;
    // Takes the first text found among the children's subtrees; once label is set, the remaining
    // children are not searched.
    for (km::Node* child : restart->GetNode().Children())
      if (!label) label = child->GetInChildren<km::UiText>(true);
    restartLabel = label;
    restart->AddClickListener([self] {
      if (RaceManager* m = self.Get()) m->Restart();
    });
  }
  if (km::UiButton* garage = garageButton.Get())
    garage->AddClickListener([self] {
      if (RaceManager* m = self.Get()) m->GoToGarage();
    });
  EnsureUnlockBanner();
  if (km::Node* panel = finishPanel.Get()) panel->SetActive(false);
}

void RaceManager::EnsureUnlockBanner() {
  km::UiButton* restart = restartBtn.Get();
  // Makes the call repeatable: an existing banner is kept, and without a restart button there is
  // no parent to put one in.
  if (unlockBanner || !restart) return;
  km::Node* parent = restart->GetNode().Parent();
  km::UiText* banner = CreateText(parent, "UnlockBanner", "", kBottomCentre, vec2(0, 280), UiAlign::MiddleCenter, 30);
  // With the pivot in the middle, y = 280 is the banner's centre, so at 56 high it spans 252 to
  // 308 above the bottom of its parent.
  banner->Rect()->pivot = kCentre;
  banner->Rect()->sizeDelta = vec2(620, 56);
  // CreateText has already added one outline; this second one thickens the edge.
  auto* thicker = banner->GetNode().Add<km::UiOutline>();
  thicker->effectColour = kOutline;
  thicker->effectDistance = kOutlineOffset;
  banner->SetEnabled(false);  // shown by the finish outcome, with its text and colour
  unlockBanner = banner;
}

// --- 2. per frame ----------------------------------------------------------------------------

// Riders side by side swap places many times a second; rows chasing places that keep changing
// end up on top of each other and leave a gap. So a new order is shown only once it has held for
// lbSettleSeconds (the first order at once), and the rows slide towards the order shown.
void RaceManager::UpdateLeaderboard() {
  if (lbRows.empty()) return;
  // The first order is where the rows start: sliding there from the build order would run them
  // through each other on the grid.
  bool first = lbShown.empty();
  const std::vector<km::Ref<RaceParticipant>>& order = SettledStandings(Standings());
  // On real time: a race paused in the middle of an overtake still shows its rows in place.
  float f = first ? 1.0f : km::Clamp01(lbSlideSpeed * km::Time::UnscaledDelta());
  // The rows slide every frame; their texts say only who is where now, written for a frame
  // that will be drawn soon.
  const bool texts = GetWorld().DrawnSoon();
  for (size_t k = 0; k < order.size(); ++k) {
    RaceParticipant* p = order[k].Get();
    if (!p) continue;
    auto row = std::find_if(lbRows.begin(), lbRows.end(), [&](const LbRow& r) { return r.p.Get() == p; });
    if (row == lbRows.end()) continue;
    if (km::UiRect* rt = row->rt.Get()) {
      float target = -static_cast<float>(k) * lbRowHeight;
      rt->anchoredPosition.y += (target - rt->anchoredPosition.y) * f;
    }
    if (km::UiText* text = texts ? row->text.Get() : nullptr) {
      std::string shown = std::to_string(k + 1) + "   " + p->displayName;
      if (text->text != shown) text->text = std::move(shown);
    }
  }
}

const std::vector<km::Ref<RaceParticipant>>& RaceManager::SettledStandings(const std::vector<RaceParticipant*>& now) {
  auto same = [&](const std::vector<km::Ref<RaceParticipant>>& order) {
    return order.size() == now.size() &&
           std::equal(order.begin(), order.end(), now.begin(), [](auto& ref, auto* p) { return ref.Get() == p; });
  };
  auto take = [&](std::vector<km::Ref<RaceParticipant>>& order) { order.assign(now.begin(), now.end()); };
  if (lbShown.empty() || same(lbShown)) {
    if (lbShown.empty()) take(lbShown);
    lbPending.clear();
    return lbShown;
  }
  if (!same(lbPending)) {
    take(lbPending);
    lbPendingHeld = 0;
  }
  lbPendingHeld += km::Time::Delta();
  if (lbPendingHeld >= lbSettleSeconds - 1e-4f) {
    RaiseClimbingRows(lbShown, lbPending);
    lbShown.swap(lbPending);
    lbPending.clear();
  }
  return lbShown;
}

// Two rows exchanging places pass each other on the way: the one that gained a place is drawn
// over the one it passes, as the rider went past.
void RaceManager::RaiseClimbingRows(const std::vector<km::Ref<RaceParticipant>>& before,
                                    const std::vector<km::Ref<RaceParticipant>>& after) {
  for (size_t now = 0; now < after.size(); ++now) {
    auto was = std::find(before.begin(), before.end(), after[now]);
    if (was == before.end() || static_cast<size_t>(was - before.begin()) <= now) continue;
    for (const LbRow& row : lbRows)
      if (row.p == after[now])
        if (km::UiRect* rt = row.rt.Get()) rt->GetNode().SetAsLastSibling();
  }
}

void RaceManager::UpdateHud() {
  RaceParticipant* p = player.Get();
  // Written afresh each frame that will be drawn; in the others nobody reads them.
  if (!p || !GetWorld().DrawnSoon()) return;
  if (km::UiText* lap = lapText.Get())
    lap->text = "LAP " + std::to_string(p->CurrentLapDisplay()) + "/" + std::to_string(totalLaps);
  if (km::UiText* pos = posText.Get())
    pos->text = "POSITION " + std::to_string(ComputePosition(p)) + "/" + std::to_string(participants.size());
}

void RaceManager::ShowCountdown(const std::string& content, const vec4& colour) {
  km::UiText* text = countdownText.Get();
  if (!text) return;
  // HideCountdown switches the node off rather than destroying it, so each call has to switch it
  // on again. Size and colour are also set every time, so nothing carries over from the previous
  // text.
  text->GetNode().SetActive(true);
  text->text = content;
  text->fontSize = 220;
  text->colour = colour;
}

void RaceManager::HideCountdown() {
  if (km::UiText* text = countdownText.Get()) text->GetNode().SetActive(false);
}

// --- 3. at the finish ------------------------------------------------------------------------

km::UiRect* RaceManager::FinishListContent() const { return finishContent.Get(); }

void RaceManager::BuildStandingsScroll() {
  if (standingsScroll && standingsContent) {
    finishScroll = standingsScroll;
    finishContent = standingsContent;
    return;
  }
  km::UiText* result = finishText.Get();
  if (!result) return;
  km::UiRect* resultRect = result->Rect();
  resultRect->Place(kTopCentre, vec2(0, -26), vec2(620, 120));
  result->fontSize = 34;
  result->alignment = UiAlign::UpperCenter;
  km::Node* parent = result->GetNode().Parent();

  km::UiText* caption = CreateText(parent, "StandingsLabel", "STANDINGS", kTopCentre, vec2(0, -156),
                                   UiAlign::UpperCenter, 26);
  caption->colour = TextMuted;

  km::UiRect* scrollRect = km::UiRect::Create(parent, "StandingsScroll");
  float boxHeight = parent->Get<km::UiRect>() ? parent->Get<km::UiRect>()->Size().y : kFinishBoxHeight;
  scrollRect->Place(kTopCentre, vec2(0, -kStandingsTop),
                    vec2(600, std::max(100.0f, boxHeight - kStandingsTop - kStandingsBottom)));
  km::UiRect* viewport = km::UiRect::Create(&scrollRect->GetNode(), "Viewport");
  viewport->Stretch(vec2(0), vec2(16, 0));
  AddImage(&viewport->GetNode(), vec4(0, 0, 0, 0.25f));
  viewport->GetNode().Add<km::UiClip>();

  km::UiRect* content = TopStrip(&viewport->GetNode(), "Content", 0, 0, 0);
  auto* stack = content->GetNode().Add<km::UiVerticalStack>();
  stack->spacing = 4;
  stack->padding = km::UiPadding::All(6);
  stack->childAlignment = UiAlign::UpperCenter;
  stack->controlChildWidth = true;
  stack->controlChildHeight = true;
  stack->expandChildWidth = true;
  stack->expandChildHeight = false;
  stack->fitHeightToContent = true;
  finishContent = content;

  km::UiRect* bar = km::UiRect::Create(&scrollRect->GetNode(), "Scrollbar");
  bar->SetAnchors(vec2(1, 0), vec2(1, 1));
  bar->pivot = vec2(1, 0.5f);
  bar->anchoredPosition = vec2(0, 0);
  bar->sizeDelta = vec2(10, 0);
  AddImage(&bar->GetNode(), vec4(1, 1, 1, 0.08f));
  km::UiRect* area = km::UiRect::Create(&bar->GetNode(), "SlidingArea");
  area->Stretch();
  km::UiRect* handle = km::UiRect::Create(&area->GetNode(), "Handle");
  handle->Stretch();
  AddImage(&handle->GetNode(), Accent);
  AttachFinishScroll(scrollRect, viewport, content, bar, handle);
}

void RaceManager::PopulateStandings(const std::vector<RaceParticipant*>& sorted) {
  km::UiRect* content = finishContent.Get();
  if (!content) return;
  for (km::Node* child : content->GetNode().Children()) GetWorld().DestroyImmediate(child);
  for (size_t i = 0; i < sorted.size(); ++i) {
    RaceParticipant* p = sorted[i];
    km::UiRect* row = km::UiRect::Create(&content->GetNode(), "Row_" + std::to_string(i));
    AddImage(&row->GetNode(), p->isPlayer ? vec4(0.45f, 0.34f, 0.04f, 0.55f) : vec4(1, 1, 1, 0.04f));
    row->GetNode().Add<km::UiLayoutElement>()->preferredHeight = 46;
    if (p->isPlayer) finishPlayersRow = row;
    km::UiText* text = CreateText(&row->GetNode(), "T", std::to_string(i + 1) + ".   " + p->displayName, kCentre,
                                  vec2(0, 0), UiAlign::MiddleLeft, 28);
    text->richText = false;  // a racing name from another player is data, never markup
    text->Rect()->Stretch(vec2(20, 0), vec2(12, 0));
    text->colour = p->isPlayer ? kPlayersFinishText : kWhite;
  }
  km::UiLayout::UpdateNow(&content->GetNode());
  if (km::UiScrollView* scroll = finishScroll.Get()) scroll->ScrollToTop();
}

// Whatever place the player took, their own row is what they look for first. The list can only
// be laid out and scrolled once the panel is up: a hidden list has no height yet.
void RaceManager::RevealPlayersFinishRow() {
  km::UiRect* content = finishContent.Get();
  km::UiScrollView* scroll = finishScroll.Get();
  if (!content || !scroll) return;
  km::UiLayout::UpdateNow(&content->GetNode());
  scroll->ScrollToTop();
  if (km::UiRect* row = finishPlayersRow.Get()) scroll->ScrollIntoView(*row, 8.0f);
}

// Joins the separate rectangles into one working list: the scroll view moves content inside
// viewport, and the scrollbar on bar moves handle. It scrolls vertically only and stops at the
// ends.
void RaceManager::AttachFinishScroll(km::UiRect* scrollRect, km::UiRect* viewport, km::UiRect* content,
                                     km::UiRect* bar, km::UiRect* handle) {
  auto* scrollbar = bar->GetNode().Add<km::UiScrollbar>();
  scrollbar->handleRect = handle;
  auto* scroll = scrollRect->GetNode().Add<km::UiScrollView>();
  scroll->content = content;
  scroll->viewport = viewport;
  scroll->horizontal = false;
  scroll->vertical = true;
  scroll->movement = km::UiScrollEnds::Clamped;
  scroll->scrollSensitivity = 28;
  scroll->verticalScrollbar = scrollbar;
  // A list short enough to fit shows no bar.
  scroll->autoHideVerticalScrollbar = true;
  finishScroll = scroll;
}
