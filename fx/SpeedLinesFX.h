#pragma once
// Faint white streaks round the screen edges while the player rides fast with the throttle open,
// breathing with a slow pulse. Nothing in a scene sets it up: the start-up hook makes every race
// scene ("GamePlay…") get one. The streak picture comes from a fixed hash, so it is the same on
// every run and device.
//
//   effect level _reach   moves toward min(throttle, speed factor) at reachSpeed per second
//   scale                 restScale at 0 (streaks pushed off screen) .. 1 at 1, plus the pulse
//   alpha                 smooth-stepped over the first 0.15 of the level, up to maxAlpha
#include <memory>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiRect.h"

class SpeedLinesFX : public km::Behaviour {
 public:
  float maxAlpha = 0.06f;       ///< overlay opacity at full effect, 0..1
  float reachSpeed = 2.6f;      ///< per second: how fast the effect level may change
  float restScale = 3.0f;       ///< overlay scale at zero effect
  float bounceAmount = 0.14f;   ///< extra scale of the pulse at full effect
  float bounceSpeed = 5.0f;     ///< pulse rate, radians per second
  int sortingOrder = 10;        ///< draw order among the screen overlays
  float moveMinSpeed = 2.0f;    ///< player speed (units/s) below which there is no effect
  float moveFullSpeed = 14.0f;  ///< player speed (units/s) of full effect

  // Start-up hook: every later scene load gets OnSceneLoaded.
  static void AutoBootstrap();
  static void OnSceneLoaded(const std::string& sceneName);
  // 0..1, the hash the streaks are placed by.
  static float Hash(int n);
  // The streak picture, made on first use by this behaviour.
  static std::shared_ptr<km::Sprite> BuildSprite();

  float Reach() const { return _reach; }
  km::UiImage* Image() const { return _img.Get(); }
  km::UiRect* Rect() const { return _rt.Get(); }

  void OnStart() override;
  void Tick() override;

 private:
  void BuildOverlay();
  void FindPlayer();

  km::Ref<km::UiImage> _img;
  km::Ref<km::UiRect> _rt;
  float _reach = 0;
  std::shared_ptr<km::Sprite> _sprite;
  km::Ref<km::Node> _playerTf;
  km::vec3 _lastPos{0};
  bool _hasLast = false;
};
