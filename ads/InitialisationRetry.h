#pragma once
// Paces the ads service's initialisation for a controller: the first request goes out at once,
// a retry after a failure no sooner than kSpacing seconds of real time after the one before.
// The service reports even an instant failure a frame later at the earliest; this spacing also
// caps a service that keeps failing at a few attempts per second instead of one per frame.
#include "platform/ads/AdService.h"
#include "platform/core/Behaviour.h"
#include "platform/core/World.h"

class InitialisationRetry {
 public:
  static constexpr double kSpacing = 0.25;  // seconds between attempts: at most 4 per second

  // Asks the service to initialise now, or starts a routine on `owner` that asks when allowed.
  void Request(km::Behaviour& owner) {
    km::World& world = owner.GetWorld();
    double wait = _lastAt + kSpacing - world.GetClock().realTime;
    if (_lastAt < 0 || wait <= 0) {
      Start(world);
      return;
    }
    if (_waiting) return;
    _waiting = true;
    owner.StartRoutine(AfterWait(world, wait));
  }
  int Attempts() const { return _attempts; }

 private:
  void Start(km::World& world) {
    _lastAt = world.GetClock().realTime;
    ++_attempts;
    world.System<km::ads::AdService>().Initialise();
  }
  km::Routine AfterWait(km::World& world, double wait) {
    co_await km::WaitRealSeconds{wait};
    _waiting = false;
    Start(world);
  }

  double _lastAt = -1;
  bool _waiting = false;
  int _attempts = 0;
};
