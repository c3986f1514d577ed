#pragma once
// An SDL window with an OpenGL 3.3 core or ES 3.0 context (gl::CurrentApi() when it is opened),
// shared by both hosts: the window host shows it, the headless host opens it on the offscreen
// video driver to draw screenshots.
#include <string>

#include "platform/render/GlState.h"

struct SDL_Window;

namespace km::app {

class GlContext {
 public:
  ~GlContext();
  bool Open(const char* title, int width, int height, bool visible, bool resizable);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  SDL_Window* Window() const { return window_; }
  // A phone takes the context away while the game is in the background. DropContext does that
  // here (the window stays); RestoreContext makes a new one on the same window and lets every
  // GPU object be made again from what the CPU side keeps (platform/render/GpuObjects.h).
  void DropContext();
  bool RestoreContext();
  // The system made a new context itself (a phone's SDL does on return when the old one is gone,
  // and says so with a render-device reset): take it as ours and remake the GPU objects.
  void AdoptReplacedContext();
  bool HasContext() const { return context_ != nullptr && !lostByBrowser_; }
  // A browser takes a WebGL context away and gives the same one back: the handle stays (deleting
  // it would drop the page's input handlers with it), its GPU objects are made again on return.
  void BrowserLostContext();
  bool BrowserRestoredContext();
  gl::Api ContextApi() const { return api_; }
  void MakeCurrent();
  void Swap();
  void DrawableSize(int& w, int& h) const;
  // Reads the default framebuffer back and writes it as a PNG.
  bool SavePng(const std::string& file) const;
  std::string Describe() const;

 private:
  bool CreateContext();
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool lostByBrowser_ = false;
  gl::Api api_ = gl::Api::Core;
};

}  // namespace km::app
