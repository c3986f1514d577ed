#include "app/HeadlessHost.h"

#include <SDL.h>

#include <cstdlib>

#include "app/Lifecycle.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/render/Gl.h"
#include "platform/render/Mesh.h"

namespace km::app {

bool HeadlessHost::Open(const Options& options) {
  dt_ = options.dt;
  // No sound card is needed or wanted: the audio device runs in real time without output.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  for (const Screenshot& s : options.screenshots) drawFrames_.insert(s.frame);
  drawAll_ = options.drawEveryFrame;
  Screen::SetSize(options.width, options.height);
  // The event queue even without drawing: the system's lifecycle events arrive through it.
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) eventsUp_ = true;
  else LogWarning(Str("headless: no event queue (", SDL_GetError(), "); background and foreground go unheard"));
  if (drawFrames_.empty() && options.tourShotDir.empty() && !drawAll_) {
    Mesh::KeepDrawnStreams(false);  // nothing will ever be drawn: the meshes keep what physics reads
    return true;
  }
  // Offscreen: a real GL context on the software renderer, no display or X server needed.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!gl_.Open("Kota Moto", options.width, options.height, false, false)) {
    LogWarning("headless: no offscreen OpenGL context, screenshots will be skipped");
    drawFrames_.clear();  // the tour's own screenshots are skipped the same way
    drawAll_ = false;
    return true;
  }
  int w, h;
  gl_.DrawableSize(w, h);
  Screen::SetSize(w, h);
  Log(Str("headless: offscreen drawing on ", gl_.Describe()));
  return true;
}

HeadlessHost::~HeadlessHost() {
  Mesh::KeepDrawnStreams(true);
  if (eventsUp_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool HeadlessHost::PollEvents() {
  if (!eventsUp_) return true;
  // Only the app's life matters here; input comes from the autopilot and scripts.
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleLifecycleEvent(e, gl_, life_);
  return true;
}

bool HeadlessHost::DrawsFrame(long frame) const {
  return gl_.IsOpen() && gl_.HasContext() && !life_.background && (drawAll_ || drawFrames_.count(frame) > 0);
}

void HeadlessHost::Present() {
  // Handed over, not finished: the next frame's game work overlaps this one's drawing, and a
  // frame waits only when the drawing falls more than a frame behind, so the frame times still
  // count it.
  if (!drawAll_ || !gl_.IsOpen() || !gl_.HasContext()) return;
  fences_.EndFrame();
  shown_.Shown();
}

bool HeadlessHost::SaveScreenshot(const std::string& file) {
  if (!gl_.IsOpen()) return false;
  return gl_.SavePng(file);
}

}  // namespace km::app
