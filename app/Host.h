#pragma once
// What every host (window, headless, a future phone host) provides to the run loop.
#include <string>

#include "app/FramesShown.h"
#include "app/Options.h"

namespace km::app {

class Host {
 public:
  virtual ~Host() = default;
  virtual const char* Name() const = 0;
  // Opens the host. Returns false with a log line when it cannot (no display, no GL).
  virtual bool Open(const Options& options) = 0;
  // Feeds this frame's events to the input service. False when the player closed the game.
  virtual bool PollEvents() = 0;
  // The real duration of the frame about to run.
  virtual double NextFrameSeconds() = 0;
  // Whether frame `frame` is drawn (the headless host draws only frames it must capture).
  virtual bool DrawsFrame(long frame) const = 0;
  // Whether any frame can be drawn on request (the menu tour's screenshots).
  virtual bool CanDraw() const { return true; }
  // Right before a frame is drawn (after its game work).
  virtual void BeforeDraw() {}
  virtual void Present() = 0;
  virtual bool SaveScreenshot(const std::string& file) = 0;
  // Gives up the GL context as a phone's system takes it from an app in the background; the return
  // to the foreground makes a new one (app/Lifecycle.h).
  virtual void LoseContext() {}
  // Sleeps as needed to hold the target frame rate (the headless host never waits).
  virtual void Pace() {}
  // The frames that reached the screen (app/FramesShown.h), for the report.
  nlohmann::json FramesDelivered() const { return shown_.Summary(); }

 protected:
  FramesShown shown_;
};

}  // namespace km::app
