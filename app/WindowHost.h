#pragma once
// The desktop host: an SDL2 window (landscape, resizable, 1280 × 720 by default) with an
// OpenGL 3.3 core context; keyboard, game pad, mouse and touch go to the input service. In the
// browser build the window is the page's canvas with a WebGL 2 context, and the page paces the
// frames (app/web/PageWatch.h).
#include <chrono>

#include "app/GlContext.h"
#include "app/Host.h"
#include "app/Lifecycle.h"
#ifdef __EMSCRIPTEN__
#include "app/web/PageWatch.h"
#endif

struct _SDL_GameController;

namespace km::app {

class WindowHost final : public Host {
 public:
  ~WindowHost() override;
  const char* Name() const override { return "window"; }
  bool Open(const Options& options) override;
  bool PollEvents() override;
  double NextFrameSeconds() override;
  bool DrawsFrame(long) const override { return !life_.background && gl_.HasContext(); }
  void BeforeDraw() override;
  void Present() override;
  void LoseContext() override {
    swapPending_ = false;
    gl_.DropContext();
  }
  bool SaveScreenshot(const std::string& file) override { return gl_.SavePng(file); }
  void Pace() override;

 private:
  void OpenPads();
  void StickAsMenuMoves(float x, float y);
  void FollowSoftKeyboard();
  GlContext gl_;
  int stickX_ = 0, stickY_ = 0;  // the stick's menu move being held: -1, 0 or +1 per axis
  LifeState life_;
  _SDL_GameController* pad_ = nullptr;
  std::chrono::steady_clock::time_point lastFrame_{};
  std::chrono::steady_clock::time_point frameStart_{};
  int appliedSwapInterval_ = -2;
  // On a software renderer the picture is shown at the start of the next frame's drawing rather
  // than at the end of its own: the swap waits for the drawing, and this way the rasterising
  // threads finish it while the game works out the next frame (a GPU's queue does the same).
  bool softwareGl_ = false;
  bool textInputOn_ = false;  // the system's text input (on a phone, its on-screen keyboard) asked for
  bool swapPending_ = false;
#ifdef __EMSCRIPTEN__
  web::PageWatch page_;
#endif
};

}  // namespace km::app
