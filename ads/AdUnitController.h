#pragma once
// What the interstitial and the rewarded controller have in common: one controller of each kind
// lives for the whole run (the first one made; a later duplicate removes its own object) on an
// object that survives scene loads; it sets the privacy switches, asks the ads service to
// initialise (paced by InitialisationRetry), keeps its unit loading after every load failure,
// open, open failure and close, and after a successful initialisation checks at 3, 6, 9, 12 and
// 15 s, loading again while nothing is loaded. Disabling takes every handler off for good: the
// controller is only disabled when the game ends.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ads/InitialisationRetry.h"
#include "platform/ads/AdService.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/core/World.h"

template <class Derived>
class AdUnitController : public km::Behaviour {
 public:
  static Derived* instance() { return _instance.Get(); }

  void OnCreate() override {
    if (Derived* first = instance(); first && first != this) {
      _duplicate = true;
      GetWorld().Destroy(&GetNode());
      return;
    }
    _instance = static_cast<Derived*>(this);
    GetWorld().KeepAcrossLoads(&GetNode());

    km::ads::AdService& sdk = Sdk();
    sdk.SetCoppa(false);
    sdk.SetGdpr(true);
    sdk.SetCcpa(false);
    Unit().SetAutomaticBackoff(true);
    _init.Request(*this);

    km::ads::AdUnit& unit = Unit();
    const std::string name = std::string("[AdHub] ") + Label() + " ad ";
    Listen(unit.Loaded, [name] { km::Log(name + "loaded"); });
    Listen(unit.LoadFailed, [this, name](const km::ads::AdError& e) {
      km::Log(name + "failed to load with error code: " + e.ToString());
      Unit().Load();
    });
    Listen(unit.Opened, [this, name] {
      Unit().Load();  // the next advert is fetched while this one is on screen
      km::Log(name + "opened");
    });
    Listen(unit.OpenFailed, [this, name](const km::ads::AdError& e) {
      km::Log(name + "failed to open with error code: " + e.ToString());
      Unit().Load();
    });
    Listen(unit.Closed, [this, name] {
      km::Log(name + "closed");
      Unit().Load();
    });
    ListenToUnit(unit);
    _subscribed = true;
  }

  void OnStart() override {
    if (_duplicate) return;
    _initHandler = Sdk().InitialisedEvent.Add([this](bool ok, const km::ads::AdError& e) {
      if (!ok) {
        OnInitialisationFailed(e);
        _init.Request(*this);
        return;
      }
      OnInitialisationSucceeded();
      Unit().Load();
      StartRoutine(LoadRetry());
    });
  }

  void OnDisable() override {
    if (!_subscribed) return;
    _subscribed = false;
    for (auto& off : std::exchange(_unsubscribe, {})) off();
    // The initialisation handler goes too: a controller that is gone must not be called back.
    if (_initHandler) Sdk().InitialisedEvent.Remove(std::exchange(_initHandler, 0));
  }

  void OnDestroy() override {
    if (_instance.Get() == this) _instance.Reset();
  }

  // What the controller did, for tests and the run report.
  int InitialisationAttempts() const { return _init.Attempts(); }
  bool Subscribed() const { return _subscribed; }

 protected:
  km::ads::AdService& Sdk() const { return GetWorld().template System<km::ads::AdService>(); }
  virtual km::ads::AdUnit& Unit() const = 0;
  virtual const char* Label() const = 0;  // the unit's name in the log lines
  // Handlers of the unit's own kind beyond the five every unit has; added through Listen.
  virtual void ListenToUnit(km::ads::AdUnit&) {}
  virtual void OnInitialisationSucceeded() {}
  virtual void OnInitialisationFailed(const km::ads::AdError&) {}
  virtual void OnLoadedWhileRetrying() {}

  template <class Event, class Handler>
  void Listen(Event& event, Handler handler) {
    int handle = event.Add(std::move(handler));
    _unsubscribe.push_back([&event, handle] { event.Remove(handle); });
  }

 private:
  km::Routine LoadRetry() {
    for (int i = 0; i < 5; ++i) {
      co_await km::WaitSeconds{3};
      if (Unit().IsLoaded()) {
        OnLoadedWhileRetrying();
        co_return;
      }
      km::Log("Belum loaded, retry...");
      Unit().Load();
    }
  }

  static inline km::Ref<Derived> _instance;
  bool _duplicate = false;
  bool _subscribed = false;
  std::vector<std::function<void()>> _unsubscribe;
  int _initHandler = 0;
  InitialisationRetry _init;
};
