#pragma once
// What the riders, the scenery and the effects read of the race they ride in. The race stands
// above them (it dresses the bikes, locks their input and adds their smoke), so they reach it
// through these two faces, worn by the race manager and by each rider's race record, instead of
// including the race.
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

// The scene's race as a rider sees it. The race manager is the one that wears it: it is the
// scene's race from its creation to its destruction, as long as it is the scene's manager.
class RaceStatus : public km::Behaviour {
 public:
  // The scene's race, or nullptr where there is none (the garage, a test ground).
  static RaceStatus* Scene() { return scene_.Get(); }
  // True from "GO!" to the end of the scene; never set back.
  virtual bool RaceStarted() const = 0;

 protected:
  static void SetScene(RaceStatus* race) { scene_ = race; }

 private:
  static inline km::Ref<RaceStatus> scene_;
};

// One rider's race record as the others see it; the race participant wears it.
class RaceRider : public km::Behaviour {
 public:
  virtual bool IsPlayer() const = 0;
  // Set once, on completing the last lap.
  virtual bool HasFinished() const = 0;
};
