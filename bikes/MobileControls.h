#pragma once
// Four thumb buttons for the race: steer left and right in the bottom-left corner, gas and
// brake ("REM") in the bottom-right, each reporting press and release to the player input.
//
// Set up once, when the object is created (build it switched off when its fields are to be
// set first):
//   onlyShowOnMobile on a desktop      → nothing at all, not even an input object
//   any of the four buttons supplied   → those are wired and restyled (dark disc, coloured ring,
//                                        outlined white label, press feedback); nothing is built
//   none supplied                      → a plain set of four is built on its own overlay
// Several fingers hold several buttons at once (steering and gas together).
//
// The player may have the steering on the right: SetSteeringOnRight mirrors the two groups
// (steering, gas and brake) across the screen, built or supplied alike; "<" stays left of ">".
#include <memory>

#include "bikes/MobileInput.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class UiCanvas;
class UiFont;
struct Sprite;
}  // namespace km

class OnScreenButton;

class MobileControls : public km::Behaviour {
 public:
  float buttonSize = 190;                        ///< reference pixels: side of a built button
  float gap = 30;                                ///< reference pixels between the two buttons of a pair
  float margin = 60;                             ///< reference pixels from a pair to the screen edges
  float buttonOpacity = 0.35f;                   ///< 0..1: alpha of a built button
  km::vec4 gasColor{0.2f, 0.8f, 0.3f, 1};        ///< RGBA 0..1: built gas button
  km::vec4 brakeColor{0.9f, 0.25f, 0.2f, 1};     ///< RGBA 0..1: built brake button
  km::vec4 steerColor{0.2f, 0.55f, 0.95f, 1};    ///< RGBA 0..1: built steering buttons
  int fontSize = 40;                             ///< reference pixels: label size of a built button
  bool onlyShowOnMobile = false;                 ///< true: nothing is set up off phones and tablets
  bool rescueButton = false;                     ///< true: the built set has a small rescue button
                                                 ///< under the race badge (puts the bike back on the road)
  float rescueButtonSize = 130;                  ///< reference pixels: side of the rescue button
  km::vec4 rescueColor{0.98f, 0.74f, 0.12f, 0.94f};  ///< RGBA 0..1: built rescue button, nearly opaque
  km::vec4 rescueLabelColor{0.09f, 0.06f, 0.02f, 1}; ///< RGBA 0..1: its label, dark on the amber
  int rescueFontSize = 32;                           ///< reference pixels: its label size
  km::Ref<OnScreenButton> gasButton;             ///< ready-made buttons from the scene (any of them)
  km::Ref<OnScreenButton> brakeButton;
  km::Ref<OnScreenButton> turnLeftButton;
  km::Ref<OnScreenButton> turnRightButton;
  km::Ref<MobileInput> input;                    ///< found at set-up, or added here
  std::shared_ptr<km::UiFont> uiFont;            ///< label font, loaded at set-up

  // Made once on first use and kept for the whole run: every race shares them.
  static inline std::shared_ptr<km::Sprite> discSprite;
  static inline std::shared_ptr<km::Sprite> ringSprite;

  // A 256 × 256 white circle picture: a solid disc, or a soft ring peaking at 0.86 of the radius.
  static std::shared_ptr<km::Sprite> MakeCircleSprite(bool ringShape);

  // The overlay of the built set (none when the scene supplied buttons or nothing was set up).
  km::UiCanvas* Canvas() const;

  // Puts the steering pair on the right and gas and brake on the left (or back); at once.
  void SetSteeringOnRight(bool right);
  bool SteeringOnRight() const { return steeringOnRight_; }

  void OnCreate() override;

 private:
  using Setter = void (MobileInput::*)(bool);

  bool AnySupplied() const;
  void BuildCanvas();
  void BuildRescueButton();
  OnScreenButton* BuildButton(const char* name, const char* label, const km::vec4& colour, km::vec2 anchor,
                              km::vec2 position, Setter setter, float size = 0, int labelSize = 0);
  void WireAndStyle(OnScreenButton* button, Setter setter, const km::vec4& ringColour);
  static void EnsureSprites();

  km::Ref<km::UiCanvas> canvas;
  km::Ref<OnScreenButton> builtLeft_, builtRight_, builtGas_, builtBrake_;
  bool steeringOnRight_ = false;
};
