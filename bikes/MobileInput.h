#pragma once
// The player's driving intent, in one place: the on-screen buttons (smoothed here) merged with
// the named input axes "Horizontal", "Vertical" and "Jump" (keys and pads, smoothed by the
// platform). Readers use the static values only.
//
// Buttons per axis — the latest press wins; a release clears the axis only while its own
// direction is the one in force:
//   press L → target −1;  press R → target +1;  release L → 0 if target < 0, else unchanged;
//   release R → 0 if target > 0, else unchanged  (gas/brake alike on the throttle axis).
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

class MobileInput : public km::Behaviour {
 public:
  // While true, Horizontal, Vertical and Jump read 0 (the grid before "GO!", the finish).
  // Survives scene loads until someone clears it.
  static inline bool MovementLocked = false;

  // The one active input object, or none.
  static MobileInput* Instance() { return instance_.Get(); }

  static float Horizontal();   // −1 (left) .. +1 (right)
  static float Vertical();     // −1 (brake/reverse) .. +1 (gas)
  static float RawVertical();  // as Vertical, but also while MovementLocked
  static float Jump();         // the named axis alone: 0 .. 1 (hand brake)

  float buttonSmooth = 14.0f;  ///< units per second the button values move toward their targets

  void SetTurnLeft(bool pressed);
  void SetTurnRight(bool pressed);
  void SetGas(bool pressed);
  void SetBrake(bool pressed);
  // The rescue button (and the R key): asks for the bike to be put back on the race path. The
  // request waits until the race's rescue takes it, once.
  void SetRescue(bool pressed);
  static bool TakeRescueRequest();

  // The smoothed button contributions, for the touch controls' own display and for tests.
  float HorizontalButton() const { return hButton; }
  float VerticalButton() const { return vButton; }
  float HorizontalTarget() const { return hTarget; }
  float VerticalTarget() const { return vTarget; }

  void OnCreate() override;
  void OnDestroy() override;
  void Tick() override;

 private:
  static float Merge(const char* axis, float button);

  float hTarget = 0;
  float vTarget = 0;
  float hButton = 0;
  float vButton = 0;
  static inline bool rescueRequested_ = false;

  static inline km::Ref<MobileInput> instance_;
};
