#pragma once
// The garage, the game's hub: a display bike turns on a turntable while the panel on the left
// steps through the ten motors (five models in two liveries), fits any wheels, exhaust and engine
// livery, buys a motor that is not owned yet by watching a rewarded advert, and starts a race.
// Every change re-dresses the display bike at once. Only ownership is stored ("skin" + n = 1);
// the selection itself starts at motor 1 on every visit.
//
//   phase        what happens
//   created      finds the rewarded-ads controller
//   start        lighting, font, display bike, the screen, motor 1 dressed, intro dialog's Ensure
//   every frame  the name pop relaxes; the turntable turns by itself or follows a drag
//   START RACE   GarageSelection, profile counts, profile push, "race_start", track select scene
//   reward       OnMotorPurchased marks the shown motor owned and swaps in START RACE
#include <array>
#include <memory>
#include <string>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

class BikeVariantRandomizer;
class RewardAdsController;

namespace km {
class Material;
class Node;
class UiButton;
class UiFont;
class UiCanvas;
class UiRect;
class UiText;
struct Sprite;
}  // namespace km

class GarageManager : public km::Behaviour {
 public:
  km::Ref<BikeVariantRandomizer> bike;          ///< the display bike; found as "DisplayBike" when empty
  km::Ref<km::Node> turntable;                  ///< turned by the turntable; the bike's own object when empty
  float rotateSpeed = 25.0f;                    ///< idle turning, degrees per second
  float dragSpeed = 0.3f;                       ///< degrees per reference pixel of horizontal pointer movement
  std::string raceSceneName = "GamePlay";       ///< loaded by START RACE
  std::shared_ptr<km::Material> ambientSkybox;  ///< sky the garage's ambient light comes from
  float ambientIntensity = 0.6f;                ///< ambient light intensity in the garage

  bool dragging = false;
  int motorIdx = 1;   ///< selected motor, 1..10
  int wheelIdx = 1;   ///< selected wheels, garage index 1..10
  int knalIdx = 1;    ///< selected exhaust, garage index 1..10
  int engineIdx = 1;  ///< selected engine livery, 1..2

  static const std::array<const char*, 10> MotorNames;
  static constexpr int SOLD = 1;
  static constexpr float PanelW = 620, LeftPad = 60, RightPad = 44;
  static constexpr float ContentW = PanelW - LeftPad - RightPad;
  static const km::vec4 Accent, PanelTop, PanelBottom, TextMain, TextMuted, RowBg;

  std::shared_ptr<km::UiFont> font;
  km::Ref<km::UiText> vMotor, vPos, lWheel, lKnal, lEngine;
  float nameAnim = 0;  ///< strength of the name pop, 1 down to 0

  // --- the garage index: 1..10 names a (model, livery) pair ---------------------------
  static int ModelFromIdx(int idx) { return (idx - 1) / 2 + 1; }
  static int LiveryFromIdx(int idx) { return (idx - 1) % 2 + 1; }
  static int Cyc(int v, int min, int max, int dir);

  void SelectMotor(int dir);
  void ApplyMotorDefaults();
  void Apply();
  void Refresh();
  static bool IsMotorSold(int idx);
  void UpdatePurchaseButtons();
  void OnBuyMotorClicked();
  // The rewarded-ads controller calls this when the player earned the reward: the motor shown
  // now becomes owned, is stored at once, and START RACE replaces the buy button.
  void OnMotorPurchased();
  void StartRace();
  // Letter spacing with thin spaces between characters.
  static std::string Track(const std::string& text);
  static bool IsPointerOverUI();
  void rewardAdsControllerFind();

  // The two big buttons (exactly one is shown).
  km::UiButton* StartButton() const;
  km::UiButton* BuyButton() const;

  // The generated pictures of the screen.
  static std::shared_ptr<km::Sprite> VGradientSprite(const km::vec4& top, const km::vec4& bottom);
  static std::shared_ptr<km::Sprite> VignetteSprite();

  void OnCreate() override;
  void OnStart() override;
  void Tick() override;

 private:
  void BuildUI();
  km::UiText* Label(km::Node* parent, const std::string& content, km::vec2 pos, int align, int size,
                    const km::vec4& color, float width, bool track);
  km::UiButton* NewButton(km::Node* parent, const std::string& name, km::vec2 pos, km::vec2 size, km::vec2 anchor,
                          km::vec2 pivot);
  km::UiButton* ArrowButton(km::Node* parent, km::vec2 pos, const std::string& glyph);
  km::UiText* AccessoryRow(km::Node* parent, float y, const std::string& label, void (GarageManager::*onClick)());
  km::UiButton* BigButton(km::Node* parent, const std::string& name, const km::vec4& top, const km::vec4& bottom,
                          const std::string& label, int size, void (GarageManager::*onClick)());
  static void StyleButton(km::UiButton& b, const km::vec4& pressedTint);
  void TickNamePop();
  void TickTurntable();
  void StepWheels();
  void StepExhaust();
  void StepEngine();

  km::Ref<km::UiButton> _startButton, _buyButton;
  km::Ref<RewardAdsController> _rewardAds;
  km::Ref<km::UiCanvas> _canvas;  // its scale turns pointer pixels into reference pixels
};
