/*
 * Puts the touch controls on screen and passes their presses to MobileInput. OnCreate first
 * settles the font, the event dispatcher and the input receiver, which the buttons depend on. If
 * any driving button was supplied, the supplied ones are styled, wired and given press feedback;
 * otherwise a canvas with plain buttons is built. SetSteeringOnRight later rearranges whichever
 * set is in use.
 */
#include "bikes/MobileControls.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "bikes/ControlButtonFeedback.h"
#include "bikes/OnScreenButton.h"
#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Texture.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiEffects.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"

using namespace km;

namespace {
// Ready-made buttons: a dark see-through disc under a ring in the button's colour.
const vec4 kDiscColour{0.04f, 0.05f, 0.08f, 0.55f};
const vec4 kSteerRing{0.82f, 0.9f, 1, 1};
const vec4 kGasRing{0.25f, 0.95f, 0.42f, 1};
const vec4 kBrakeRing{0.97f, 0.32f, 0.26f, 1};
const vec4 kLabelOutline{0, 0, 0, 0.7f};
const vec2 kLabelOutlineDistance{2, -2};
constexpr int kCircleSide = 256;
}  // namespace

void MobileControls::OnCreate() {
  // Leaving here creates nothing and also leaves supplied buttons unwired.
  if (onlyShowOnMobile && !Device::IsMobilePlatform()) return;
  uiFont = UiFont::BuiltIn();
  if (!uiFont) uiFont = UiFont::Fallback();
  if (!UiEventDispatcher::Current()) UiEventDispatcher::Ensure(&GetNode());
  // An existing receiver is reused, so that all controls report to the same one; it must be known
  // before any button is wired, because the callbacks capture it.
  input = MobileInput::Instance();
  if (!input) input = GetNode().Add<MobileInput>();

  // A single supplied button is enough to take this path: the missing ones are not built, and
  // neither are the canvas and the rescue button.
  if (AnySupplied()) {
    if (OnScreenButton* b = turnLeftButton.Get()) WireAndStyle(b, &MobileInput::SetTurnLeft, kSteerRing);
    if (OnScreenButton* b = turnRightButton.Get()) WireAndStyle(b, &MobileInput::SetTurnRight, kSteerRing);
    if (OnScreenButton* b = gasButton.Get()) WireAndStyle(b, &MobileInput::SetGas, kGasRing);
    if (OnScreenButton* b = brakeButton.Get()) WireAndStyle(b, &MobileInput::SetBrake, kBrakeRing);
    return;
  }

  BuildCanvas();
  // Offset of the inner button of each pair: a margin of 40, a size of 200 and a gap of 30 would
  // give 270. The right-hand pair uses the offsets negated, because it is anchored to the right
  // edge.
  const float pairStep = margin + buttonSize + gap;
  builtLeft_ = BuildButton("Btn_TurnLeft", "<", steerColor, {0, 0}, {margin, margin}, &MobileInput::SetTurnLeft);
  builtRight_ = BuildButton("Btn_TurnRight", ">", steerColor, {0, 0}, {pairStep, margin}, &MobileInput::SetTurnRight);
  builtGas_ = BuildButton("Btn_Gas", "GAS", gasColor, {1, 0}, {-margin, margin}, &MobileInput::SetGas);
  builtBrake_ = BuildButton("Btn_Brake", "REM", brakeColor, {1, 0}, {-pairStep, margin}, &MobileInput::SetBrake);
  // Top left, under the race badge: out of the thumbs' way, so it is never pressed by mistake.
  if (rescueButton) BuildRescueButton();
}

// Pressed in a hurry, by a player whose bike lies in a ditch: a solid amber plate with a dark
// bold label reads at a glance over any scene, where the translucent look of the driving
// buttons would not.
void MobileControls::BuildRescueButton() {
  OnScreenButton* rescue = BuildButton("Btn_Rescue", "RESCUE", rescueColor, {0, 1}, {40, -320},
                                       &MobileInput::SetRescue, rescueButtonSize, rescueFontSize);
  Node& node = rescue->GetNode();
  // BuildButton makes squares; a size of 100 becomes a plate of 130 by 100 here.
  node.Get<UiRect>()->SetSize(vec2(rescueButtonSize * 1.3f, rescueButtonSize));  // a plate the word fits on
  // Set again because BuildButton replaced the colour's alpha with buttonOpacity.
  if (auto* image = node.Get<UiImage>()) image->colour = rescueColor;
  if (auto* label = node.GetInChildren<UiText>()) {
    label->Rect()->Stretch(vec2(12, 0), vec2(12, 0));
    label->colour = rescueLabelColor;
    label->horizontalOverflow = UiHorizontalOverflow::Overflow;  // one word: smaller, never broken
    label->shrinkToFit = 0.7f;
  }
}

// Null unless the buttons were built here.
UiCanvas* MobileControls::Canvas() const { return canvas.Get(); }

namespace {
// Reflects the rectangle across its parent's vertical centre line: anchors 0..0.3 become 0.7..1,
// pivot 0 becomes 1 and an offset of 40 becomes −40. The old anchors are copied first because each
// new one is computed from the opposite old one. Mirroring twice restores the start.
void Mirror(UiRect& r) {
  vec2 min = r.anchorMin, max = r.anchorMax;
  r.anchorMin.x = 1 - max.x;
  r.anchorMax.x = 1 - min.x;
  r.pivot.x = 1 - r.pivot.x;
  r.anchoredPosition.x = -r.anchoredPosition.x;
}
// Sizes are not exchanged, so each button keeps its own.
void SwapPlaces(UiRect& a, UiRect& b) {
  std::swap(a.anchorMin, b.anchorMin);
  std::swap(a.anchorMax, b.anchorMax);
  std::swap(a.pivot, b.pivot);
  std::swap(a.anchoredPosition, b.anchoredPosition);
}
UiRect* RectOf(const Ref<OnScreenButton>& b) { return b ? b->GetNode().Get<UiRect>() : nullptr; }
}  // namespace

// Each change of side mirrors the present layout, so the flag must agree with what is on screen;
// call this once the buttons exist, as the flag flips even when there is nothing to move. With "<"
// at 40 and ">" at 270 from the left, mirroring gives −40 and −270 from the right, and the swap
// then puts "<" at −270 and ">" at −40. The rescue button stays where it is.
void MobileControls::SetSteeringOnRight(bool right) {
  if (right == steeringOnRight_) return;
  steeringOnRight_ = right;
  bool supplied = AnySupplied();
  UiRect* left = RectOf(supplied ? turnLeftButton : builtLeft_);
  UiRect* rightTurn = RectOf(supplied ? turnRightButton : builtRight_);
  for (UiRect* r : {left, rightTurn, RectOf(supplied ? gasButton : builtGas_), RectOf(supplied ? brakeButton : builtBrake_)})
    if (r) Mirror(*r);
  // A mirror would put ">" left of "<": the pair swaps back so each still points its own way.
  if (left && rightTurn) SwapPlaces(*left, *rightTurn);
}

bool MobileControls::AnySupplied() const {
  return gasButton || brakeButton || turnLeftButton || turnRightButton;
}

// Must run before BuildButton, which parents its buttons to this canvas. Their sizes and offsets
// are meant for a 1920 by 1080 screen and scale from there.
void MobileControls::BuildCanvas() {
  UiCanvas* c = UiCanvas::Create(&GetNode(), "MobileControlsCanvas", 100);
  c->scaleWithScreen = true;
  c->referenceResolution = {1920, 1080};
  c->matchWidthOrHeight = 0.5f;
  c->acceptsPointer = true;
  canvas = c;
}

// A size or labelSize of 0 or less falls back to the shared buttonSize or fontSize. The alpha of
// the given colour is ignored in favour of buttonOpacity.
OnScreenButton* MobileControls::BuildButton(const char* name, const char* label, const vec4& colour, vec2 anchor,
                                            vec2 position, Setter setter, float size, int labelSize) {
  UiRect* rect = UiRect::Create(&canvas->GetNode(), name);
  rect->Place(anchor, position, vec2(size > 0 ? size : buttonSize));
  Node& node = rect->GetNode();
  auto* image = node.Add<UiImage>();
  image->colour = vec4(colour.r, colour.g, colour.b, buttonOpacity);
  auto* button = node.Add<OnScreenButton>();
  // The receiver is looked up at each press, so a press after it has gone does nothing.
  button->onStateChanged = [in = input, setter](bool pressed) {
    if (MobileInput* target = in.Get()) (target->*setter)(pressed);
  };

  UiRect* labelRect = UiRect::Create(&node, "Label");
  labelRect->Stretch();
  auto* text = labelRect->GetNode().Add<UiText>();
  text->text = label;
  text->font = uiFont;
  text->fontSize = labelSize > 0 ? labelSize : fontSize;
  text->fontStyle = UiFontStyle::Bold;
  text->alignment = UiAlign::MiddleCenter;
  text->colour = vec4(1);
  // The label covers the whole button and would otherwise take the touches meant for it.
  text->touchTarget = false;
  return button;
}

// Adds only what the button lacks, so a ring, outline or feedback already there is not doubled.
// Any earlier onStateChanged handler is replaced.
void MobileControls::WireAndStyle(OnScreenButton* button, Setter setter, const vec4& ringColour) {
  EnsureSprites();
  Node& node = button->GetNode();

  if (auto* image = node.Get<UiImage>()) {
    image->sprite = discSprite;
    image->preserveAspect = false;
    image->colour = kDiscColour;
    image->touchTarget = true;
  }
  if (!node.FindChild("Ring")) {
    UiRect* ringRect = UiRect::Create(&node, "Ring");
    ringRect->Stretch();
    auto* ringImage = ringRect->GetNode().Add<UiImage>();
    ringImage->sprite = ringSprite;
    ringImage->colour = ringColour;
    ringImage->touchTarget = false;
    ringRect->GetNode().SetAsFirstSibling();  // behind the label and anything else on the button
  }
  if (auto* label = node.GetInChildren<UiText>()) {
    label->colour = vec4(1);
    label->touchTarget = false;
    if (!label->GetNode().Get<UiOutline>()) {
      auto* outline = label->GetNode().Add<UiOutline>();
      outline->effectColour = kLabelOutline;
      outline->effectDistance = kLabelOutlineDistance;
    }
  }

  auto* feedback = node.GetOrAdd<ControlButtonFeedback>();
  feedback->target = node.Get<UiRect>();
  // Looked up again so that a ring the button brought along is used as well as one made above.
  Node* ringNode = node.FindChild("Ring");
  feedback->ring = ringNode ? ringNode->Get<UiImage>() : nullptr;
  feedback->ringBase = ringColour;

  button->onStateChanged = [in = input, setter, fb = Ref<ControlButtonFeedback>(feedback)](bool pressed) {
    if (MobileInput* target = in.Get()) (target->*setter)(pressed);
    if (ControlButtonFeedback* f = fb.Get()) f->SetPressed(pressed);
  };
}

// Made on first use and then shared by all styled buttons, which differ only in the colours of
// their images.
void MobileControls::EnsureSprites() {
  if (!discSprite) discSprite = MakeCircleSprite(false);
  if (!ringSprite) ringSprite = MakeCircleSprite(true);
}

// Every pixel is white and the shape lies in the alpha alone, so one sprite can be tinted to any
// colour.
std::shared_ptr<Sprite> MobileControls::MakeCircleSprite(bool ringShape) {
  auto texture = std::make_shared<Texture>(kCircleSide, kCircleSide, false,
                                           ringShape ? "MobileControls Ring" : "MobileControls Disc");
  texture->wrap = TextureWrap::Clamp;
  const float half = (kCircleSide - 1) * 0.5f;
  std::vector<uint8_t> rgba(static_cast<size_t>(kCircleSide * kCircleSide * 4), 255);
  for (int i = 0; i < kCircleSide; ++i)
    for (int j = 0; j < kCircleSide; ++j) {
      // Maps pixel indices to −1..1: half is 127.5, so 0 gives −1 and 255 gives 1, with the centre
      // between two pixels.
      float x = (i - half) / half, y = (j - half) / half;
      float d = std::sqrt(x * x + y * y);
      float alpha;
      if (ringShape) {
        // The ring is strongest at radius 0.86 and gone 0.1 to either side. At 0.91, a is 0.5 and
        // the smoothing curve below gives 0.5 too; it flattens both ends of the fade.
        float a = 1 - std::min(std::fabs(d - 0.86f) / 0.1f, 1.0f);
        alpha = a * a * (3 - 2 * a);
      } else {
        // Opaque up to radius 0.9, half at 0.925 and clear from 0.95, so the edge is soft and ends
        // inside the texture.
        alpha = Clamp01((0.95f - d) / 0.05f);
      }
      rgba[static_cast<size_t>((i * kCircleSide + j) * 4 + 3)] = Texture::ToByte(alpha);
    }
  texture->SetPixelsRgba8(rgba);
  texture->Apply();
  auto sprite = Sprite::Create(texture, vec2(0.5f), 100.0f);
  sprite->name = texture->Name();
  return sprite;
}
