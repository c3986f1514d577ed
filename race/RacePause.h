#pragma once
// The race's pause, on the race manager's object. The window losing focus, the app going to the
// background, Escape, a pad's Start and the phone's back key pause the race: game time stops
// (so the physics does not step, routines waiting on game time wait and the countdown holds),
// the sound of the race stops, the music ducks, and a panel offers RESUME, RESTART, SETTINGS and
// GARAGE. RESUME counts "3", "2", "1" in real time before the bikes move again.
//
//   state     entered by                                   left by
//   running   created; the count's end                     a pause request → paused
//   paused    a pause request (not once the finish panel   RESUME, Escape/Start/back → resuming;
//             is up: that panel has its own ways on)       RESTART, GARAGE → the finish panel's ways
//   resuming  RESUME                                       the count's end → running; a pause
//                                                          request → paused
//
// Focus coming back does not resume: the player does, when ready. Leaving the scene in any
// state gives the world its clock and sound back. App events are taken on the main thread, as
// the hosts post them from their event loops.
#include <functional>
#include <string>

#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"

namespace km {
class Node;
class UiButton;
class UiText;
}  // namespace km

class RacePause : public km::Behaviour {
 public:
  enum class State { Running, Paused, Resuming };

  static constexpr int kDrawOrder = 300;           ///< over the race screens (200), under dialogs
  static constexpr int kResumeFrom = 3;            ///< first number of the resume count
  static constexpr double kResumeStepSeconds = 0.6;///< real seconds per number of the count
  static constexpr float kMusicDuck = 0.35f;       ///< share of the race's music volume while paused

  // The settings panel stands above the race, so content/ connects it: `open` shows the panel
  // over the pause and runs its argument once the panel has closed; `isOpen` says whether one
  // is up. Unconnected, SETTINGS does nothing.
  struct SettingsHooks {
    std::function<void(std::function<void()> onClosed)> open;
    std::function<bool()> isOpen;
  };
  static inline SettingsHooks settings;

  static RacePause* Instance() { return _instance.Get(); }
  static void ResetForTests() { _instance.Reset(); }

  State state() const { return state_; }
  bool IsPaused() const { return state_ != State::Running; }
  // Real seconds the race has stood still so far (paused and counting back in).
  double PausedSeconds() const;
  // Whether a pause would be taken now (a race on, its finish panel not up).
  bool CanPause() const;

  // Each returns whether it did anything.
  bool Pause();
  bool Resume();  // starts the count
  void Restart();
  void GoToGarage();
  void OpenSettings();

  void OnCreate() override;
  void OnStart() override;
  void Tick() override;
  void OnDestroy() override;

 private:
  void Build();
  km::UiButton* AddButton(km::Node* box, const std::string& name, const std::string& label, float y);
  void Freeze();
  void Thaw();
  void ShowPanel(bool shown);
  void Leave(bool garage);
  km::Routine ResumeCount();
  bool SettingsOpen() const;

  static inline km::Ref<RacePause> _instance;
  State state_ = State::Running;
  bool frozen_ = false;
  float savedTimeScale_ = 1;
  bool savedMixerPaused_ = false, savedAxesSuspended_ = false;
  bool countdownWasShown_ = false;
  double pausedSince_ = 0, pausedTotal_ = 0;
  int appHandle_ = 0;
  int64_t changedInFrame_ = -1;
  km::RoutineId countId_ = 0;
  km::Ref<km::Node> canvas_, panel_;
  km::Ref<km::UiText> countText_;
  km::Ref<km::UiButton> resumeButton_;
};
