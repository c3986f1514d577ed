#pragma once
// Pointer and touch events. UiEventDispatcher (one per scene) reads the mouse and every finger
// from km::Input at the start of each frame and delivers to the topmost touch target under each
// pointer: down, up, click, enter, exit, begin-drag, drag, end-drag and scroll. Each finger is
// tracked by its id, so two fingers can hold two buttons at once. The mouse is pointer
// kMousePointer; it is read only while no finger is down (touch screens also report a mouse).
//
// A behaviour takes events by also deriving from UiPointerHandler and naming the kinds it takes
// in TakesEvents(). Events start at the node hit and climb towards the overlay root to the first
// live handler that takes that kind; nodes on the way without one pass them on. Rules that make it feel like a native touch UI:
//   - up goes to whatever took the down, wherever the finger is by then;
//   - click follows only when the finger lifts over the same handler that took the down;
//   - once a finger moves past dragThreshold the drag goes to the first drag handler above the
//     pressed node (a scroll view behind a button); the press then ends without a click;
//   - enter and exit go to every handler between the old and the new node under the pointer.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {

class Node;
class UiGraphic;

inline constexpr int kMousePointer = -1;

struct UiPointerEvent {
  int pointerId = kMousePointer;
  vec2 position{0};       // screen pixels, origin bottom-left
  vec2 delta{0};          // movement this frame
  vec2 pressPosition{0};
  vec2 scroll{0};         // wheel steps this frame (scroll events)
  Node* target = nullptr; // the node the event was first sent to (the one hit, or pressed)
};

enum UiEventKind : uint32_t {
  kUiDown = 1 << 0,
  kUiUp = 1 << 1,
  kUiClick = 1 << 2,
  kUiEnterExit = 1 << 3,
  kUiDrag = 1 << 4,    // begin-drag, drag and end-drag
  kUiScroll = 1 << 5,
};

class UiPointerHandler {
 public:
  virtual ~UiPointerHandler() = default;
  // The UiEventKind bits this handler takes; events of other kinds climb past it.
  virtual uint32_t TakesEvents() const = 0;
  virtual void OnPointerDown(const UiPointerEvent&) {}
  virtual void OnPointerUp(const UiPointerEvent&) {}
  virtual void OnPointerClick(const UiPointerEvent&) {}
  virtual void OnPointerEnter(const UiPointerEvent&) {}
  virtual void OnPointerExit(const UiPointerEvent&) {}
  virtual void OnBeginDrag(const UiPointerEvent&) {}
  virtual void OnDrag(const UiPointerEvent&) {}
  virtual void OnEndDrag(const UiPointerEvent&) {}
  virtual void OnScroll(const UiPointerEvent&) {}
};

class UiEventDispatcher : public Behaviour {
 public:
  float dragThreshold = 10.0f;  // screen pixels a finger moves before a press turns into a drag

  // The scene's dispatcher, or nullptr.
  static UiEventDispatcher* Current();
  // The scene's dispatcher; made on a node "UiEventDispatcher" under `parent` (nullptr: a scene
  // root) when the scene has none.
  static UiEventDispatcher* Ensure(Node* parent = nullptr);

  // Reads this frame's pointers and delivers their events (the UI system calls it each frame).
  void Process();

  // The topmost touch target under a screen point, over every overlay, or nullptr.
  static UiGraphic* HitTest(vec2 screenPoint);
  // Whether a pointer (a finger id, or kMousePointer) is over a touch target right now.
  bool IsPointerOverUi(int pointerId = kMousePointer) const;
  // With fingers down: whether the first touch (looked up by its finger id) is over UI; else the mouse.
  bool IsAnyPointerOverUi() const;

  Node* Hovered(int pointerId) const;
  Node* Pressed(int pointerId) const;
  bool Dragging(int pointerId) const;
  size_t TrackedPointers() const { return pointers_.size(); }

  // The element that took the last press (buttons show it, input fields take text while it).
  Node* Selected() const { return selected_.Get(); }
  void SetSelected(Node* node);

  void OnCreate() override;
  void OnDestroy() override;

 private:
  struct PointerState {
    vec2 position{0}, pressPosition{0};
    Ref<Node> hovered;      // the node hit
    Ref<Node> pressed;      // the node whose handler took the down
    Ref<Node> clickTarget;  // the node whose handler would take the click
    Ref<Node> dragTarget;
    bool down = false, dragging = false, clickAllowed = false;
    bool hitKnown = false;  // `hovered` holds a hit test made at `position`
  };
  // Hit-tests only when the pointer moved, is new, or `fresh` asks (a press or a release must
  // see what is under it now); a pointer resting on the screen costs nothing.
  void Move(int id, PointerState& s, vec2 position, vec2 delta, bool fresh = false);
  void Press(int id, PointerState& s, vec2 position);
  void Release(int id, PointerState& s, vec2 position);
  void Wheel(int id, PointerState& s, vec2 scroll);
  UiPointerEvent MakeEvent(int id, const PointerState& s, vec2 delta) const;

  std::map<int, PointerState> pointers_;
  Ref<Node> selected_;
  bool duplicate_ = false;
};

// The first node from `node` upwards with a live handler taking `kind`, or nullptr.
Node* UiFindHandler(Node* node, uint32_t kind);
// Calls `call` on every live handler of `node` that takes `kind`.
using UiHandlerCall = void (UiPointerHandler::*)(const UiPointerEvent&);
void UiSendTo(Node* node, uint32_t kind, UiHandlerCall call, const UiPointerEvent& e);

}  // namespace km
