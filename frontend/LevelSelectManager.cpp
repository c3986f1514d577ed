#include "frontend/LevelSelectManager.h"

#include <cmath>

#include "frontend/LoadingScreen.h"
#include "frontend/TrackBoardPanel.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Scenes.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"
#include "profile/GameProgress.h"
#include "profile/OnlineNames.h"
#include "profile/PersonalBests.h"
#include "screens/ScreenKit.h"
#include "screens/Theme.h"

using km::vec2;
using km::vec4;

const vec4 LevelSelectManager::BgTop{0.05f, 0.06f, 0.08f, 1};
const vec4 LevelSelectManager::BgBot{0.10f, 0.12f, 0.16f, 1};
const vec4 LevelSelectManager::Accent = theme::Accent;
const vec4 LevelSelectManager::Gold{1, 0.82f, 0.20f, 1};
const vec4 LevelSelectManager::CardOpen{0.16f, 0.17f, 0.21f, 0.96f};
const vec4 LevelSelectManager::CardLock{0.09f, 0.10f, 0.12f, 0.96f};

namespace {
const vec2 kTopCentre{0.5f, 1};
constexpr float kHintSeconds = 2.4f, kHintFade = 0.4f, kShakeSeconds = 0.4f;
constexpr int kColumns = 5;
constexpr float kFadeHeight = 96;
// The grid's own margin below the last row: less than this left to scroll is the end.
constexpr float kCueMargin = 24;

// The background's colour at a height of the screen (0 bottom, 1 top), to fade the grid into it.
vec4 BackgroundAt(float height) {
  return LevelSelectManager::BgBot + (LevelSelectManager::BgTop - LevelSelectManager::BgBot) * height;
}

// Rounds halves to even, as the card's font sizes are specified.
int RoundEven(float v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

// --- pictures --------------------------------------------------------------------------------

std::shared_ptr<km::Texture> LevelSelectManager::VGradient(const vec4& top, const vec4& bot) {
  // The colour changes only from top to bottom, so a very narrow picture is enough; the background
  // stretches it over the screen.
  return screenkit::VerticalGradientTexture(top, bot, 4, 256, "TrackSelectGradient");
}

std::shared_ptr<km::Sprite> LevelSelectManager::SpriteFrom(std::shared_ptr<km::Texture> texture) {
  return screenkit::SpriteOf(std::move(texture));
}

std::shared_ptr<km::Texture> LevelSelectManager::LockTex() {
  auto texture = std::make_shared<km::Texture>(64, 64, false, "Padlock");
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The lock's body: a rectangle with a round hole of radius 4 about (32, 24). At (32, 24) the
      // squared distance is 0, not above 16, so that pixel stays empty.
      float v = (y >= 8 && y <= 36 && x >= 16 && x <= 48 && (y - 24) * (y - 24) + (x - 32) * (x - 32) > 16) ? 1 : 0;
      if (v == 1 && x >= 30 && x <= 34 && y >= 14 && y <= 24) v = 0;  // keyhole slot
      float r = std::hypot(static_cast<float>(x - 32), static_cast<float>(y - 36));
      // Half a ring about (32, 36), starting on the body's last row so the two join. At (32, 48) r
      // is 12, which lies inside 9..15 and is filled.
      if (y >= 36 && r >= 9 && r <= 15) v = 1;  // shackle
      // White where filled and fully transparent elsewhere, so the image's colour alone decides
      // the tint of the lock.
      texture->SetPixel(x, y, vec4(v, v, v, v));
    }
  return texture;
}

// Gives the card's centre, measured from the top centre of the scroll content, for levels counted
// from 1. Level 7 has k = 6, so column 1 and row 1: x = 336 - 672 = -336, y = -276 - 144 = -420.
// The middle column lands on x = 0.
vec2 LevelSelectManager::CardPosition(int level) {
  int k = level - 1;
  return vec2((k % kColumns) * 336.0f - 672.0f, -((k / kColumns) * 276.0f) - 144.0f);
}

// --- element helpers ---------------------------------------------------------------------------

km::UiImage* LevelSelectManager::NewImage(km::Node* parent, const std::string& name) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  auto* image = rt->GetNode().Add<km::UiImage>();
  // Decoration must not take the taps meant for the card beneath it, so touches are off for images
  // made here.
  image->touchTarget = false;
  // The name matters here: only an image called "BG" is stretched over its parent.
  if (name == "BG") rt->Stretch();
  return image;
}

km::UiText* LevelSelectManager::NewText(km::Node* parent, const std::string& name, const std::string& content,
                                        int size, km::UiFontStyle style, km::UiAlign anchor, const vec4& color) {
  return screenkit::PlainText(parent, name, content, font, size, style, anchor, color);
}

km::UiButton* LevelSelectManager::NewButton(km::Node* parent, const std::string& name, const std::string& label,
                                            const vec4& bg, int labelSize) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  // The image is not made with NewImage, because that would switch off the touches a button needs.
  auto* image = rt->GetNode().Add<km::UiImage>();
  image->colour = bg;
  auto* button = rt->GetNode().Add<km::UiButton>();
  button->targetGraphic = image;
  // A size of 0 or an empty label gives a bare button; BuildCard asks for one and adds its own
  // texts.
  if (labelSize > 0 && !label.empty())
    NewText(&rt->GetNode(), "Label", label, labelSize, km::UiFontStyle::Bold, km::UiAlign::MiddleCenter, vec4(1))
        ->Rect()
        ->Stretch();
  return button;
}

// --- building ----------------------------------------------------------------------------------

void LevelSelectManager::OnStart() {
  font = screenkit::Font();
  screenkit::EnsureDispatcher(&GetNode());
  BuildUI();
}

void LevelSelectManager::BuildUI() {
  km::UiCanvas* canvas = screenkit::Overlay(&GetNode(), "LevelSelectCanvas");
  km::Node* root = &canvas->GetNode();

  NewImage(root, "BG")->sprite = SpriteFrom(VGradient(BgTop, BgBot));
  km::UiImage* bar = NewImage(root, "AccentBar");
  bar->colour = Accent;
  bar->Rect()->Place(kTopCentre, vec2(0, -158), vec2(520, 4));
  NewText(root, "Title", "SELECT TRACK", 64, km::UiFontStyle::Bold, km::UiAlign::UpperCenter, vec4(1))
      ->Rect()
      ->Place(kTopCentre, vec2(0, -64), vec2(1000, 90));
  NewText(root, "Subtitle", "Finish in the TOP 3 to unlock the next track", 30, km::UiFontStyle::Normal,
          km::UiAlign::UpperCenter, vec4(0.75f, 0.78f, 0.82f, 1))
      ->Rect()
      ->Place(kTopCentre, vec2(0, -176), vec2(1100, 50));

  km::UiRect* scrollRt = km::UiRect::Create(root, "TrackScroll");
  scrollRt->Place(vec2(0.5f), vec2(0, -60), vec2(1724, 720));
  // Clear, but a touch target: a wheel or a finger between two cards still scrolls the grid.
  auto* catcher = scrollRt->GetNode().Add<km::UiImage>();
  catcher->colour = vec4(0);
  auto* scroll = scrollRt->GetNode().Add<km::UiScrollView>();
  km::UiRect* viewport = km::UiRect::Create(&scrollRt->GetNode(), "Viewport");
  viewport->Stretch();
  viewport->pivot = vec2(0.5f, 1);
  viewport->GetNode().Add<km::UiClip>();
  km::UiRect* content = km::UiRect::Create(&viewport->GetNode(), "Content");
  content->Place(kTopCentre, vec2(0), vec2(1644, 1116));
  scroll->content = content;
  scroll->viewport = viewport;
  scroll->horizontal = false;
  scroll->vertical = true;
  scroll->movement = km::UiScrollEnds::Elastic;
  scroll->scrollSensitivity = 35;
  BuildScrollCues(root, &scrollRt->GetNode(), scroll);

  // Leaderboards are other players' times: without a server there are none to show.
  _boards = !OnlineNames::DB_URL().empty();
  _ranks.assign(static_cast<size_t>(GameProgress::TotalLevels) + 1, {});
  int unlocked = GameProgress::UnlockedLevels();
  _cards.clear();
  for (int level = 1; level <= GameProgress::TotalLevels; ++level)
    BuildCard(&content->GetNode(), level, level <= unlocked, CardPosition(level), vec2(CardW, CardH));

  if (_boards) FetchRanksFrom(1);

  km::UiButton* back = NewButton(root, "BackButton", "\u2039  GARAGE", vec4(0.18f, 0.20f, 0.26f, 1), 30);
  back->GetNode().Get<km::UiRect>()->Place(vec2(0, 1), vec2(40, -40), vec2(190, 70));
  km::Ref<LevelSelectManager> self(this);
  back->AddClickListener([self] {
    if (LevelSelectManager* m = self.Get()) m->GetWorld().LoadScene(m->garageScene);
  });
  _back = back;

  km::UiText* hint = NewText(root, "Tooltip", "", 32, km::UiFontStyle::Bold, km::UiAlign::MiddleCenter,
                             vec4(Gold.r, Gold.g, Gold.b, 0));
  hint->Rect()->Place(vec2(0.5f, 0), vec2(0, 70), vec2(1100, 60));
  auto* outline = hint->GetNode().Add<km::UiOutline>();
  outline->effectColour = vec4(0, 0, 0, 0.8f);
  outline->effectDistance = vec2(2, -2);
  tooltip = hint;
}

void LevelSelectManager::BuildCard(km::Node* root, int level, bool open, vec2 pos, vec2 size) {
  const std::string scene = GameProgress::SceneForLevel(level);
  // A race that this build does not hold must not look playable, whatever the progress says.
  const bool inBuild = km::Scenes::Has(scene);
  const bool looksOpen = open && inBuild;
  km::UiButton* card = NewButton(root, "Card_" + std::to_string(level), "", looksOpen ? CardOpen : CardLock, 0);
  km::UiRect* rt = card->GetNode().Get<km::UiRect>();
  rt->SetAnchors(kTopCentre, kTopCentre);
  rt->pivot = vec2(0.5f);
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  km::Node* node = &card->GetNode();

  km::UiImage* bar = NewImage(node, "Bar");
  bar->colour = looksOpen ? Accent : vec4(0.30f, 0.32f, 0.36f, 1);
  bar->Rect()->SetAnchors(vec2(0, 0), vec2(0, 1));
  bar->Rect()->pivot = vec2(0, 0.5f);
  bar->Rect()->sizeDelta = vec2(10, 0);

  km::UiText* num = NewText(node, "Num", std::to_string(level), RoundEven(0.4f * size.y), km::UiFontStyle::Bold,
                            km::UiAlign::MiddleCenter, looksOpen ? vec4(1) : vec4(0.40f, 0.42f, 0.46f, 1));
  num->Rect()->Stretch(vec2(0, 0.15f * size.y), vec2(0));
  km::UiText* lab = NewText(node, "Lab", "TRACK " + std::to_string(level), RoundEven(0.108f * size.y),
                            km::UiFontStyle::Bold, km::UiAlign::LowerCenter,
                            looksOpen ? vec4(0.80f, 0.83f, 0.88f, 1) : vec4(0.45f, 0.47f, 0.50f, 1));
  lab->Rect()->Stretch(vec2(0, 0.075f * size.y), vec2(0, 0.625f * size.y));

  // The player's bests on this track, along the card's top edge.
  if (looksOpen) {
    PersonalBests::Record best = PersonalBests::For(level);
    if (best.raceTime > 0 || best.bestLap > 0) {
      std::string line = best.raceTime > 0 ? "BEST " + PersonalBests::FormatTime(best.raceTime) : "";
      if (best.bestLap > 0) line += (line.empty() ? "LAP " : "  LAP ") + PersonalBests::FormatTime(best.bestLap);
      km::UiText* bests = NewText(node, "Best", line, RoundEven(0.08f * size.y), km::UiFontStyle::Bold,
                                  km::UiAlign::UpperCenter, vec4(1, 0.82f, 0.2f, 1));
      bests->Rect()->Stretch(vec2(10, 0), vec2(0, 0.05f * size.y));
    }
  }

  if (looksOpen && _boards) BuildBoardButton(node, level);

  if (!looksOpen) {
    km::UiImage* lock = NewImage(node, "Lock");
    lock->sprite = SpriteFrom(LockTex());
    lock->colour = vec4(0.78f, 0.80f, 0.85f, 0.95f);
    // In the corner, clear of the number, which stays the card's first read.
    lock->Rect()->Place(vec2(1, 1), vec2(-18, -18), vec2(56, 56));
  }

  km::Ref<LevelSelectManager> self(this);
  km::Ref<km::UiRect> cardRef(rt);
  card->AddClickListener([self, cardRef, level, open, inBuild, scene] {
    LevelSelectManager* m = self.Get();
    if (!m) return;
    if (!inBuild) m->OnMissingTapped(cardRef.Get(), level);
    else if (open) LoadingScreen::LoadRace(scene);
    else m->OnLockedTapped(cardRef.Get(), level - 1);
  });
  _cards.emplace_back(card);
}

// In the card's corner, clear of its number and name; a tap here opens the board instead of the race.
void LevelSelectManager::BuildBoardButton(km::Node* card, int level) {
  km::UiButton* top = NewButton(card, "Top", "TOP 10", vec4(0.24f, 0.26f, 0.32f, 1), 16);
  top->GetNode().Get<km::UiRect>()->Place(vec2(1, 0), vec2(-8, 8), vec2(70, 34));
  top->focusable = false;  // the keys move between the cards
  top->AddClickListener([level] { TrackBoardPanel::Open(level); });
  // The player's place on the board, once read; across from the button, the number under the
  // word so that a place among a city of riders still fits beside the track's name.
  km::UiText* rank = NewText(card, "Rank", "", 16, km::UiFontStyle::Bold, km::UiAlign::MiddleLeft, Gold);
  rank->Rect()->Place(vec2(0, 0), vec2(18, 6), vec2(64, 44));
  _ranks[static_cast<size_t>(level)] = rank;
}

// One board at a time, and only for the tracks the player has a lap on: a few small bounded reads
// that never come all at once, whatever the number of tracks.
void LevelSelectManager::FetchRanksFrom(int level) {
  for (; level <= GameProgress::TotalLevels; ++level)
    if (_ranks[static_cast<size_t>(level)].Get() && PersonalBests::For(level).bestLap > 0) break;
  if (level > GameProgress::TotalLevels) return;
  km::Ref<LevelSelectManager> self(this);
  OnlineNames::FetchTrackRank(level, [self, level](OnlineNames::TrackRank rank) {
    LevelSelectManager* m = self.Get();
    if (!m || !rank.reached) return;  // gone, or offline: the cards stay as they are
    if (km::UiText* text = m->_ranks[static_cast<size_t>(level)].Get(); text && rank.rank > 0)
      text->text = "RANK\n" + std::to_string(rank.rank);
    m->FetchRanksFrom(level + 1);
  });
}

// The grid shows that it scrolls: the row cut by the window fades into the background, the top
// fades too once scrolled, and a bar at the side shows how much of the grid is in view.
void LevelSelectManager::BuildScrollCues(km::Node* root, km::Node* scrollArea, km::UiScrollView* scroll) {
  auto fade = [&](const std::string& name, float edge, const vec4& colour) {
    km::UiImage* image = NewImage(scrollArea, name);
    vec4 clear(colour.r, colour.g, colour.b, 0);
    image->sprite = SpriteFrom(edge > 0 ? VGradient(colour, clear) : VGradient(clear, colour));
    km::UiRect* rt = image->Rect();
    rt->SetAnchors(vec2(0, edge), vec2(1, edge));
    rt->pivot = vec2(0.5f, edge);
    rt->anchoredPosition = vec2(0);
    rt->sizeDelta = vec2(0, kFadeHeight);
    return &image->GetNode();
  };
  // The window runs from 120 to 840 reference pixels up a 1080-high screen.
  _fadeAbove = fade("FadeAbove", 1, BackgroundAt(840.0f / 1080.0f));
  _fadeBelow = fade("FadeBelow", 0, BackgroundAt(120.0f / 1080.0f));

  // At the screen's right edge, level with the window: a 4:3 screen is narrower than the grid's
  // area, and a bar at the area's own edge would lie off it.
  km::UiRect* bar = km::UiRect::Create(root, "GridScrollbar");
  bar->Place(vec2(1, 0.5f), vec2(-8, -60), vec2(10, 696));
  bar->GetNode().Add<km::UiImage>()->colour = vec4(1, 1, 1, 0.08f);
  km::UiRect* area = km::UiRect::Create(&bar->GetNode(), "SlidingArea");
  area->Stretch();
  km::UiRect* handle = km::UiRect::Create(&area->GetNode(), "Handle");
  handle->Stretch();
  handle->GetNode().Add<km::UiImage>()->colour = Accent;
  auto* scrollbar = bar->GetNode().Add<km::UiScrollbar>();
  scrollbar->handleRect = handle;
  scroll->verticalScrollbar = scrollbar;
  scroll->autoHideVerticalScrollbar = true;
  _scroll = scroll;
  UpdateScrollCues();
}

void LevelSelectManager::UpdateScrollCues() {
  km::UiScrollView* scroll = _scroll.Get();
  if (!scroll) return;
  km::UiBox content = scroll->ContentBox(), view = scroll->ViewBox();
  auto show = [](km::Ref<km::Node>& node, bool on) {
    if (km::Node* n = node.Get(); n && n->ActiveSelf() != on) n->SetActive(on);
  };
  show(_fadeAbove, content.max.y > view.max.y + kCueMargin);
  show(_fadeBelow, content.min.y < view.min.y - kCueMargin);
}

km::UiButton* LevelSelectManager::Card(int level) const {
  // Levels out of range give null, and so does any level before the cards are built.
  if (level < 1 || level > static_cast<int>(_cards.size())) return nullptr;
  return _cards[level - 1].Get();
}

// --- hints and the shake -------------------------------------------------------------------------

void LevelSelectManager::ShowHint(const std::string& text) {
  km::UiText* hint = tooltip.Get();
  if (!hint) return;
  hint->text = text;
  hint->colour = Gold;
  hint->FadeAlpha(1, 0);  // cancels a fade that is running or over
  // Each new hint restarts the full time, even while an earlier one is still showing.
  tooltipTimer = kHintSeconds;
}

// Puts a card that is still swinging back in its place and forgets it; with no shake running it
// changes nothing. Without this step a second tap would make Shake record a displaced position as
// the rest position, and the card would wander with repeated taps.
void LevelSelectManager::StopShake() {
  if (_shake) StopRoutine(_shake);
  _shake = 0;
  if (km::UiRect* card = _shakingCard.Get()) card->anchoredPosition = _shakeRest;
  _shakingCard.Reset();
}

void LevelSelectManager::OnLockedTapped(km::UiRect* card, int prevLevel) {
  ShowHint("Finish Track " + std::to_string(prevLevel) + " in the TOP " +
           std::to_string(GameProgress::TopRankToUnlock) + " to unlock this");
  StopShake();
  // A null card still gets its hint, only without the shake.
  if (card) _shake = StartRoutine(Shake(km::Ref<km::UiRect>(card)));
}

void LevelSelectManager::OnMissingTapped(km::UiRect* card, int level) {
  km::Log(km::Str("track select: track ", level, " is not in this build"));
  ShowHint("Track " + std::to_string(level) + " is coming soon");
  StopShake();
  if (card) _shake = StartRoutine(Shake(km::Ref<km::UiRect>(card)));
}

// Swings the card sideways for 0.4 s, with a reach that shrinks evenly from 14 to 0; at 0.2 s it
// is at most 7. The Ref is taken by value, so the routine keeps its own copy across frames. The
// card must exist at the start, which both callers check; later it may vanish.
km::Routine LevelSelectManager::Shake(km::Ref<km::UiRect> card) {
  _shakingCard = card;
  _shakeRest = card->anchoredPosition;
  float t = 0;
  while (t < kShakeSeconds) {
    t += km::Time::Delta();
    if (km::UiRect* c = card.Get())
      c->anchoredPosition = _shakeRest + vec2(std::sin(60 * t) * 14 * (1 - t / kShakeSeconds), 0);
    co_await km::NextFrame{};
  }
  // The last step can carry t past 0.4, which leaves a small offset, so the exact rest position is
  // set here.
  if (km::UiRect* c = card.Get()) c->anchoredPosition = _shakeRest;
  // Clearing both fields tells a later StopShake that there is nothing left to stop or move back.
  _shakingCard.Reset();
  _shake = 0;
}

void LevelSelectManager::Tick() {
  UpdateScrollCues();
  if (tooltipTimer <= 0) return;
  tooltipTimer -= km::Time::Delta();
  if (tooltipTimer <= 0)
    if (km::UiText* hint = tooltip.Get()) hint->FadeAlpha(0, kHintFade, true);
}

km::UiButton* LevelSelectManager::BackButton() const { return _back.Get(); }
