/*
 * Keeps one shared input state that the host writes through the setters and game code reads
 * through the getters. A frame has to go in order: BeginFrame drops what lasted one frame, the
 * host's events come in, then UpdateAxes turns held keys, pad and scripted values into axis
 * values. Key, pointer and touch changes can be read as soon as they are set, while an axis keeps
 * its old value until the next UpdateAxes.
 */
#include "platform/input/Input.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace km::Input {
namespace {
constexpr float kAxisSpeed = 3.0f;  // units per second towards the target
constexpr int kKeys = static_cast<int>(Key::Count);

// The pad and script inputs stay as last set until replaced; UpdateAxes derives raw, the clamped
// target, and value, which trails it while smoothing is on.
struct AxisState {
  float value = 0;
  float raw = 0;
  float pad = 0;
  bool scripted = false;
  float script = 0;
};

struct State {
  std::array<bool, kKeys> held{}, down{}, up{};
  // These three exist from the start; setting a pad or scripted value under another name adds an
  // axis that no key drives.
  std::map<std::string, AxisState> axes{{"Horizontal", {}}, {"Vertical", {}}, {"Jump", {}}};
  bool smooth = true;
  bool axesSuspended = false;
  vec2 pointer{0}, pointerPrev{0}, scroll{0};
  bool pointerHeld = false, pointerDown = false, pointerUp = false, pointerSeen = false;
  bool mousePresent = true;
  std::vector<Touch> touches;
  std::string text;
  std::vector<TypingEvent> typing;
  unsigned long long frame = 0;
  bool softKeyboard = false;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
State& S() {
  static State state;
  return state;
}

int K(Key k) { return static_cast<int>(k); }

// Opposite keys cancel out: Left and D held together give 0.
float KeyTarget(const State& s, const std::string& name) {
  auto held = [&](Key k) { return s.held[K(k)]; };
  if (name == "Horizontal") return (held(Key::Right) || held(Key::D) ? 1.f : 0.f) - (held(Key::Left) || held(Key::A) ? 1.f : 0.f);
  if (name == "Vertical") return (held(Key::Up) || held(Key::W) ? 1.f : 0.f) - (held(Key::Down) || held(Key::S) ? 1.f : 0.f);
  if (name == "Jump") return held(Key::Space) ? 1.f : 0.f;
  return 0;
}
}  // namespace

void BeginFrame() {
  State& s = S();
  ++s.frame;
  s.down.fill(false);
  s.up.fill(false);
  s.pointerDown = s.pointerUp = false;
  // PointerDelta therefore measures from where the pointer stood when this frame began, however
  // many SetPointer calls follow.
  s.pointerPrev = s.pointer;
  s.scroll = vec2(0);
  s.text.clear();
  s.typing.clear();
  // Finished touches go only now, so readers get the whole frame in which they ended to see that
  // phase.
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& t : s.touches) {
    t.phase = TouchPhase::Stationary;
    t.delta = vec2(0);
  }
}

void UpdateAxes(float dt) {
  State& s = S();
  for (auto& [name, a] : s.axes) {
    float target = a.scripted ? a.script : KeyTarget(s, name);
    // The stronger of keys and pad wins, and a tie goes to the keys: pad -0.4 against D held gives
    // 1, pad 0.4 with no key gives 0.4.
    if (!a.scripted && std::fabs(a.pad) > std::fabs(target)) target = a.pad;
    target = Clamp(target, -1.0f, 1.0f);
    a.raw = target;
    if (!s.smooth) {
      a.value = target;
      continue;
    }
    // Reversing snaps through zero, like a thumb flicked the other way.
    if ((target > 0 && a.value < 0) || (target < 0 && a.value > 0)) a.value = 0;
    // With dt 0.02 a step is 0.06, so going from 0 to 1 takes about a third of a second.
    a.value = MoveTowards(a.value, target, kAxisSpeed * dt);
  }
}

void ResetForTests() { S() = State{}; }

void SetKey(Key key, bool down) {
  State& s = S();
  int k = K(key);
  // Only a change counts as a press, so repeated calls for a held key add nothing. A key pressed
  // and released within one frame leaves both the down and up flags set.
  if (down && !s.held[k]) {
    s.down[k] = true;
    s.typing.push_back({key, {}});
  }
  if (!down && s.held[k]) s.up[k] = true;
  s.held[k] = down;
}

void RepeatKey(Key key) {
  if (S().held[K(key)]) S().typing.push_back({key, {}});
}
bool KeyHeld(Key key) { return S().held[K(key)]; }
bool KeyDown(Key key) { return S().down[K(key)]; }
bool KeyUp(Key key) { return S().up[K(key)]; }

void SetAxesSuspended(bool suspended) { S().axesSuspended = suspended; }
bool AxesSuspended() { return S().axesSuspended; }

float Axis(const std::string& name) {
  // UpdateAxes keeps running while suspended, so on resuming the axis shows its current value at
  // once.
  if (S().axesSuspended) return 0.0f;
  auto& axes = S().axes;
  auto it = axes.find(name);
  return it == axes.end() ? 0.0f : it->second.value;
}
float AxisRaw(const std::string& name) {
  if (S().axesSuspended) return 0.0f;
  auto& axes = S().axes;
  auto it = axes.find(name);
  return it == axes.end() ? 0.0f : it->second.raw;
}
void SetPadAxis(const std::string& name, float value) { S().axes[name].pad = value; }
void SetScriptedAxis(const std::string& name, float value) {
  AxisState& a = S().axes[name];
  a.scripted = true;
  a.script = value;
}
void ClearScriptedAxis(const std::string& name) { S().axes[name].scripted = false; }
void ClearScripted() {
  for (auto& [name, a] : S().axes) a.scripted = false;
}
void SetAxisSmoothing(bool smooth) { S().smooth = smooth; }

void SetPointer(vec2 position, bool held) {
  State& s = S();
  // The first position has no predecessor; without this the first delta would be a jump from the
  // origin.
  if (!s.pointerSeen) {
    s.pointerPrev = position;
    s.pointerSeen = true;
  }
  s.pointer = position;
  if (held && !s.pointerHeld) s.pointerDown = true;
  if (!held && s.pointerHeld) s.pointerUp = true;
  s.pointerHeld = held;
}
vec2 PointerPosition() { return S().pointer; }
vec2 PointerDelta() { return S().pointer - S().pointerPrev; }
bool PointerHeld() { return S().pointerHeld; }
bool PointerDown() { return S().pointerDown; }
bool PointerUp() { return S().pointerUp; }
void AddScroll(vec2 wheel) { S().scroll += wheel; }
vec2 Scroll() { return S().scroll; }
bool MousePresent() { return S().mousePresent; }
void SetMousePresent(bool present) { S().mousePresent = present; }

// The pointer is good only until the touch list grows or is pruned.
static Touch* FindTouch(int id) {
  for (Touch& t : S().touches)
    if (t.fingerId == id) return &t;
  return nullptr;
}

void TouchBegan(int fingerId, vec2 position) {
  // A finger id still in the list restarts its entry, so no id appears twice.
  if (Touch* t = FindTouch(fingerId)) {
    *t = {fingerId, position, vec2(0), TouchPhase::Began};
    return;
  }
  S().touches.push_back({fingerId, position, vec2(0), TouchPhase::Began});
}
void TouchMoved(int fingerId, vec2 position) {
  Touch* t = FindTouch(fingerId);
  if (!t) return TouchBegan(fingerId, position);
  // Several moves in one frame add up: from x 10 to 14 to 20 gives a delta of 10.
  t->delta += position - t->position;
  t->position = position;
  // A touch that starts and moves in the same frame still reads as Began, so its start isn't
  // missed.
  if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
}
void TouchEnded(int fingerId, vec2 position, bool canceled) {
  Touch* t = FindTouch(fingerId);
  if (!t) return;
  t->delta += position - t->position;
  t->position = position;
  t->phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
}
const std::vector<Touch>& Touches() { return S().touches; }
int TouchCount() { return static_cast<int>(S().touches.size()); }
bool TouchSupported() {
#if defined(__ANDROID__)
  return true;
#elif defined(__EMSCRIPTEN__)
  // The page's screen takes fingers: a phone's or a tablet's browser, or a touch laptop.
  static const bool touch = EM_ASM_INT({ return navigator.maxTouchPoints > 0 || 'ontouchstart' in window; }) != 0;
  return touch;
#else
  return false;
#endif
}

void AddText(const std::string& utf8) {
  if (utf8.empty()) return;
  S().text += utf8;
  S().typing.push_back({Key::Count, utf8});
}
const std::vector<TypingEvent>& TypingEvents() { return S().typing; }
unsigned long long FrameNumber() { return S().frame; }
const std::string& TypedText() { return S().text; }
void SetSoftKeyboardVisible(bool visible) { S().softKeyboard = visible; }
bool SoftKeyboardVisible() { return S().softKeyboard; }

}  // namespace km::Input
