/*
 * Builds the advert screen as a tree of UI nodes and runs it until it closes. Open fills in the
 * view, lets Build create the widgets and then stops game time and the input axes. From there Tick
 * works on the real clock: it notes the end of a rewarded card, has Refresh move the bar and
 * change the texts, and decides whether to close. Close and OnDestroy share Resume, with closed_
 * making sure that the hold is undone by just one of them. Widgets that change later are kept as
 * Refs and tested for null before use.
 */
#include "platform/ads/AdCard.h"

#include <algorithm>
#include <cmath>

#include "platform/ads/AdService.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"

namespace km::ads {
namespace {

const vec4 kBackdrop{0.02f, 0.02f, 0.03f, 0.93f};
const vec4 kPanel{0.09f, 0.10f, 0.13f, 1};
const vec4 kTextMain{0.96f, 0.97f, 0.99f, 1};
const vec4 kTextDim{0.62f, 0.66f, 0.74f, 1};
const vec4 kTag{0.98f, 0.78f, 0.18f, 1};
const vec4 kTrack{0.20f, 0.22f, 0.27f, 1};
const vec4 kFill{0.98f, 0.78f, 0.18f, 1};
const vec4 kEarned{0.30f, 0.85f, 0.42f, 1};
constexpr vec2 kCardSize{1560, 900};
constexpr float kTrackWidth = 1440;
constexpr float kAppearSeconds = 0.18f;

// A white rounded rectangle with a soft one-pixel edge, tinted by the image colour. Drawn at
// the proportions it is shown at, so the corners stay round when stretched.
std::shared_ptr<Sprite> RoundedSprite(int w, int h, float radius, float topShade = 1, float bottomShade = 1) {
  auto texture = std::make_shared<Texture>(w, h, false, "AdRounded");
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      // dx and dy measure how far the pixel centre lies beyond the corner circle's centre, and are
      // 0 along the straight sides. With radius 8, pixel (2, 2) has dx = dy = 5.5, a distance of
      // 7.78, so edge is 0.22 and alpha 0.72; pixel (0, 0) is 10.6 away and comes out fully
      // transparent.
      float dx = std::max({radius - px, px - (w - radius), 0.0f});
      float dy = std::max({radius - py, py - (h - radius), 0.0f});
      float edge = radius - std::sqrt(dx * dx + dy * dy);
      float alpha = std::clamp(edge + 0.5f, 0.0f, 1.0f);
      // Row 0 counts as the bottom: the shade runs from about bottomShade there to about topShade
      // in the last row.
      float shade = bottomShade + (topShade - bottomShade) * (py / h);
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = Texture::ToByte(shade);
      p[3] = Texture::ToByte(alpha);
    }
  texture->SetPixelsRgba8(rgba);
  texture->wrap = TextureWrap::Clamp;
  texture->Apply();
  return Sprite::Create(texture);
}

// Pixel sizes are a fraction of the shown sizes. The panel's 312x180 is a fifth of the 1560x900
// card, so its radius of 8 pixels shows as 40 units; a change to kCardSize needs the same
// proportions here.
struct CardArt {
  std::shared_ptr<Sprite> panel = RoundedSprite(312, 180, 8, 1.0f, 0.86f);
  std::shared_ptr<Sprite> pill = RoundedSprite(152, 40, 20, 1.0f, 0.82f);
  std::shared_ptr<Sprite> circle = RoundedSprite(64, 64, 32);
  std::shared_ptr<Sprite> bar = RoundedSprite(360, 4, 2);
};

// Made once per run, when the first card opens.
const CardArt& Art() {
  static CardArt art;
  return art;
}

// Touches are off unless asked for, so decoration does not take a tap meant for a button. Only the
// backdrop, the panel and the close circle ask for them.
UiImage* AddImage(Node* parent, const std::string& name, std::shared_ptr<Sprite> sprite, const vec4& colour,
                  bool touchTarget = false) {
  UiRect* rect = UiRect::Create(parent, name);
  auto* image = rect->GetNode().Add<UiImage>();
  image->sprite = std::move(sprite);
  image->colour = colour;
  image->touchTarget = touchTarget;
  return image;
}

// Text takes no touches, because the close label lies over its button. A long creative text wraps
// inside its rectangle and is cut off at the bottom instead of running over its neighbours.
UiText* AddText(Node* parent, const std::string& name, const std::string& content, int size, UiAlign align,
                const vec4& colour, bool shadow = true) {
  UiRect* rect = UiRect::Create(parent, name);
  auto* text = rect->GetNode().Add<UiText>();
  text->text = content;
  text->richText = false;  // creatives come from outside: shown exactly as written
  text->font = UiFont::Default();
  text->fontSize = size;
  text->fontStyle = UiFontStyle::Bold;
  text->alignment = align;
  text->colour = colour;
  text->horizontalOverflow = UiHorizontalOverflow::Wrap;
  text->verticalOverflow = UiVerticalOverflow::Truncate;
  text->touchTarget = false;
  if (shadow) {
    auto* s = rect->GetNode().Add<UiShadow>();
    s->effectColour = vec4(0, 0, 0, 0.6f);
    s->effectDistance = vec2(2, -3);
  }
  return text;
}

// Cubic ease: fast at first, slow at the end, so t = 0.5 already gives 0.875. The clamp holds the
// result at 1 once the time is past.
float EaseOut(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return 1 - (1 - t) * (1 - t) * (1 - t);
}

}  // namespace

// The canvas node owns the returned view, so callers must not delete it. The unit is kept as a
// plain pointer and has to outlive the card.
AdCardView* AdCardView::Open(World& world, AdUnit& unit, AdCreative creative, const AdSettings& settings) {
  UiCanvas* canvas = UiCanvas::Create(nullptr, "AdCard", kDrawOrder);
  world.KeepAcrossLoads(&canvas->GetNode());
  auto* view = canvas->GetNode().Add<AdCardView>();
  // These fields come before Build, which reads the format, the creative and the settings and ends
  // in a Refresh that needs openedAt_.
  view->unit_ = &unit;
  view->format_ = unit.Format();
  view->creative_ = std::move(creative);
  view->settings_ = settings;
  view->openedAt_ = world.GetClock().realTime;
  view->Build();
  // The old scale has to be read before it is set to 0, or Resume would put back 0 and leave the
  // game frozen.
  view->resumeScale_ = world.GetClock().timeScale;
  world.GetClock().timeScale = 0;
  Input::SetAxesSuspended(true);
  UiEventDispatcher::Ensure();
  return view;
}

double AdCardView::Elapsed() const { return GetWorld().GetClock().realTime - openedAt_; }

// The one gate for the cross, Escape and autoClose alike. It turns false again once the card has
// closed, so a second request does nothing.
bool AdCardView::CanClose() const {
  return !closed_ && (format_ == AdFormat::Rewarded || Elapsed() >= settings_.closeAfter);
}

void AdCardView::Build() {
  const CardArt& art = Art();
  Node* root = &GetNode();
  // The backdrop takes every touch, so nothing behind the card can be pressed.
  AddImage(root, "Backdrop", nullptr, kBackdrop, true)->Rect()->Stretch();

  UiImage* panel = AddImage(root, "Card", art.panel, kPanel, true);
  panel->Rect()->Place(vec2(0.5f), vec2(0), kCardSize);
  Node* card = &panel->GetNode();
  // Only the card itself is kept for the opening growth; the backdrop and the close button hang
  // from the root and keep their size.
  panel_ = panel->Rect();

  UiImage* stripe = AddImage(card, "Stripe", art.bar, creative_.accent);
  stripe->Rect()->SetAnchors(vec2(0, 1), vec2(1, 1));
  stripe->Rect()->pivot = vec2(0.5f, 1);
  stripe->Rect()->anchoredPosition = vec2(0, 0);
  // Anchored to both sides, the stripe takes its width relative to the card: 1560 - 80 = 1480, the
  // same as the picture's.
  stripe->Rect()->sizeDelta = vec2(-80, 10);

  UiImage* picture = AddImage(card, "Picture", nullptr, vec4(1));
  picture_ = picture;
  // A house ad's poster is painted when the card is first going to be seen: a run that draws no
  // frame (a headless race) never holds its megabytes.
  if (GetWorld().DrawnSoon()) ShowPicture();
  picture->preserveAspect = true;
  picture->Rect()->Place(vec2(0.5f, 1), vec2(0, -40), vec2(1480, 600));
  picture->Rect()->pivot = vec2(0.5f, 1);

  UiImage* tag = AddImage(card, "Tag", art.pill, kTag);
  tag->Rect()->Place(vec2(0, 1), vec2(72, -72), vec2(format_ == AdFormat::Rewarded ? 250 : 92, 50));
  tag->Rect()->pivot = vec2(0, 1);
  AddText(&tag->GetNode(), "Label", format_ == AdFormat::Rewarded ? "REWARDED AD" : "AD", 26, UiAlign::MiddleCenter,
          vec4(0.10f, 0.08f, 0.02f, 1), false)
      ->Rect()->Stretch();

  UiText* title = AddText(card, "Title", creative_.title, 58, UiAlign::MiddleLeft, kTextMain);
  title->Rect()->Place(vec2(0, 0), vec2(60, 162), vec2(960, 80));
  title->Rect()->pivot = vec2(0, 0.5f);
  UiText* sponsor = AddText(card, "Sponsor", "Sponsored", 28, UiAlign::MiddleLeft, kTextDim, false);
  sponsor->fontStyle = UiFontStyle::Normal;
  sponsor->Rect()->Place(vec2(0, 0), vec2(62, 100), vec2(600, 40));
  sponsor->Rect()->pivot = vec2(0, 0.5f);

  UiImage* cta = AddImage(card, "CallToAction", art.pill, creative_.accent);
  cta->Rect()->Place(vec2(1, 0), vec2(-60, 130), vec2(460, 116));
  cta->Rect()->pivot = vec2(1, 0.5f);
  AddText(&cta->GetNode(), "Label", creative_.callToAction, 42, UiAlign::MiddleCenter, kTextMain)->Rect()->Stretch();

  // This is (750, 420) from the centre, 30 units inside the card's top right corner, so the ring
  // of 104 stands out 22 units beyond the card. The circle of 96 on top of it leaves a rim of 4.
  const vec2 closeAt(kCardSize.x / 2 - 30, kCardSize.y / 2 - 30);
  AddImage(root, "CloseRing", art.circle, vec4(0.96f, 0.97f, 0.99f, 0.9f))->Rect()->Place(vec2(0.5f), closeAt, vec2(104));
  UiImage* closeBack = AddImage(root, "Close", art.circle, vec4(0.04f, 0.05f, 0.07f, 1), true);
  closeBack->Rect()->Place(vec2(0.5f), closeAt, vec2(96));
  auto* button = closeBack->GetNode().Add<UiButton>();
  button->targetGraphic = closeBack;
  button->colours.disabled = button->colours.normal;  // the countdown is part of the design, not greyed out
  // The listener may hold this because the button sits on a child node of the view's own node.
  button->AddClickListener([this] { RequestClose(); });
  closeButton_ = button;
  UiText* closeLabel = AddText(&closeBack->GetNode(), "Label", "", 46, UiAlign::MiddleCenter, kTextMain, false);
  closeLabel->Rect()->Stretch();
  closeLabel_ = closeLabel;

  if (format_ == AdFormat::Rewarded) {
    UiImage* track = AddImage(card, "Progress", art.bar, kTrack);
    track->Rect()->Place(vec2(0.5f, 0), vec2(0, 36), vec2(kTrackWidth, 16));
    UiImage* fill = AddImage(&track->GetNode(), "Fill", art.bar, kFill);
    // Both anchors are on the left edge, so sizeDelta.x is the fill's full width and Refresh can
    // set it directly, while the height follows the track.
    fill->Rect()->SetAnchors(vec2(0, 0), vec2(0, 1));
    fill->Rect()->pivot = vec2(0, 0.5f);
    fill->Rect()->sizeDelta = vec2(0, 0);
    progressFill_ = fill->Rect();
    UiText* status = AddText(card, "Status", "", 34, UiAlign::MiddleRight, kTextMain);
    status->Rect()->Place(vec2(1, 1), vec2(-150, -72), vec2(700, 56));
    status->Rect()->pivot = vec2(1, 1);
    status_ = status;
  }
  // Fills in the texts left empty above, so the first frame already shows the right ones.
  Refresh();
}

void AdCardView::Refresh() {
  float t = static_cast<float>(Elapsed());
  // Grows from 0.94 to full size in 0.18 s; halfway, at 0.09 s, the scale is already 0.9925.
  float grow = 0.94f + 0.06f * EaseOut(t / kAppearSeconds);
  if (UiRect* card = panel_.Get()) card->SetScale(grow);

  int second;
  if (format_ == AdFormat::Interstitial) {
    // With closeAfter 5 and 3.2 s gone, ceil(1.8) shows 2. The lower bound of 1 reserves 0 for a
    // card that may be closed.
    second = CanClose() ? 0 : std::max(1, static_cast<int>(std::ceil(settings_.closeAfter - Elapsed())));
  } else {
    float left = settings_.rewardSeconds - t;
    // -2 stands for "earned". It differs from every countdown value and from the initial -1, so
    // reaching the end gets past the check below even when 0 was the last value.
    second = reachedEnd_ ? -2 : std::max(0, static_cast<int>(std::ceil(left)));
    if (UiRect* fill = progressFill_.Get())
      fill->sizeDelta.x = kTrackWidth * std::clamp(t / settings_.rewardSeconds, 0.0f, 1.0f);
  }
  // The scale and the bar move every frame and so must be set above this return.
  if (second == shownSecond_) return;  // texts change once a second, not every frame
  shownSecond_ = second;
  // An interstitial counts down on its close button; a rewarded card may be closed at any time.
  bool countdown = format_ == AdFormat::Interstitial && second > 0;
  if (UiText* label = closeLabel_.Get()) label->text = countdown ? std::to_string(second) : "\u00d7";
  // For an interstitial, second drops to 0 in the same Refresh in which CanClose turns true, so
  // the button is enabled on time despite the early return.
  if (UiButton* close = closeButton_.Get()) close->interactable = CanClose();
  if (UiText* status = status_.Get()) {
    if (reachedEnd_) {
      status->text = "REWARD EARNED";
      status->colour = kEarned;
      if (UiRect* fill = progressFill_.Get()) fill->GetNode().Get<UiImage>()->colour = kEarned;
    } else {
      status->text = Str("Reward in ", std::max(second, 1), " s");
    }
  }
}

void AdCardView::ShowPicture() {
  // Set even if no picture comes back, so that Tick does not ask for it again each frame.
  pictureShown_ = true;
  UiImage* picture = picture_.Get();
  std::shared_ptr<Texture> painted = creative_.Picture();
  if (picture && painted) picture->sprite = Sprite::Create(painted);
}

void AdCardView::Tick() {
  if (closed_) return;
  if (!pictureShown_ && GetWorld().DrawnSoon()) ShowPicture();
  // This stands before Refresh and the autoClose test, so that both see the end in the frame it is
  // reached. The flag lets the service hear of it once.
  if (format_ == AdFormat::Rewarded && !reachedEnd_ && Elapsed() >= settings_.rewardSeconds) {
    reachedEnd_ = true;
    // Find, not Get: the unit lives inside the service, so unit_ may be used only while a service
    // exists, and none should be created here.
    if (AdService* service = AdService::Find()) service->CardReachedEnd(*unit_);
  }
  Refresh();
  // A scene load takes the scene's touch dispatcher with it; the card still needs one.
  UiEventDispatcher::Ensure();
  // A rewarded card may be closed from its first frame, so autoClose also waits for the end;
  // without this it would close at once and earn nothing.
  bool done = format_ == AdFormat::Interstitial || reachedEnd_;
  if ((Input::KeyDown(Key::Escape) || (settings_.autoClose && done)) && CanClose()) Close();
}

void AdCardView::RequestClose() {
  if (CanClose()) Close();
}

void AdCardView::Resume() {
  Input::SetAxesSuspended(false);
  GetWorld().GetClock().timeScale = resumeScale_;
}

void AdCardView::Close() {
  // Set first, so that OnDestroy does not resume a second time and overwrite a time scale the game
  // has chosen since.
  closed_ = true;
  Resume();
  if (AdService* service = AdService::Find()) service->CardClosed(*unit_);
  GetWorld().Destroy(&GetNode());
}

void AdCardView::OnDestroy() {
  // Covers a node destroyed by something other than Close; the game would otherwise stay stopped
  // with its axes suspended.
  if (!closed_) Resume();
}

}  // namespace km::ads
