#include "app/Lifecycle.h"

#include <SDL.h>

#include "app/GlContext.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/core/Resources.h"

namespace km::app {

bool HandleLifecycleEvent(const SDL_Event& e, GlContext& gl, LifeState& state) {
  using App::AppEvent;
  switch (e.type) {
    case SDL_APP_WILLENTERBACKGROUND: App::Post(AppEvent::WillEnterBackground); return true;
    case SDL_APP_DIDENTERBACKGROUND:
      state.background = true;
      App::Post(AppEvent::DidEnterBackground);
      return true;
    case SDL_APP_WILLENTERFOREGROUND: App::Post(AppEvent::WillEnterForeground); return true;
    case SDL_APP_DIDENTERFOREGROUND:
      // Whoever hears of the return may draw at once: the context must be back before that.
      if (gl.IsOpen() && !gl.HasContext() && !gl.RestoreContext())
        LogError("no GL context after the return from the background: nothing can be drawn");
      state.background = false;
      App::Post(AppEvent::DidEnterForeground);
      return true;
    case SDL_APP_LOWMEMORY: App::Post(AppEvent::LowMemory); return true;
    case SDL_APP_TERMINATING:
      // The system ends the app: what is stored must be on disk before it does.
      Prefs::Flush();
      App::Quit();
      return true;
    case SDL_RENDER_DEVICE_RESET: gl.AdoptReplacedContext(); return true;
    default: return false;
  }
}

bool PushLifecycleEvent(unsigned type) {
  SDL_Event e{};
  e.type = type;
  if (SDL_PushEvent(&e) == 1) return true;
  LogWarning(Str("cannot queue a lifecycle event: ", SDL_GetError()));
  return false;
}

RunAnswers::RunAnswers() {
  handle_ = App::Subscribe([](App::AppEvent e) {
    switch (e) {
      case App::AppEvent::WillEnterBackground:
        // A phone may end a backgrounded app without another word: save now (a failure is logged).
        Prefs::Flush();
        break;
      case App::AppEvent::LowMemory: {
        size_t dropped = Resources::DropRebuildable();
        Log(Str("low memory: ", dropped, " cached resource", dropped == 1 ? "" : "s",
                " that can be made again were let go"));
        break;
      }
      default: break;
    }
  });
}

RunAnswers::~RunAnswers() { App::Unsubscribe(handle_); }

}  // namespace km::app
