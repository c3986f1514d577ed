/*
 * Owns one SDL window and its GL context, from opening through loss and return to closing. The
 * ways back from a loss end by marking GL available and then having the GPU objects made again.
 * That availability flag is shared with the drawing code, so it is cleared before a context is
 * deleted and set once one is current.
 */
#include "app/GlContext.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <filesystem>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuObjects.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_UNUSED
#include <stb_image_write.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_PIN_GL_DRIVER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer by this macro, Clang through __has_feature; defining the name twice
// with the same value is allowed.
#define KM_PIN_GL_DRIVER 1
#endif
#ifdef KM_PIN_GL_DRIVER
#include <dlfcn.h>

#include <initializer_list>
#endif

namespace km::app {

namespace {
// Under the address sanitizer the GL driver's own allocations show as leaks at exit. They can only
// be told apart (and suppressed by library name: tests/sanitizer/lsan.supp) while the driver is
// still mapped, so the sanitizer build keeps the driver loaded for the whole process.
void PinDriverForLeakReports() {
#ifdef KM_PIN_GL_DRIVER
  // The static initialiser runs once per process, however many contexts are opened. A library that
  // is not installed just makes dlopen return null, which is ignored.
  static const bool pinned = [] {
    for (const char* lib : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                            "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
      dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    return true;
  }();
  (void)pinned;
#endif
}
}  // namespace

GlContext::~GlContext() { Close(); }

bool GlContext::Open(const char* title, int width, int height, bool visible, bool resizable) {
  PinDriverForLeakReports();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    LogWarning(Str("no video: ", SDL_GetError()));
    return false;
  }
  // Kept for the context's whole life: RestoreContext creates its context from the attributes
  // chosen here.
  api_ = gl::CurrentApi();
  // The attributes go with the window: they must be set before it is made.
  if (api_ == gl::Api::Es) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  // With high DPI allowed the drawable can have more pixels than the width and height asked for,
  // so sizes in pixels come from DrawableSize.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!window_) {
    LogWarning(Str("cannot open a window: ", SDL_GetError()));
    return false;
  }
  if (!CreateContext()) {
    // Without a context the window goes too, so IsOpen() stays false after a failed Open.
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
  }
  return true;
}

bool GlContext::CreateContext() {
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    LogWarning(Str("cannot create an ", api_ == gl::Api::Es ? "OpenGL ES 3.0" : "OpenGL 3.3", " context: ",
                   SDL_GetError()));
    return false;
  }
  MakeCurrent();
  gl::SetContextAvailable(true);
  return true;
}

void GlContext::DropContext() {
  if (!context_) return;
  // Cleared first, and the context unbound before it is deleted, so code that asks for
  // availability stops before the handle dies.
  gl::SetContextAvailable(false);
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  context_ = nullptr;
}

bool GlContext::RestoreContext() {
  // A context still held counts as success, and its GPU objects are left alone; only a newly made
  // one has them rebuilt.
  if (context_) return true;
  if (!window_) return false;
  if (!CreateContext()) return false;
  gpu::ContextRestored();
  return true;
}

void GlContext::BrowserLostContext() {
  // context_ stays set, so HasContext() turns false through this flag alone.
  lostByBrowser_ = true;
  gl::SetContextAvailable(false);
}

bool GlContext::BrowserRestoredContext() {
  if (!context_) return false;
  lostByBrowser_ = false;
  MakeCurrent();
#ifdef __EMSCRIPTEN__
  // The extensions the renderer asked for are switched off again with the context's return.
  EM_ASM({
    var c = GL.currentContext;
    if (c) {
      // Emscripten's initExtensions returns at once while this mark is set, so it must be cleared
      // for the extensions to be enabled again.
      c.initExtensionsDone = false;
      GL.initExtensions(c);
    }
  });
#endif
  gl::SetContextAvailable(true);
  gpu::ContextRestored();
  return true;
}

void GlContext::AdoptReplacedContext() {
  if (!window_) return;
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  if (!current) return;
  // The old handle is overwritten, not deleted: SDL has already replaced that context.
  context_ = current;
  gl::SetContextAvailable(true);
  gpu::ContextRestored();
}

// The context is deleted before the window it was made on. Both handles end null, so the
// destructor's call after an explicit Close does nothing.
void GlContext::Close() {
  if (context_) gl::SetContextAvailable(false);
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  context_ = nullptr;
  window_ = nullptr;
}

void GlContext::MakeCurrent() {
  if (window_) SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

void GlContext::Swap() {
  if (window_) SDL_GL_SwapWindow(window_);
}

void GlContext::DrawableSize(int& w, int& h) const {
  // Without a window both sizes are 0, which SavePng takes as nothing to read.
  w = h = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
}

std::string GlContext::Describe() const {
  // glGetString gives null when no context is current; a question mark then stands in for the
  // text.
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return Str(renderer ? renderer : "?", ", GL ", version ? version : "?");
}

bool GlContext::SavePng(const std::string& file) const {
  if (!context_) return false;
  int w, h;
  DrawableSize(w, h);
  if (w <= 0 || h <= 0) return false;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
  // Reads from the window's own framebuffer, whatever was bound before; the binding stays at 0
  // afterwards.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Every fourth byte from index 3 is an alpha value.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // screenshots are opaque
  std::error_code ec;
  auto parent = std::filesystem::path(file).parent_path();
  // An error here is not reported by itself; the write below then fails and logs the file name.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // glReadPixels delivers the bottom row first, while a PNG starts at the top. The setting is
  // global to stb_image_write and stays on.
  stbi_flip_vertically_on_write(1);
  if (!stbi_write_png(file.c_str(), w, h, 4, pixels.data(), w * 4)) {
    LogWarning(Str("cannot write the screenshot ", file));
    return false;
  }
  return true;
}

}  // namespace km::app
