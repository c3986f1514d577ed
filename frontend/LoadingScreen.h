#pragma once
// The small scene every race is entered through: remembers which race scene to open, warms up
// the race shaders, stays up for at least minDisplay seconds of real time, then opens the race.
// While it shows, the wheel spins, the title's dots count and the tips rotate.
#include <array>
#include <string>
#include <utility>

#include "platform/core/Behaviour.h"

class LoadingScreen : public km::Behaviour {
 public:
  // The race scene the loading scene opens; set by LoadRace, kept for the whole run.
  static inline std::string Target;

  float minDisplay = 0.5f;  ///< shortest time on screen, seconds of real time

  static constexpr int TipCount = 6;
  static const std::array<std::pair<const char*, const char*>, TipCount> Tips;  // Indonesian, English

  // Remembers the race scene and opens the loading scene.
  static void LoadRace(const std::string& gameplayScene);
  // Letter spacing: "TIPS" → "T I P S".
  static std::string Track(const std::string& text);
  static float Smooth01(float e0, float e1, float x);

  void ShowTip(int i);
  void SetBar(float v);

  void OnStart() override;
  void Tick() override;

  // What the screen shows now (read by the screen and by tests).
  int TipIndex() const { return _tipIdx; }
  const std::string& TipId() const { return _tipId; }
  const std::string& TipEn() const { return _tipEn; }
  const std::string& Title() const { return _title; }
  float Bar() const { return _bar; }
  float Spin() const { return _spin; }

 private:
  km::Routine LoadingRoutine();

  std::string _title;
  std::string _tipId, _tipEn;
  float _bar = 0;
  float _spin = 0;
  float _dotT = 0;
  float _tipT = 0;
  int _tipIdx = 0;
  int _dots = 0;
};

namespace km {
class World;
}
// Builds the "Loading" scene: one object carrying the loading screen.
void BuildLoadingScene(km::World& world);
