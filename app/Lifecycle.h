#pragma once
// The phone's life around the game, in both hosts: SDL's background, foreground and low-memory
// events become the app's own events (platform/core/App.h), and the run answers them.
//
//   SDL event                 host                                   app event
//   will enter background     -                                      WillEnterBackground
//   did enter background      stops drawing (no surface to draw on)  DidEnterBackground
//   will enter foreground     -                                      WillEnterForeground
//   did enter foreground      a lost GL context is made again first  DidEnterForeground
//   low memory                -                                      LowMemory
//   render device reset       the system's new context is adopted    -
//
// Who answers: the race pauses itself, the audio mixer stops and restarts the device, and
// RunAnswers below flushes the preferences on the way out and drops rebuildable caches when
// memory runs low.
union SDL_Event;

namespace km::app {

class GlContext;

// What a host knows of the app's state in its life.
struct LifeState {
  bool background = false;  // nothing is drawn while true
};

// Handles `e` when it is one of the events above (and returns true); hosts call it for every
// event they poll.
bool HandleLifecycleEvent(const SDL_Event& e, GlContext& gl, LifeState& state);

// Puts an event of `type` (SDL_APP_...) on SDL's queue as the system would; false when it cannot.
bool PushLifecycleEvent(unsigned type);

// The run's own answers, subscribed for as long as it lives.
class RunAnswers {
 public:
  RunAnswers();
  ~RunAnswers();
  RunAnswers(const RunAnswers&) = delete;
  RunAnswers& operator=(const RunAnswers&) = delete;

 private:
  int handle_ = 0;
};

}  // namespace km::app
