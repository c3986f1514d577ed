#pragma once
// The hidden offscreen GL window a drawing benchmark runs in, with the screen size set from what
// the driver gave.
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/GlContext.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/render/Gl.h"

namespace km::bench {

inline bool OpenOffscreenGl(app::GlContext& gl, const char* title, int width, int height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("XDG_RUNTIME_DIR", "/tmp", 0);
  SetLogEcho(false);
  if (!gl.Open(title, width, height, false, false)) return false;
  int w, h;
  gl.DrawableSize(w, h);
  Screen::SetSize(w, h);
  return true;
}

// `frames` frames of game work, each then drawn at width × height and waited for: the drawing's
// milliseconds per frame (the game work is left out of the timing).
inline std::vector<double> TimedDrawnFrames(World& world, int frames, int width, int height) {
  std::vector<double> ms;
  for (int i = 0; i < frames; ++i) {
    world.RunFrame(1.0 / 60.0);
    const auto start = std::chrono::steady_clock::now();
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world.Draw();
    glFinish();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return ms;
}

}  // namespace km::bench
