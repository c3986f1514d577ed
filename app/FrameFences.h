#pragma once
// Lets a host hand a frame's drawing to the GL driver and go on with the next frame's game work
// while it is drawn, as a GPU's queue does: a fence goes in after each drawn frame, and a frame
// is held back only when more than `inFlight` frames are still being drawn. The frame time the
// game measures then includes waiting for drawing that fell behind, never a stall of its own.
//
// On a software renderer this is what lets the rasterising threads work beside the game thread
// instead of after it. Fences belong to their context: after a loss they are forgotten, not
// waited on or deleted.
#include <deque>

#include "platform/render/GpuObjects.h"

typedef struct __GLsync* GLsync;

namespace km::app {

class FrameFences {
 public:
  explicit FrameFences(int inFlight = 1) : inFlight_(inFlight < 0 ? 0 : inFlight) {}
  ~FrameFences();
  FrameFences(const FrameFences&) = delete;
  FrameFences& operator=(const FrameFences&) = delete;

  // After a frame's drawing has been issued: sends it to the driver and waits until no more than
  // `inFlight` frames are unfinished. Returns the seconds spent waiting.
  double EndFrame();
  // Waits for every frame handed over (before reading the picture back without a stall of its
  // own, or before the context goes).
  void WaitAll();
  // The context is gone: its fences with it.
  void Forget() { pending_.clear(); }
  int Pending() const { return static_cast<int>(pending_.size()); }
  int InFlight() const { return inFlight_; }

 private:
  void WaitOldest();
  int inFlight_;
  std::deque<GLsync> pending_;
  GpuGeneration gen_;
  bool warned_ = false;
};

}  // namespace km::app
