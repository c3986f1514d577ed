#pragma once
// An SDL window with an OpenGL 3.3 core context (or ES 3.0), shared by both hosts: the window
// host shows it, the headless host opens it on the offscreen video driver to draw screenshots.
#include <string>

struct SDL_Window;

namespace km::app {

class GlContext {
 public:
  ~GlContext();
  bool Open(const char* title, int width, int height, bool visible, bool resizable);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  SDL_Window* Window() const { return window_; }
  void MakeCurrent();
  void Swap();
  void DrawableSize(int& w, int& h) const;
  // Reads the default framebuffer back and writes it as a PNG.
  bool SavePng(const std::string& file) const;
  std::string Describe() const;

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace km::app
