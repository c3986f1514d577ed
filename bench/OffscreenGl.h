#pragma once
// The hidden offscreen GL window a drawing benchmark runs in, with the screen size set from what
// the driver gave.
#include <cstdlib>

#include "app/GlContext.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"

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

}  // namespace km::bench
