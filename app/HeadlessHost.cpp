#include "app/HeadlessHost.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/render/Gl.h"

namespace km::app {

bool HeadlessHost::Open(const Options& options) {
  dt_ = options.dt;
  // No sound card is needed or wanted: the audio device runs in real time without output.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  for (const Screenshot& s : options.screenshots) drawFrames_.insert(s.frame);
  drawAll_ = options.drawEveryFrame;
  Screen::SetSize(options.width, options.height);
  if (drawFrames_.empty() && options.tourShotDir.empty() && !drawAll_) return true;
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

bool HeadlessHost::PollEvents() {
  if (gl_.IsOpen()) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_RENDER_DEVICE_RESET) gl_.AdoptReplacedContext();
    }
  }
  return true;
}

bool HeadlessHost::DrawsFrame(long frame) const {
  return gl_.IsOpen() && (drawAll_ || drawFrames_.count(frame) > 0);
}

void HeadlessHost::Present() {
  // Drawing is queued: without waiting here a frame's time would not include its drawing.
  if (drawAll_ && gl_.IsOpen()) glFinish();
}

bool HeadlessHost::SaveScreenshot(const std::string& file) {
  if (!gl_.IsOpen()) return false;
  return gl_.SavePng(file);
}

}  // namespace km::app
