#pragma once
// What a browser page tells the game beyond SDL's own events, for the window host in the browser
// build:
//   page hidden / shown        the phone's background and foreground (the race pauses, the sound
//                              stops, what is stored is written to the page's store at once: a
//                              hidden page may be closed without another word)
//   WebGL context lost         nothing is drawn until it is back; then every GPU object is made
//                              again from what the CPU side keeps, and the picture is the same
//   the soft keyboard          a text field's focus shows the phone's keyboard (a hidden input of
//                              the page), whose text comes back as typed text
#include "app/GlContext.h"
#include "app/Lifecycle.h"

namespace km::app::web {

class PageWatch {
 public:
  void Start(GlContext& gl, LifeState& life);
  // Once per frame, before the events are polled.
  void BeforeFrame();
  bool ContextLost() const { return contextLost_; }

  // From the page's callbacks.
  void VisibilityChanged(bool hidden);
  void ContextLostNow();
  void ContextRestoredNow();

 private:
  GlContext* gl_ = nullptr;
  LifeState* life_ = nullptr;
  bool contextLost_ = false;
  bool keyboardShown_ = false;
  double lastSave_ = 0;
};

}  // namespace km::app::web
