#pragma once
// Runs the loop with a fixed frame duration and no window, audio device or drawing, except the
// frames it must capture (or, with --draw-every-frame, every frame): those are drawn into an
// offscreen framebuffer on the software renderer. Drawing every frame, a frame's drawing runs
// beside the next frame's game work (app/FrameFences.h).
#include <set>

#include "app/FrameFences.h"
#include "app/GlContext.h"
#include "app/Host.h"
#include "app/Lifecycle.h"

namespace km::app {

class HeadlessHost final : public Host {
 public:
  ~HeadlessHost() override;
  const char* Name() const override { return "headless"; }
  bool Open(const Options& options) override;
  bool PollEvents() override;
  double NextFrameSeconds() override { return dt_; }
  bool DrawsFrame(long frame) const override;
  void Present() override;
  void LoseContext() override {
    fences_.Forget();
    gl_.DropContext();
  }
  bool SaveScreenshot(const std::string& file) override;
  bool HasGl() const { return gl_.IsOpen(); }
  bool CanDraw() const override { return gl_.IsOpen() && gl_.HasContext() && !life_.background; }
  // The context, for tests that take it away as a phone's system would.
  GlContext& Gl() { return gl_; }
  bool InBackground() const { return life_.background; }

 private:
  double dt_ = 1.0 / 60.0;
  bool drawAll_ = false;
  std::set<long> drawFrames_;
  GlContext gl_;
  FrameFences fences_;
  LifeState life_;
  bool eventsUp_ = false;
};

}  // namespace km::app
