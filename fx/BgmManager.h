#pragma once
// The music player: one looping track for the whole run, louder in the menus (VOL_MENU) and
// quieter in races (VOL_GAME), with a FADE_SECONDS fade on real time after every scene load.
// It creates itself at start-up (Bootstrap) on an object "BGM" that survives scene loads; a
// later duplicate destroys its own object. Its own listening point is on exactly when the
// scene has no other enabled listener on an active object.
#include <string>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Routine.h"

class BgmManager : public km::Behaviour {
 public:
  static constexpr float VOL_MENU = 0.7f;
  static constexpr float VOL_GAME = 0.3f;
  static constexpr float FADE_SECONDS = 0.6f;
  static constexpr const char* CLIP_RES = "Redline_Pursuit";

  static inline km::Ref<BgmManager> instance;  ///< the surviving music player
  km::Ref<km::AudioSource> src;                ///< its sound source
  km::Ref<km::AudioListener> ownListener;      ///< used only when a scene has no listener
  km::RoutineId fadeCo = 0;                    ///< the running fade, if any

  // Start-up hook: creates "BGM" with a BgmManager unless a music player exists.
  static void Bootstrap();
  // Scene name → music volume: "GamePlay…" gives VOL_GAME, anything else (or none) VOL_MENU.
  static float TargetVolume(const std::string& sceneName);

  void OnCreate() override;
  void OnDestroy() override;

 private:
  void OnSceneLoaded(const std::string& sceneName);
  void CheckListener();
  km::Routine Fade(float target);

  int sceneHandler_ = 0;
};
