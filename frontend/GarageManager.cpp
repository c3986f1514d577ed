/*
 * Runs the garage screen: the player picks a motor and its accessories, sees them on a turning
 * bike, and starts the race or unlocks the motor through an ad. The choice lives in four numbers
 * counted from 1 (motor, wheels, exhaust, engine). The selection methods change them and then call
 * Apply, which dresses the bike and goes on to Refresh for the labels and to UpdatePurchaseButtons
 * for the bottom button. OnStart builds the labels before the first Apply, and Tick then runs the
 * name animation and the turntable. StartRace copies the numbers to GarageSelection before it
 * loads the race scene.
 */
#include "frontend/GarageManager.h"

#include <algorithm>
#include <cmath>

#include "ads/RewardAdsController.h"
#include "bikes/BikeVariantRandomizer.h"
#include "frontend/IntroDialogUI.h"
#include "frontend/SettingsPanel.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Prefs.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/render/Environment.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"
#include "profile/GarageSelection.h"
#include "profile/OnlineNames.h"
#include "profile/PlayerProfile.h"
#include "screens/ScreenKit.h"
#include "screens/Theme.h"

using km::vec2;
using km::vec4;

// Indexed by motorIdx - 1, so the order here must follow the motor numbers 1 to 10 used for the
// bike and the saved purchases.
const std::array<const char*, 10> GarageManager::MotorNames = {
    "SUPR4 X", "SUPR4 BOOST", "M1O R", "M1O TURBO", "S4TR14 R", "S4TR1A NOS", "N1NJ4 R", "N1NJ4 GP", "N1TR0 R", "N1TR0 GP"};

const vec4 GarageManager::Accent = theme::Accent;
const vec4 GarageManager::PanelTop{0.10f, 0.11f, 0.14f, 0.90f};
const vec4 GarageManager::PanelBottom{0.03f, 0.03f, 0.05f, 0.95f};
const vec4 GarageManager::TextMain = theme::TextMain;
const vec4 GarageManager::TextMuted = theme::TextMuted;
const vec4 GarageManager::RowBg = theme::RowBg;

namespace {
const vec2 kTopLeft{0, 1}, kBottomLeft{0, 0};
// Time nameAnim takes to run from 1 down to 0.
constexpr float kNamePopSeconds = 0.18f;
constexpr float kLabelInset = 18.0f;  // reference pixels between a big button's edge and its label

// Gives "skin3" for motor 3. Purchases are stored under these keys, so another format would lose
// track of motors already unlocked.
std::string SkinKey(int idx) { return "skin" + std::to_string(idx); }

// Pass touches = false for decoration: an image that takes touches counts as UI and keeps a drag
// from reaching the turntable.
km::UiImage* NewImage(km::Node* parent, const std::string& name, const vec4& colour, bool touches) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  auto* image = rt->GetNode().Add<km::UiImage>();
  image->colour = colour;
  image->touchTarget = touches;
  return image;
}

void TopLeft(km::UiRect* rt, vec2 pos, vec2 size) { rt->Place(kTopLeft, pos, size); }
void CenterLeft(km::UiRect* rt, vec2 pos, vec2 size) { rt->Place(vec2(0, 0.5f), pos, size); }
void CenterRight(km::UiRect* rt, vec2 pos, vec2 size) { rt->Place(vec2(1, 0.5f), pos, size); }
}  // namespace

// --- small rules ---------------------------------------------------------------------------

int GarageManager::Cyc(int v, int min, int max, int dir) {
  // Made for steps of one: in 1..10, 10 + 1 = 11 gives 1 and 1 - 1 = 0 gives 10. A larger step
  // past an end also lands on the opposite end, with no remainder carried over.
  int r = v + dir;
  if (r > max) return min;
  if (r < min) return max;
  return r;
}

bool GarageManager::IsMotorSold(int idx) {
  // The first motor is owned from the start and needs no saved key.
  if (idx <= 1) return true;
  return km::Prefs::GetInt(SkinKey(idx), 0) == SOLD;
}

std::string GarageManager::Track(const std::string& text) {
  // A thin space between characters (not bytes: a multi-byte character stays whole).
  static const std::string kThin = "\u2009";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx. In the two bytes C3 A9 the second gives A9
    // & C0 = 80, so no space goes between them, while "AB" becomes A, thin space, B.
    bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (i > 0 && !continuation) out += kThin;
    out.push_back(text[i]);
  }
  return out;
}

bool GarageManager::IsPointerOverUI() {
  km::UiEventDispatcher* events = km::UiEventDispatcher::Current();
  // Without a dispatcher the answer is false, and a press then counts as one on the scene.
  return events && events->IsAnyPointerOverUi();
}

// May leave _rewardAds empty when neither lookup finds a controller; OnBuyMotorClicked therefore
// looks again before it gives up.
void GarageManager::rewardAdsControllerFind() {
  RewardAdsController* ads = RewardAdsController::instance();
  if (!ads) ads = GetWorld().FindFirst<RewardAdsController>();
  _rewardAds = ads;
}

// --- selection -------------------------------------------------------------------------------

void GarageManager::SelectMotor(int dir) {
  motorIdx = Cyc(motorIdx, 1, 10, dir);
  // Picking another motor drops the accessory choices made for the previous one. This comes before
  // Apply so that the bike is dressed once, with the new set.
  ApplyMotorDefaults();
  nameAnim = 1;
  Apply();
}

void GarageManager::ApplyMotorDefaults() {
  // Wheels and exhaust share the motor's 1 to 10 numbering, so a motor's own parts carry its
  // number; the engine takes its livery number instead.
  wheelIdx = knalIdx = motorIdx;
  engineIdx = LiveryFromIdx(motorIdx);
}

// The one way from the numbers to the screen: call it after changing any of them. The labels are
// refreshed even when there is no bike to dress.
void GarageManager::Apply() {
  if (BikeVariantRandomizer* b = bike.Get())
    b->ApplyConfig(ModelFromIdx(motorIdx), LiveryFromIdx(motorIdx), ModelFromIdx(wheelIdx), LiveryFromIdx(wheelIdx),
                   ModelFromIdx(knalIdx), LiveryFromIdx(knalIdx), engineIdx);
  Refresh();
}

void GarageManager::Refresh() {
  // The clamp keeps the lookup inside the ten names should motorIdx ever be out of range: 0 shows
  // the first name, 11 the last.
  if (km::UiText* t = vMotor.Get()) t->text = Track(MotorNames[std::clamp(motorIdx - 1, 0, 9)]);
  if (km::UiText* t = vPos.Get()) t->text = std::to_string(motorIdx) + " / 10";
  if (km::UiText* t = lWheel.Get()) t->text = std::to_string(wheelIdx) + " / 10";
  if (km::UiText* t = lKnal.Get()) t->text = std::to_string(knalIdx) + " / 10";
  if (km::UiText* t = lEngine.Get()) t->text = std::to_string(engineIdx) + " / 2";
  UpdatePurchaseButtons();
}

void GarageManager::StepWheels() {
  wheelIdx = Cyc(wheelIdx, 1, 10, 1);
  Apply();
}
void GarageManager::StepExhaust() {
  knalIdx = Cyc(knalIdx, 1, 10, 1);
  Apply();
}
// With a range of 1 to 2 this switches between the two engines.
void GarageManager::StepEngine() {
  engineIdx = Cyc(engineIdx, 1, 2, 1);
  Apply();
}

// START and BUY lie on the same spot, so exactly one of them may be active. Just the motor's own
// number decides; wheels, exhaust and engine are not looked at.
void GarageManager::UpdatePurchaseButtons() {
  bool owned = IsMotorSold(motorIdx);
  if (km::UiButton* b = _startButton.Get()) b->GetNode().SetActive(owned);
  if (km::UiButton* b = _buyButton.Get()) b->GetNode().SetActive(!owned);
}

// --- buying and starting ---------------------------------------------------------------------

void GarageManager::OnBuyMotorClicked() {
  if (!_rewardAds) rewardAdsControllerFind();
  // Showing the ad does not unlock anything by itself; the purchase is recorded in
  // OnMotorPurchased.
  if (RewardAdsController* ads = _rewardAds.Get()) ads->ShowRewardAds();
}

void GarageManager::OnMotorPurchased() {
  km::Prefs::SetInt(SkinKey(motorIdx), SOLD);
  // Flushed at once instead of waiting for a later save, so the unlock is handed to storage before
  // the START button appears.
  km::Prefs::Flush();
  UpdatePurchaseButtons();
}

// Does not check ownership itself: it relies on UpdatePurchaseButtons hiding the button for a
// motor that is not owned.
void GarageManager::StartRace() {
  GarageSelection::Set(ModelFromIdx(motorIdx), LiveryFromIdx(motorIdx), ModelFromIdx(wheelIdx),
                       LiveryFromIdx(wheelIdx), ModelFromIdx(knalIdx), LiveryFromIdx(knalIdx), engineIdx);
  PlayerProfile::RecordBikeUse(motorIdx);
  PlayerProfile::RecordRace();
  // Comes after the two records above, so that the profile is pushed with this race and bike
  // already counted.
  OnlineNames::PushProfile();
  OnlineNames::LogEvent("race_start", "bike", motorIdx);
  GetWorld().LoadScene(raceSceneName);
}

// --- lifecycle -------------------------------------------------------------------------------

void GarageManager::OnCreate() { rewardAdsControllerFind(); }

void GarageManager::OnStart() {
  km::Environment& env = km::Environment::Current();
  // With no sky set, the scene's current one stays. Sky and intensity are both in place before
  // RefreshAmbient is called.
  if (ambientSkybox) env.sky = ambientSkybox;
  env.ambientIntensity = ambientIntensity;
  env.RefreshAmbient();

  font = screenkit::Font();
  // A bike assigned beforehand wins; the lookup by node name is the fallback. If that fails too,
  // the screen still works, without a bike to dress.
  if (!bike) {
    if (km::Node* n = GetWorld().FindNode("DisplayBike", true)) bike = n->Get<BikeVariantRandomizer>();
  }
  // Without a separate turntable the bike's own node is turned.
  if (!turntable && bike) turntable = &bike->GetNode();
  // Needs font from above, and must come before Apply, whose Refresh writes into the labels made
  // here.
  BuildUI();
  ApplyMotorDefaults();
  Apply();
  IntroDialogUI::Ensure();
}

void GarageManager::Tick() {
  TickNamePop();
  TickTurntable();
}

// Lets a newly chosen name start slightly large and faint and settle. At nameAnim 1 the scale is
// 1.07 and the alpha 0.45; at 0.5 they are 1.035 and 0.725.
void GarageManager::TickNamePop() {
  km::UiText* name = vMotor.Get();
  if (!name || nameAnim <= 0) return;
  // Stopping at exactly 0 makes the last pass write scale 1 and alpha 1 before the early return
  // above takes over.
  nameAnim = std::max(0.0f, nameAnim - km::Time::Delta() / kNamePopSeconds);
  name->Rect()->SetScale(1.0f + 0.07f * nameAnim);
  name->colour.a = 1.0f - 0.55f * nameAnim;
}

void GarageManager::TickTurntable() {
  km::Node* table = turntable.Get();
  if (!table) return;
  // The UI is tested just at the press: a drag begun on the scene goes on when the pointer crosses
  // the panel, and one begun on the panel does not turn the bike.
  if (km::Input::PointerDown() && !IsPointerOverUI())
    dragging = true;
  else if (km::Input::PointerUp())
    dragging = false;
  // By the distance in the screen's reference pixels: a swipe across the view turns the bike
  // about once on a phone's dense screen as on a monitor.
  km::UiCanvas* canvas = _canvas.Get();
  // The lower bound keeps the division below from hitting zero. At a factor of 2, a move of 300
  // screen pixels counts as 150.
  float scale = canvas ? std::max(canvas->ScaleFactor(), 1e-3f) : 1.0f;
  // Pointer movement is already an amount per frame, so just the idle spin is multiplied by the
  // frame time. A finger held still gives 0 degrees and stops the bike.
  float degrees = dragging && km::Input::PointerHeld() ? -km::Input::PointerDelta().x / scale * dragSpeed
                                                       : rotateSpeed * km::Time::Delta();
  // The new turn is multiplied on the left, so it goes about the world's up axis even if the table
  // itself is tilted.
  table->SetRotation(km::AngleAxis(degrees, km::kUp) * table->Rotation());
}

// --- the screen ------------------------------------------------------------------------------

std::shared_ptr<km::Sprite> GarageManager::VGradientSprite(const vec4& top, const vec4& bottom) {
  // One pixel wide is enough, as the colour changes from top to bottom only; the image stretches
  // it sideways.
  return screenkit::SpriteOf(screenkit::VerticalGradientTexture(top, bottom, 1, 128, "GarageGradient"));
}

std::shared_ptr<km::Sprite> GarageManager::VignetteSprite() {
  auto texture = std::make_shared<km::Texture>(256, 256, false, "GarageVignette");
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Distance from the centre, scaled so that a corner, hypot(0.5, 0.5) = 0.7071, gives 1.
      float d = std::hypot(x / 255.0f - 0.5f, y / 255.0f - 0.5f) / 0.7071f;
      // Clear up to d = 0.45, then eased by the smoothstep below to an alpha of 0.55 in the
      // corners. The middle of an edge has d of about 0.71, t of about 0.47 and an alpha of about
      // 0.25.
      float t = km::Clamp01((d - 0.45f) / 0.55f);
      texture->SetPixel(x, y, vec4(0, 0, 0, 0.55f * t * t * (3 - 2 * t)));
    }
  return screenkit::SpriteOf(texture);
}

void GarageManager::StyleButton(km::UiButton& b, const vec4& pressedTint) {
  b.transition = km::UiTransition::ColourTint;
  // The resting tint is a little dark, which leaves room for the highlighted state to look
  // brighter at full white.
  b.colours.normal = vec4(0.82f, 0.82f, 0.82f, 1);
  b.colours.highlighted = vec4(1);
  b.colours.pressed = pressedTint;
  b.colours.selected = vec4(1);
  b.colours.fadeDuration = 0.08f;
}

// pos is the offset from the parent's top left corner, with y negative downwards. Callers that
// need another box place the returned text's rect again. Use track = false for single glyphs and
// for texts that Refresh fills in later.
km::UiText* GarageManager::Label(km::Node* parent, const std::string& content, vec2 pos, int align, int size,
                                 const vec4& color, float width, bool track) {
  km::UiRect* rt = km::UiRect::Create(parent, "Label");
  TopLeft(rt, pos, vec2(width, 70));
  auto* text = rt->GetNode().Add<km::UiText>();
  text->text = track ? Track(content) : content;
  text->font = font;
  text->fontSize = size;
  text->fontStyle = km::UiFontStyle::Bold;
  text->alignment = static_cast<km::UiAlign>(align);
  text->colour = color;
  text->horizontalOverflow = km::UiHorizontalOverflow::Overflow;
  text->verticalOverflow = km::UiVerticalOverflow::Overflow;
  text->richText = false;  // our own labels; nothing in them is markup
  // Lets taps pass through the text to the button it lies on.
  text->touchTarget = false;
  screenkit::FitToBox(text);  // the longer motor names and BUY MOTOR WITH ADS are wider than the panel
  auto* shadow = rt->GetNode().Add<km::UiShadow>();
  shadow->effectColour = vec4(0, 0, 0, 0.65f);
  shadow->effectDistance = vec2(1.5f, -1.5f);
  return text;
}

km::UiButton* GarageManager::NewButton(km::Node* parent, const std::string& name, vec2 pos, vec2 size, vec2 anchor,
                                       vec2 pivot) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  // Both anchors on one point give the button a fixed size, whatever the size of its parent.
  rt->SetAnchors(anchor, anchor);
  rt->pivot = pivot;
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  auto* image = rt->GetNode().Add<km::UiImage>();
  auto* button = rt->GetNode().Add<km::UiButton>();
  button->targetGraphic = image;
  return button;
}

km::UiButton* GarageManager::ArrowButton(km::Node* parent, vec2 pos, const std::string& glyph) {
  km::UiButton* b = NewButton(parent, "Arrow_" + glyph, pos, vec2(64, 64), kTopLeft, kTopLeft);
  b->GetNode().Get<km::UiImage>()->colour = RowBg;
  StyleButton(*b, vec4(1, 0.55f, 0.55f, 1));
  km::UiText* t = Label(&b->GetNode(), glyph, vec2(0), static_cast<int>(km::UiAlign::MiddleCenter), 40, Accent, 64, false);
  // Replaces the top-left box from Label, so the glyph is centred on the whole button.
  t->Rect()->Stretch();
  return b;
}

// Returns the value text at the right, left empty here; the caller keeps it so that Refresh can
// write the current number into it.
km::UiText* GarageManager::AccessoryRow(km::Node* parent, float y, const std::string& label,
                                        void (GarageManager::*onClick)()) {
  km::UiButton* row = NewButton(parent, "Row_" + label, vec2(LeftPad, y), vec2(ContentW, 76), kTopLeft, kTopLeft);
  row->GetNode().Get<km::UiImage>()->colour = RowBg;
  StyleButton(*row, vec4(1, 0.6f, 0.6f, 1));
  // The listener keeps a Ref, not this, so a click that comes after the manager is gone does
  // nothing.
  km::Ref<GarageManager> self(this);
  row->AddClickListener([self, onClick] {
    if (GarageManager* g = self.Get()) (g->*onClick)();
  });
  km::Node* node = &row->GetNode();
  km::UiText* name = Label(node, label, vec2(0), static_cast<int>(km::UiAlign::MiddleLeft), 30, TextMain, 309.6f, true);
  // Label anchors to the top left; this and the two placements below move the texts to the row's
  // middle height, at its left and right ends.
  CenterLeft(name->Rect(), vec2(28, 0), vec2(309.6f, 76));
  name->Rect()->pivot = vec2(0, 0.5f);
  km::UiText* value = Label(node, "", vec2(0), static_cast<int>(km::UiAlign::MiddleRight), 30, TextMain, 160, false);
  CenterRight(value->Rect(), vec2(-70, 0), vec2(160, 76));
  km::UiText* chevron = Label(node, ">", vec2(0), static_cast<int>(km::UiAlign::MiddleRight), 32, Accent, 40, false);
  CenterRight(chevron->Rect(), vec2(-26, 0), vec2(40, 76));
  return value;
}

km::UiButton* GarageManager::BigButton(km::Node* parent, const std::string& name, const vec4& top, const vec4& bottom,
                                       const std::string& label, int size, void (GarageManager::*onClick)()) {
  // The position is fixed because START and BUY share it and take turns being shown.
  km::UiButton* b = NewButton(parent, name, vec2(LeftPad, 56), vec2(ContentW, 96), kBottomLeft, kBottomLeft);
  km::UiImage* image = b->GetNode().Get<km::UiImage>();
  image->sprite = VGradientSprite(top, bottom);
  // White leaves the gradient's own colours unchanged.
  image->colour = vec4(1);
  StyleButton(*b, vec4(0.7f, 0.7f, 0.7f, 1));
  km::Ref<GarageManager> self(this);
  b->AddClickListener([self, onClick] {
    if (GarageManager* g = self.Get()) (g->*onClick)();
  });
  km::UiText* t = Label(&b->GetNode(), label, vec2(0), static_cast<int>(km::UiAlign::MiddleCenter), size, vec4(1),
                        ContentW, true);
  t->Rect()->Stretch(vec2(kLabelInset, 0), vec2(kLabelInset, 0));  // a label that shrinks keeps off the edges
  return b;
}

void GarageManager::BuildUI() {
  screenkit::EnsureDispatcher(&GetNode());
  km::UiCanvas* canvas = screenkit::Overlay(&GetNode(), "GarageCanvas", 100);
  // Kept for TickTurntable, which needs the scale factor.
  _canvas = canvas;
  km::Node* root = &canvas->GetNode();

  // Covers the whole screen, so it must not take touches, or no drag would ever reach the bike.
  km::UiImage* vignette = NewImage(root, "Vignette", vec4(1), false);
  vignette->sprite = VignetteSprite();
  vignette->Rect()->Stretch();

  // Takes touches, so a press between the buttons does not start turning the bike behind it.
  km::UiImage* panel = NewImage(root, "Panel", vec4(1), true);
  panel->sprite = VGradientSprite(PanelTop, PanelBottom);
  km::UiRect* prt = panel->Rect();
  // Anchored along the whole left edge: the height follows the screen and the width stays PanelW.
  prt->SetAnchors(vec2(0, 0), vec2(0, 1));
  prt->pivot = vec2(0, 0.5f);
  prt->anchoredPosition = vec2(0);
  prt->sizeDelta = vec2(PanelW, 0);
  km::Node* p = &panel->GetNode();

  km::UiRect* bar = NewImage(p, "AccentBar", Accent, false)->Rect();
  bar->SetAnchors(vec2(0, 0), vec2(0, 1));
  bar->pivot = vec2(0, 0.5f);
  bar->anchoredPosition = vec2(28, 0);
  // A height of -80 against the stretched anchors makes the bar 80 shorter than the panel, 40 at
  // either end.
  bar->sizeDelta = vec2(6, -80);

  const int upperLeft = static_cast<int>(km::UiAlign::UpperLeft);
  Label(p, "GARAGE", vec2(LeftPad, -50), upperLeft, 30, TextMuted, ContentW, true);
  TopLeft(NewImage(p, "Underline", Accent, false)->Rect(), vec2(LeftPad, -92), vec2(0.42f * ContentW, 3));
  // Settings sit beside the screen's caption, out of the way of the motor controls below.
  km::UiButton* gear = NewButton(p, "Btn_Settings", vec2(LeftPad + ContentW - 64, -36), vec2(64, 64), kTopLeft, kTopLeft);
  gear->GetNode().Get<km::UiImage>()->colour = RowBg;
  StyleButton(*gear, vec4(1, 0.55f, 0.55f, 1));
  Label(&gear->GetNode(), "\u2699", vec2(0), static_cast<int>(km::UiAlign::MiddleCenter), 40, TextMuted, 64, false)
      ->Rect()
      ->Stretch();
  gear->AddClickListener([] { SettingsPanel::Open(); });
  // Left empty and untracked, as Refresh puts in the name already spaced out by Track.
  km::UiText* motor = Label(p, "", vec2(LeftPad, -150), upperLeft, 70, TextMain, ContentW, false);
  motor->Rect()->SetSize(vec2(ContentW, 96));
  vMotor = motor;

  km::Ref<GarageManager> self(this);
  ArrowButton(p, vec2(LeftPad, -258), "<")->AddClickListener([self] {
    if (GarageManager* g = self.Get()) g->SelectMotor(-1);
  });
  ArrowButton(p, vec2(512, -258), ">")->AddClickListener([self] {
    if (GarageManager* g = self.Get()) g->SelectMotor(+1);
  });
  // Spans the same row as both arrows with its text in the middle; since labels take no touches,
  // the arrows under it still get their taps.
  km::UiText* counter =
      Label(p, "", vec2(LeftPad, -258), static_cast<int>(km::UiAlign::MiddleCenter), 30, TextMuted, ContentW, false);
  counter->Rect()->SetSize(vec2(ContentW, 64));
  vPos = counter;

  TopLeft(NewImage(p, "Divider", vec4(1, 1, 1, 0.1f), false)->Rect(), vec2(LeftPad, -352), vec2(ContentW, 2));
  Label(p, "ACCESSORIES", vec2(LeftPad, -384), upperLeft, 26, TextMuted, ContentW, true);
  // The three rows are 88 apart and 76 high, which leaves 12 between them.
  lWheel = AccessoryRow(p, -432, "WHEELS", &GarageManager::StepWheels);
  lKnal = AccessoryRow(p, -520, "EXHAUST", &GarageManager::StepExhaust);
  lEngine = AccessoryRow(p, -608, "ENGINE", &GarageManager::StepEngine);

  _startButton = BigButton(p, "Btn_Start", Accent, vec4(0.55f, 0.06f, 0.09f, 1), "START RACE", 44,
                           &GarageManager::StartRace);
  _buyButton = BigButton(p, "Btn_BuyMotor", vec4(0.12f, 0.55f, 0.22f, 1), vec4(0.04f, 0.30f, 0.10f, 1),
                         "BUY MOTOR WITH ADS", 34, &GarageManager::OnBuyMotorClicked);
  // Both buttons have just been made on the same spot; this leaves the right one showing.
  UpdatePurchaseButtons();
}

// Null until BuildUI has run, as is BuyButton, so callers must check the result.
km::UiButton* GarageManager::StartButton() const { return _startButton.Get(); }

km::UiButton* GarageManager::BuyButton() const { return _buyButton.Get(); }
