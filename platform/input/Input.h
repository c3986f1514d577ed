#pragma once
// Input state for the current frame: keys, named axes, the primary pointer and touches.
// The host feeds raw events (SetKey, SetPointer, touches); BeginFrame clears what lasts one
// frame and UpdateAxes moves the smoothed axes. Tests and the autopilot drive axes and keys
// through the scripted source, which takes precedence over the keys while it is set.
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace km {

// The Pad* directions are a game pad's d-pad and stick read as menu moves: unlike the arrow
// keys they feed no axis, so a stick that steers a race never also reaches it as a full lock.
enum class Key {
  Left, Right, Up, Down, A, D, W, S, Space, Escape, Enter, Backspace, Delete, Tab, Home, End,
  LeftShift, F1, F2, F12, R, PadUp, PadDown, PadLeft, PadRight, PadStart, Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  vec2 position{0};  // screen pixels, origin bottom-left
  vec2 delta{0};
  TouchPhase phase = TouchPhase::Began;
};

namespace Input {
// --- frame ---------------------------------------------------------------------
void BeginFrame();               // before the host feeds this frame's events
unsigned long long FrameNumber();  // counts BeginFrame calls: which frame's events are being read
void UpdateAxes(float dtReal);   // after the events: moves the smoothed axes
void ResetForTests();

// --- keys ------------------------------------------------------------------------
void SetKey(Key key, bool down);
// The system's auto-repeat of a key held down: a typing event, not a new press (KeyDown stays).
void RepeatKey(Key key);
bool KeyHeld(Key key);
bool KeyDown(Key key);  // went down this frame
bool KeyUp(Key key);    // went up this frame

// --- axes ------------------------------------------------------------------------
// "Horizontal" (A/D, left/right, pad x), "Vertical" (W/S, up/down, pad y), "Jump" (space,
// pad button). Smoothed: the value moves towards the target at 3 units per second and snaps to
// 0 first when the target reverses. Unknown names read 0.
float Axis(const std::string& name);
float AxisRaw(const std::string& name);
void SetPadAxis(const std::string& name, float value);  // game pad, -1..1
// Scripted source: while set, the axis target is this value (keys and pad are ignored).
void SetScriptedAxis(const std::string& name, float value);
void ClearScriptedAxis(const std::string& name);
void ClearScripted();
// Axes jump straight to their target (the autopilot and tests use this).
void SetAxisSmoothing(bool smooth);
// While suspended (a full-screen advert holds the input) every axis reads 0, whatever feeds it.
void SetAxesSuspended(bool suspended);
bool AxesSuspended();

// --- pointer -------------------------------------------------------------------------
// The primary pointer: the mouse, or the first finger on a touch screen. Screen pixels,
// origin bottom-left.
void SetPointer(vec2 position, bool held);
vec2 PointerPosition();
vec2 PointerDelta();
bool PointerHeld();
bool PointerDown();
bool PointerUp();
void AddScroll(vec2 wheel);
vec2 Scroll();
bool MousePresent();
void SetMousePresent(bool present);

// --- touches --------------------------------------------------------------------------
void TouchBegan(int fingerId, vec2 position);
void TouchMoved(int fingerId, vec2 position);
void TouchEnded(int fingerId, vec2 position, bool canceled = false);
const std::vector<Touch>& Touches();
int TouchCount();
bool TouchSupported();

// --- text --------------------------------------------------------------------------------
void AddText(const std::string& utf8);
const std::string& TypedText();  // text typed this frame
// This frame's presses, repeats and typed text in the order they came: a burst typed faster
// than the frames (two Backspaces and a letter between two frames) reaches a text field whole
// and in order, where KeyDown only says that a key went down at least once.
struct TypingEvent {
  Key key = Key::Count;  // Count: the event is typed text
  std::string text;
};
const std::vector<TypingEvent>& TypingEvents();
void SetSoftKeyboardVisible(bool visible);
bool SoftKeyboardVisible();
}  // namespace Input

}  // namespace km
