#include "app/WindowHost.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/core/App.h"
#include "app/Lifecycle.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Gl.h"

namespace km::app {

namespace {
// On false the key is left unwritten, so callers must test the result before using it.
bool MapKey(SDL_Keycode code, Key& key) {
  switch (code) {
    case SDLK_LEFT: key = Key::Left; return true;
    case SDLK_RIGHT: key = Key::Right; return true;
    case SDLK_UP: key = Key::Up; return true;
    case SDLK_DOWN: key = Key::Down; return true;
    case SDLK_a: key = Key::A; return true;
    case SDLK_d: key = Key::D; return true;
    case SDLK_w: key = Key::W; return true;
    case SDLK_s: key = Key::S; return true;
    case SDLK_SPACE: key = Key::Space; return true;
    case SDLK_ESCAPE: key = Key::Escape; return true;
    case SDLK_RETURN: case SDLK_KP_ENTER: key = Key::Enter; return true;
    case SDLK_BACKSPACE: key = Key::Backspace; return true;
    case SDLK_DELETE: key = Key::Delete; return true;
    case SDLK_TAB: key = Key::Tab; return true;
    case SDLK_HOME: key = Key::Home; return true;
    case SDLK_END: key = Key::End; return true;
    case SDLK_LSHIFT: key = Key::LeftShift; return true;
    case SDLK_F1: key = Key::F1; return true;
    case SDLK_F2: key = Key::F2; return true;
    case SDLK_F12: key = Key::F12; return true;
    case SDLK_r: key = Key::R; return true;
    default: return false;
  }
}

// SDL hands links to xdg-open on Linux and reports success even when it is not installed.
bool SystemUrlOpenerExists() {
#if defined(__linux__)
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // An empty entry is skipped rather than searched. With "/usr/bin:/bin" the first colon is at 8,
  // so the second pass starts at 9, finds no further colon and ends the loop after testing /bin.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/xdg-open").c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
#else
  return true;
#endif
}

// The pad's A presses the focused button; its d-pad moves the menus' focus.
bool PadMenuKey(Uint8 button, Key& key) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: key = Key::Enter; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: key = Key::PadUp; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: key = Key::PadDown; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: key = Key::PadLeft; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: key = Key::PadRight; return true;
    default: return false;
  }
}

float PadValue(Sint16 v) {
  // The raw range is -32768 to 32767, so full negative travel lands just below -1 and needs the
  // clamp. A reading of 5000 gives about 0.15 and counts as centred.
  float f = v / 32767.0f;
  return std::fabs(f) < 0.2f ? 0.0f : Clamp(f, -1.0f, 1.0f);  // dead zone for worn sticks
}
}  // namespace

// This body runs before the members are destroyed, so the pad is closed while gl_ still exists.
WindowHost::~WindowHost() {
  if (pad_) SDL_GameControllerClose(pad_);
}

bool WindowHost::Open(const Options& options) {
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // The phone's back key comes to us as a key (the race pauses on it) instead of closing the app.
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  if (!gl_.Open("Kota Moto", options.width, options.height, true, true)) return false;
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  OpenPads();
  int w, h;
  gl_.DrawableSize(w, h);
  Screen::SetSize(w, h);
  // The system's URL opener, when the desktop has one; without it links are only logged.
  if (SystemUrlOpenerExists())
    Device::SetUrlOpener([](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; });
  Log(Str("window: ", w, " x ", h, " on ", gl_.Describe()));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string name = renderer ? renderer : "";
  for (const char* software : {"llvmpipe", "softpipe", "swrast"}) softwareGl_ |= name.find(software) != std::string::npos;
  lastFrame_ = frameStart_ = std::chrono::steady_clock::now();
#ifdef __EMSCRIPTEN__
  page_.Start(gl_, life_);
#endif
  return true;
}

void WindowHost::OpenPads() {
  for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i)
    if (SDL_IsGameController(i) && (pad_ = SDL_GameControllerOpen(i)))
      Log(Str("pad: ", SDL_GameControllerName(pad_) ? SDL_GameControllerName(pad_) : "(no name)"));
}

bool WindowHost::PollEvents() {
#ifdef __EMSCRIPTEN__
  page_.BeforeFrame();
#endif
  int w, h;
  gl_.DrawableSize(w, h);
  int ww, wh;
  SDL_GetWindowSize(gl_.Window(), &ww, &wh);
  float sx = ww > 0 ? float(w) / ww : 1, sy = wh > 0 ? float(h) / wh : 1;
  auto toScreen = [&](int x, int y) { return vec2(x * sx, h - y * sy); };  // origin bottom-left
  FollowSoftKeyboard();
  SDL_Event e;
  bool keepRunning = true;
  while (SDL_PollEvent(&e)) {
    if (HandleLifecycleEvent(e, gl_, life_)) continue;
    switch (e.type) {
      case SDL_QUIT: keepRunning = false; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) App::Post(App::AppEvent::FocusLost);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) App::Post(App::AppEvent::FocusGained);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
          if (e.type == SDL_KEYDOWN && !e.key.repeat) App::Post(App::AppEvent::BackPressed);
          break;
        }
        Key key;
        if (!MapKey(e.key.keysym.sym, key)) break;
        // A held Backspace repeats as a typing event, not as a new press of a menu key.
        if (e.type == SDL_KEYDOWN && e.key.repeat) Input::RepeatKey(key);
        else Input::SetKey(key, e.type == SDL_KEYDOWN);
        break;
      }
      case SDL_TEXTINPUT: Input::AddText(e.text.text); break;
      case SDL_MOUSEMOTION:
        Input::SetPointer(toScreen(e.motion.x, e.motion.y), (e.motion.state & SDL_BUTTON_LMASK) != 0);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
          Input::SetPointer(toScreen(e.button.x, e.button.y), e.type == SDL_MOUSEBUTTONDOWN);
        break;
      case SDL_MOUSEWHEEL: Input::AddScroll(vec2(e.wheel.x, e.wheel.y)); break;
      case SDL_FINGERDOWN: Input::TouchBegan(int(e.tfinger.fingerId), vec2(e.tfinger.x * w, (1 - e.tfinger.y) * h)); break;
      case SDL_FINGERMOTION: Input::TouchMoved(int(e.tfinger.fingerId), vec2(e.tfinger.x * w, (1 - e.tfinger.y) * h)); break;
      case SDL_FINGERUP: Input::TouchEnded(int(e.tfinger.fingerId), vec2(e.tfinger.x * w, (1 - e.tfinger.y) * h)); break;
      // The pad's B is the menus' back key and Start their Enter, as on a phone's back button.
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B)
          Input::SetKey(Key::Escape, e.type == SDL_CONTROLLERBUTTONDOWN);
        else if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
          // Start is also a key of its own: in a race it pauses.
          Input::SetKey(Key::Enter, e.type == SDL_CONTROLLERBUTTONDOWN);
          Input::SetKey(Key::PadStart, e.type == SDL_CONTROLLERBUTTONDOWN);
        }
        else if (Key move; PadMenuKey(e.cbutton.button, move))
          Input::SetKey(move, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      case SDL_CONTROLLERDEVICEADDED: OpenPads(); break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (pad_ && !SDL_GameControllerGetAttached(pad_)) {
          SDL_GameControllerClose(pad_);
          pad_ = nullptr;
        }
        break;
      default: break;
    }
  }
  if (pad_) {
    float x = PadValue(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX));
    float throttle = SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) / 32767.0f;
    float brake = SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT) / 32767.0f;
    float stickY = -PadValue(SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY));
    Input::SetPadAxis("Horizontal", x);
    Input::SetPadAxis("Vertical", std::fabs(throttle - brake) > std::fabs(stickY) ? throttle - brake : stickY);
    Input::SetPadAxis("Jump", SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_A) ? 1.0f : 0.0f);
    StickAsMenuMoves(x, stickY);
  }
  Screen::SetSize(w, h);
  return keepRunning;
}

// A text field that takes the focus asks for the keyboard; on a phone the system's text input is
// what brings up the on-screen one. A desktop keeps its text input on, as SDL starts it there.
void WindowHost::FollowSoftKeyboard() {
  bool wanted = Input::SoftKeyboardVisible();
  if (wanted == textInputOn_) return;
  textInputOn_ = wanted;
  if (wanted) SDL_StartTextInput();
  else if (Device::IsMobilePlatform()) SDL_StopTextInput();
}

// A stick pushed past half way is one menu move, released once it comes back under a third:
// it never flickers at the edge, and it feeds no axis twice.
void WindowHost::StickAsMenuMoves(float x, float y) {
  auto hold = [](int& held, float v, Key negative, Key positive) {
    // Between 0.33 and 0.5 the previous state stays: 0.6 starts a move, 0.4 keeps it, 0.2 ends it,
    // yet 0.4 reached from rest starts nothing.
    int now = v > 0.5f ? 1 : v < -0.5f ? -1 : std::fabs(v) < 0.33f ? 0 : held;
    if (now == held) return;
    // The old key is released before the new one is pressed, so a stick flung from one side to the
    // other within a single poll leaves no key stuck down.
    if (held) Input::SetKey(held > 0 ? positive : negative, false);
    if (now) Input::SetKey(now > 0 ? positive : negative, true);
    held = now;
  };
  hold(stickX_, x, Key::PadLeft, Key::PadRight);
  hold(stickY_, y, Key::PadDown, Key::PadUp);
}

double WindowHost::NextFrameSeconds() {
  auto now = std::chrono::steady_clock::now();
  double dt = std::chrono::duration<double>(now - lastFrame_).count();
  lastFrame_ = now;
  frameStart_ = now;
  // A stall (window dragged, debugger) must not turn into one giant step.
  return std::min(dt, 0.25);
}

void WindowHost::BeforeDraw() {
  if (!swapPending_) return;
  swapPending_ = false;
  if (!gl_.HasContext()) return;
  gl_.Swap();
  shown_.Shown();
}

void WindowHost::Present() {
#ifdef __EMSCRIPTEN__
  return;  // the page shows what was drawn when the animation frame ends
#endif
  int interval = Quality::Current().vSyncCount > 0 ? 1 : 0;
  if (interval != appliedSwapInterval_) {
    SDL_GL_SetSwapInterval(interval);
    appliedSwapInterval_ = interval;
  }
  if (!softwareGl_) {
    gl_.Swap();
    shown_.Shown();
    return;
  }
  glFlush();  // starts the drawing now; the swap before the next frame's drawing shows it
  swapPending_ = true;
}

void WindowHost::Pace() {
#ifdef __EMSCRIPTEN__
  return;  // the page's animation frames hold the pace; a wait here would stall the page
#endif
  int fps = Quality::Current().targetFrameRate;
  if (fps <= 0) fps = 60;
  auto budget = std::chrono::duration<double>(1.0 / fps);
  auto spent = std::chrono::steady_clock::now() - frameStart_;
  if (spent < budget) std::this_thread::sleep_for(budget - spent);
}

}  // namespace km::app
