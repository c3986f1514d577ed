#pragma once
// The small scene every race is entered through: remembers which race scene to open, warms up
// the race shaders, stays up for at least minDisplay seconds of real time, then opens the race.
// While it shows, the wheel spins, the title's dots count and the tips rotate (Indonesian and
// English). Everything here runs on the real clock: a slowed game still loads at full speed.
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class UiImage;
class UiRect;
class UiText;
class World;
struct Sprite;
}  // namespace km

class LoadingScreen : public km::Behaviour {
 public:
  // The race scene the loading scene opens; set by LoadRace, kept for the whole run.
  static inline std::string Target;

  float minDisplay = 0.5f;  ///< shortest time on screen, seconds of real time

  static const km::vec4 Accent, TextMain, Panel, RimSilver, TireDark;
  static constexpr int TipCount = 6;
  static const std::array<std::pair<const char*, const char*>, TipCount> Tips;  // Indonesian, English

  // Remembers the race scene and opens the loading scene. A race scene the build does not hold
  // is not waited for: one log line, and the garage opens instead.
  static void LoadRace(const std::string& gameplayScene);
  // The scene the loading screen opens: Target, or track 1 when there is none.
  static std::string OpensScene();
  // Whether LoadRace with this scene leads anywhere: the race itself, or the garage instead.
  static bool CanOpen(const std::string& gameplayScene);
  static constexpr const char* kGarage = "Garage";
  // Letter spacing: "TIPS" → "T I P S".
  static std::string Track(const std::string& text);
  static float Smooth01(float e0, float e1, float x);
  // The generated pictures (8-bit RGBA, clamped, pivot at the centre, 100 pixels per unit).
  static std::shared_ptr<km::Sprite> WheelSprite();
  static std::shared_ptr<km::Sprite> VerticalGradient(const km::vec4& top, const km::vec4& bottom);
  static std::shared_ptr<km::Sprite> RadialGlow(const km::vec4& colour);

  void ShowTip(int i);
  void SetBar(float v);

  void OnStart() override;
  void Tick() override;

  // What the screen shows now.
  int TipIndex() const { return _tipIdx; }
  std::string TipId() const;
  std::string TipEn() const;
  std::string Title() const;
  float Bar() const;
  float Spin() const { return _spin; }

 private:
  void BuildScreen();
  km::Routine LoadingRoutine();

  km::Ref<km::UiRect> _wheel;
  km::Ref<km::UiImage> _barFill;
  km::Ref<km::UiText> _title;
  km::Ref<km::UiText> _tipId, _tipEn;
  std::shared_ptr<km::Sprite> _wheelSprite;
  float _spin = 0;
  float _dotT = 0;
  float _tipT = 0;
  int _tipIdx = 0;
  int _dots = 0;
};

// Builds the "Loading" scene: one object carrying the loading screen.
void BuildLoadingScene(km::World& world);
