#include "app/web/PageWatch.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <string>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/input/Input.h"

extern "C" void km_keep_sound_helpers();

namespace km::app::web {
namespace {

// The SQLite file and the analytics log are written without a word to the host: they reach the
// page's store at least this often, besides on every preference flush and when the page hides.
constexpr double kSaveEverySeconds = 5;

// Text from the page's keyboard arrives between frames; a frame's typed text starts empty, so it
// waits here for the next frame's events.
std::string& PendingText() {
  static std::string text;
  return text;
}

void Send(GlContext& gl, LifeState& life, unsigned type) {
  SDL_Event e{};
  e.type = type;
  HandleLifecycleEvent(e, gl, life);
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  static_cast<PageWatch*>(user)->VisibilityChanged(e->hidden);
  return EM_FALSE;
}

EM_BOOL OnContextLost(int, const void*, void* user) {
  static_cast<PageWatch*>(user)->ContextLostNow();
  return EM_TRUE;  // taken: the browser may give the context back
}

EM_BOOL OnContextRestored(int, const void*, void* user) {
  static_cast<PageWatch*>(user)->ContextRestoredNow();
  return EM_TRUE;
}

}  // namespace

void PageWatch::Start(GlContext& gl, LifeState& life) {
  gl_ = &gl;
  life_ = &life;
  km_keep_sound_helpers();
  emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibility);
  emscripten_set_webglcontextlost_callback("#canvas", this, EM_FALSE, OnContextLost);
  emscripten_set_webglcontextrestored_callback("#canvas", this, EM_FALSE, OnContextRestored);
  lastSave_ = emscripten_get_now() / 1000;
}

void PageWatch::BeforeFrame() {
  if (!PendingText().empty()) {
    Input::AddText(PendingText());
    PendingText().clear();
  }
  bool wanted = Input::SoftKeyboardVisible();
  if (wanted != keyboardShown_) {
    keyboardShown_ = wanted;
    EM_ASM({ if (Module.kmKeyboard) Module.kmKeyboard($0); }, wanted);
  }
  double now = emscripten_get_now() / 1000;
  if (now - lastSave_ >= kSaveEverySeconds) {
    lastSave_ = now;
    Paths::DataWritten();
  }
}

// Called from the page's event, between frames: a hidden page gets no more frames, so the race
// pauses and the data is saved now, not at the next frame.
void PageWatch::VisibilityChanged(bool hidden) {
  if (hidden == life_->background) return;
  Log(hidden ? "page: hidden" : "page: shown");
  if (hidden) {
    Send(*gl_, *life_, SDL_APP_WILLENTERBACKGROUND);
    Send(*gl_, *life_, SDL_APP_DIDENTERBACKGROUND);
    Paths::DataWritten();
  } else {
    Send(*gl_, *life_, SDL_APP_WILLENTERFOREGROUND);
    Send(*gl_, *life_, SDL_APP_DIDENTERFOREGROUND);
  }
}

void PageWatch::ContextLostNow() {
  Log("page: the WebGL context is lost");
  contextLost_ = true;
  gl_->BrowserLostContext();
}

void PageWatch::ContextRestoredNow() {
  Log("page: the WebGL context is back");
  contextLost_ = false;
  if (!gl_->BrowserRestoredContext()) LogError("the WebGL context came back unusable: nothing can be drawn");
}

}  // namespace km::app::web

// The page's soft-keyboard input hands its text here.
extern "C" EMSCRIPTEN_KEEPALIVE void km_typed(const char* utf8) {
  if (utf8) km::app::web::PendingText() += utf8;
}
