/*
 * Turns touches and the mouse into events for the nodes beneath them. Each frame Process takes
 * every pointer through Move, which finds what it hovers and handles dragging, and then through
 * Press or Release as needed. Press and Wheel work from the hovered node that Move has stored, so
 * Move has to run first. The state between frames is kept per pointer id, while the selection is
 * shared by all pointers. Events go to the nearest node up the chain that has a live handler for
 * their kind, except enter and exit, which go to each node whose hover changed.
 */
#include "platform/ui/UiEvents.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiGroup.h"
#include "platform/ui/UiWalk.h"

namespace km {

// --- sending -----------------------------------------------------------------------------------

namespace {

bool NodeLive(const Node* n) { return n && !n->IsBeingDestroyed() && n->ActiveInHierarchy(); }

// Used both when handlers are gathered and again just before each call, so one that died or was
// switched off in between is passed over.
UiPointerHandler* LiveHandler(Behaviour* b, uint32_t kind) {
  if (!b || !b->IsLive() || b->IsBeingDestroyed()) return nullptr;
  auto* h = dynamic_cast<UiPointerHandler*>(b);
  return h && (h->TakesEvents() & kind) ? h : nullptr;
}

// The nodes from `node` up to its overlay root (inclusive), nearest first.
std::vector<Node*> Chain(Node* node) {
  // Stops at the nearest canvas, so events do not climb out of a nested overlay into the one
  // around it. A null node gives an empty chain, which callers rely on when nothing is hovered.
  std::vector<Node*> chain;
  for (Node* n = node; n; n = n->Parent()) {
    chain.push_back(n);
    if (n->Get<UiCanvas>()) break;
  }
  return chain;
}

// The last-drawn touch target under p in this subtree. Placement is passed down the walk, as
// drawing does, so each element costs the same however deep it sits.
UiGraphic* TopmostIn(Node& node, vec2 p, const UiAffine& parentToScreen, const UiBox& parentBox, bool clippedAway) {
  bool letsTouchesThrough = false;
  const auto step = UiReadStep(
      node, parentToScreen, parentBox, [&](const UiGroup& group) { letsTouchesThrough |= !group.blocksTouches; },
      [](UiShadow&) {});
  if (!step || letsTouchesThrough) return nullptr;  // through the whole subtree
  // Outside a clipping box the children are not drawn at p, so they must not be hit there either.
  bool childrenClipped =
      clippedAway || (step->clips && step->rect && !UiScreenBounds(step->toScreen, step->box).Contains(p));
  if (!childrenClipped)
    for (size_t i = node.ChildCount(); i-- > 0;)
      if (UiGraphic* g = TopmostIn(*node.Child(i), p, step->toScreen, step->box, false)) return g;
  // The node's own graphic comes after its children, and those are searched last to first: the
  // reverse of the paint order, so the first hit is the one seen on top.
  UiGraphic* graphic = step->graphic;
  if (clippedAway || !graphic || !step->rect || !graphic->touchTarget || !graphic->IsLive()) return nullptr;
  // Brings the point into the node's own space rather than using screen bounds, so a turned box is
  // tested by its true shape.
  return step->box.Contains(step->toScreen.Inverse().Apply(p)) ? graphic : nullptr;
}

}  // namespace

// Returns the nearest node with a live handler of this kind, or null. An inactive node is passed
// over and the search goes on above it.
Node* UiFindHandler(Node* node, uint32_t kind) {
  for (Node* n : Chain(node)) {
    if (!NodeLive(n)) continue;
    for (auto& b : n->Behaviours())
      if (LiveHandler(b.get(), kind)) return n;
  }
  return nullptr;
}

// Calls every matching handler on this one node and does not climb; callers choose the node first,
// mostly with UiFindHandler.
void UiSendTo(Node* node, uint32_t kind, UiHandlerCall call, const UiPointerEvent& e) {
  if (!NodeLive(node)) return;
  // Handlers may destroy objects (a click closing its dialog): hold them by handle.
  std::vector<Ref<Behaviour>> targets;
  for (auto& b : node->Behaviours())
    if (LiveHandler(b.get(), kind)) targets.emplace_back(b.get());
  UiPointerEvent event = e;
  event.target = node;
  // Checked afresh for each target, because an earlier handler may have destroyed or disabled a
  // later one.
  for (auto& ref : targets)
    if (UiPointerHandler* h = LiveHandler(ref.Get(), kind)) (h->*call)(event);
}

// --- the dispatcher ---------------------------------------------------------------------------

namespace {
// Dispatchers that took up their post, oldest first. Every selectable asks for the current one
// every frame, so it is looked up here rather than searched for in the scene.
std::vector<UiEventDispatcher*>& Registered() {
  static std::vector<UiEventDispatcher*> list;
  return list;
}
}  // namespace

// The oldest dispatcher of the current world that sits on an active node, or null if there is
// none.
UiEventDispatcher* UiEventDispatcher::Current() {
  World* world = World::Current();
  if (!world) return nullptr;
  for (UiEventDispatcher* d : Registered())
    if (&d->GetWorld() == world && !d->IsBeingDestroyed() && d->GetNode().ActiveInHierarchy()) return d;
  return nullptr;
}

UiEventDispatcher* UiEventDispatcher::Ensure(Node* parent) {
  if (UiEventDispatcher* existing = Current()) return existing;
  World* world = parent ? &parent->GetWorld() : World::Current();
  Node* node = world->CreateNode("UiEventDispatcher", parent);
  return node->Add<UiEventDispatcher>();
}

void UiEventDispatcher::OnCreate() {
  GetWorld().System<UiSystem>();
  for (UiEventDispatcher* d : Registered())
    if (&d->GetWorld() == &GetWorld() && !d->IsBeingDestroyed()) {
      LogWarning(Str("ui: a second event dispatcher on \"", GetNode().Name(),
                     "\" removes itself; the scene keeps the one on \"", d->GetNode().Name(), "\""));
      // The flag keeps Process from acting on this object should it still be called before the
      // destruction is carried out. It is never registered, so the erase in OnDestroy finds
      // nothing to remove.
      duplicate_ = true;
      GetWorld().Destroy(this);
      return;
    }
  Registered().push_back(this);
}

void UiEventDispatcher::OnDestroy() {
  pointers_.clear();
  std::erase(Registered(), this);
}

UiGraphic* UiEventDispatcher::HitTest(vec2 p) {
  World* world = World::Current();
  if (!world) return nullptr;
  auto canvases = UiCanvas::AllInDrawOrder(*world);
  // Overlays are tried from the top down and the first hit wins.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    UiCanvas* c = *it;
    if (!c->acceptsPointer) continue;
    // TopmostIn starts at the canvas node, so groups above it have to be asked here.
    if (c->GetNode().Parent() && !UiGroupsAllowTouches(*c->GetNode().Parent())) continue;
    if (UiGraphic* g = TopmostIn(c->GetNode(), p, UiAffine{}, UiBox{}, false)) return g;
  }
  return nullptr;
}

bool UiEventDispatcher::IsPointerOverUi(int pointerId) const {
  if (pointerId == kMousePointer) return HitTest(Input::PointerPosition()) != nullptr;
  for (const Touch& t : Input::Touches())
    if (t.fingerId == pointerId) return HitTest(t.position) != nullptr;
  return false;
}

bool UiEventDispatcher::IsAnyPointerOverUi() const {
  const auto& touches = Input::Touches();
  if (!touches.empty()) return IsPointerOverUi(touches.front().fingerId);
  return IsPointerOverUi(kMousePointer);
}

Node* UiEventDispatcher::Hovered(int id) const {
  auto it = pointers_.find(id);
  return it == pointers_.end() ? nullptr : it->second.hovered.Get();
}

Node* UiEventDispatcher::Pressed(int id) const {
  auto it = pointers_.find(id);
  return it == pointers_.end() ? nullptr : it->second.pressed.Get();
}

bool UiEventDispatcher::Dragging(int id) const {
  auto it = pointers_.find(id);
  return it != pointers_.end() && it->second.dragging;
}

void UiEventDispatcher::SetSelected(Node* node) {
  Node* old = selected_.Get();
  if (old == node) return;
  // Changed before either refresh, so a control that asks for the selection while choosing its
  // tint sees the new one.
  selected_ = node;
  if (old)
    if (auto* s = old->Get<UiSelectable>()) s->RefreshTint(false);
  if (node)
    if (auto* s = node->Get<UiSelectable>()) s->RefreshTint(false);
}

UiPointerEvent UiEventDispatcher::MakeEvent(int id, const PointerState& s, vec2 delta) const {
  UiPointerEvent e;
  e.pointerId = id;
  e.position = s.position;
  e.delta = delta;
  e.pressPosition = s.pressPosition;
  return e;
}

// Updates the hovered node, sends exits and enters, then starts or continues a drag if the pointer
// is down. `fresh` forces a new hit test even when the position has not changed.
void UiEventDispatcher::Move(int id, PointerState& s, vec2 position, vec2 delta, bool fresh) {
  // A resting pointer keeps its last result, which saves a walk through the overlays each frame.
  // Whatever moved beneath it is noticed at the next movement or forced test.
  bool retest = fresh || !s.hitKnown || position != s.position;
  s.position = position;
  Node* before = s.hovered.Get();
  Node* now = before;
  if (retest) {
    UiGraphic* hit = HitTest(position);
    now = hit ? &hit->GetNode() : nullptr;
    s.hitKnown = true;
  }
  if (now != before) {
    // Nodes in both chains hear nothing: going from a button's label to its icon sends neither
    // exit nor enter to the button. Exits run from the innermost node outward, enters from the
    // outermost inward.
    auto oldChain = Chain(before), newChain = Chain(now);
    auto inChain = [](const std::vector<Node*>& chain, Node* n) {
      return std::find(chain.begin(), chain.end(), n) != chain.end();
    };
    UiPointerEvent e = MakeEvent(id, s, delta);
    s.hovered = now;
    for (Node* n : oldChain)
      if (!inChain(newChain, n)) UiSendTo(n, kUiEnterExit, &UiPointerHandler::OnPointerExit, e);
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
      if (!inChain(oldChain, *it)) UiSendTo(*it, kUiEnterExit, &UiPointerHandler::OnPointerEnter, e);
  }
  if (!s.down) return;
  Node* dragTarget = s.dragTarget.Get();
  // Measured from the press position, so slow movement adds up over frames. With a threshold of
  // 10, a press at (100, 100) becomes a drag at (106, 108), since the distance is exactly 10. The
  // frame that begins the drag sends OnBeginDrag and no OnDrag.
  if (!s.dragging && dragTarget && glm::length(position - s.pressPosition) >= dragThreshold) {
    s.dragging = true;
    UiSendTo(dragTarget, kUiDrag, &UiPointerHandler::OnBeginDrag, MakeEvent(id, s, delta));
    // The drag belongs to someone else (a list behind a button): the press ends without a click.
    if (Node* pressed = s.pressed.Get(); pressed && pressed != dragTarget) {
      s.pressed.Reset();
      UiSendTo(pressed, kUiUp, &UiPointerHandler::OnPointerUp, MakeEvent(id, s, delta));
    }
    // Also applies when the pressed node is itself the drag target: it stays pressed until the
    // release, but gets no click.
    s.clickAllowed = false;
  } else if (s.dragging && dragTarget && delta != vec2(0)) {
    UiSendTo(dragTarget, kUiDrag, &UiPointerHandler::OnDrag, MakeEvent(id, s, delta));
  }
}

// Fixes the targets for the whole gesture from the hovered node. The press, click and drag targets
// may be three different nodes of the same chain.
void UiEventDispatcher::Press(int id, PointerState& s, vec2 position) {
  s.position = s.pressPosition = position;
  s.down = true;
  s.dragging = false;
  Node* target = s.hovered.Get();
  Node* downNode = UiFindHandler(target, kUiDown);
  Node* clickNode = UiFindHandler(target, kUiClick);
  // Without a handler for the press itself, the click node counts as pressed, so Pressed() still
  // reports it.
  s.pressed = downNode ? downNode : clickNode;
  s.clickTarget = clickNode;
  s.dragTarget = UiFindHandler(target, kUiDrag);
  s.clickAllowed = true;

  Node* selectable = nullptr;
  for (Node* n : Chain(target))
    if (n->Get<UiSelectable>()) {
      selectable = n;
      break;
    }
  // A press where no selectable encloses the target passes null and so clears the selection.
  SetSelected(selectable);
  // Sent last, so a handler that asks the dispatcher finds the press and the selection already in
  // place.
  if (downNode) UiSendTo(downNode, kUiDown, &UiPointerHandler::OnPointerDown, MakeEvent(id, s, vec2(0)));
}

void UiEventDispatcher::Release(int id, PointerState& s, vec2 position) {
  s.position = position;
  UiPointerEvent e = MakeEvent(id, s, vec2(0));
  Node* pressed = s.pressed.Get();
  Node* clickTarget = s.clickTarget.Get();
  Node* dragTarget = s.dragTarget.Get();
  bool wasDragging = s.dragging;
  // Compares the click handlers found, not the hovered nodes, so pressing a button's label and
  // lifting over its icon still clicks. Lifting elsewhere does not.
  bool click = s.clickAllowed && clickTarget && UiFindHandler(s.hovered.Get(), kUiClick) == clickTarget;
  // The state is cleared before any event goes out, so handlers see the pointer as already up; the
  // targets were read into locals above for that reason.
  s.down = s.dragging = s.clickAllowed = false;
  s.pressed.Reset();
  s.clickTarget.Reset();
  s.dragTarget.Reset();
  if (pressed) UiSendTo(pressed, kUiUp, &UiPointerHandler::OnPointerUp, e);
  // Comes after the up event. A drag that began has already cleared clickAllowed, so a release
  // sends either a click or an end of drag.
  if (click) UiSendTo(clickTarget, kUiClick, &UiPointerHandler::OnPointerClick, e);
  if (wasDragging && dragTarget) UiSendTo(dragTarget, kUiDrag, &UiPointerHandler::OnEndDrag, e);
}

void UiEventDispatcher::Wheel(int id, PointerState& s, vec2 scroll) {
  Node* target = UiFindHandler(s.hovered.Get(), kUiScroll);
  if (!target) return;
  UiPointerEvent e = MakeEvent(id, s, vec2(0));
  e.scroll = scroll;
  UiSendTo(target, kUiScroll, &UiPointerHandler::OnScroll, e);
}

void UiEventDispatcher::Process() {
  if (duplicate_ || !IsLive()) return;
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a copy, as handlers may feed input
  const std::vector<Touch> touches = Input::Touches();
  // Fingers that vanished without an end (the host lost them, or they lifted while the dispatcher was
  // off) are released where they were, before this frame's presses so none of those is undone.
  for (auto it = pointers_.begin(); it != pointers_.end();) {
    int id = it->first;
    // The mouse has no entry among the touches and must not be taken for a lost finger.
    bool known = id == kMousePointer ||
                 std::any_of(touches.begin(), touches.end(), [&](const Touch& t) { return t.fingerId == id; });
    if (known) {
      ++it;
      continue;
    }
    // Release gets a copy, because the erase destroys the entry and also yields the next iterator.
    PointerState s = it->second;
    it = pointers_.erase(it);
    if (s.down) Release(id, s, s.position);
  }

  // Fingers: each by its id.
  for (const Touch& t : touches) {
    PointerState& s = pointers_[t.fingerId];
    switch (t.phase) {
      case TouchPhase::Began:
        if (s.down) Release(t.fingerId, s, s.position);  // the id came back before we saw it lift
        Move(t.fingerId, s, t.position, t.delta, true);
        Press(t.fingerId, s, t.position);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        if (!s.down) {  // a finger we missed the start of
          Move(t.fingerId, s, t.position, vec2(0), true);
          Press(t.fingerId, s, t.position);
        } else {
          Move(t.fingerId, s, t.position, t.delta);
        }
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled: {
        if (!s.down) {  // down and up within one frame: still a tap
          // The start is worked back from the movement: an end at (110, 50) with delta (10, 0) is
          // pressed at (100, 50). The Move below then goes to the end point and may turn the tap
          // into a drag.
          Move(t.fingerId, s, t.position - t.delta, vec2(0), true);
          Press(t.fingerId, s, t.position - t.delta);
        }
        Move(t.fingerId, s, t.position, t.delta, true);
        Release(t.fingerId, s, t.position);
        // A lifted finger no longer hovers anything.
        PointerState gone = s;
        Node* hovered = gone.hovered.Get();
        // Erased before the exits are sent, so Hovered() is null for this finger by then. The copy
        // above is needed because s refers to the erased entry.
        pointers_.erase(t.fingerId);
        UiPointerEvent e;
        e.pointerId = t.fingerId;
        e.position = t.position;
        for (Node* n : Chain(hovered)) UiSendTo(n, kUiEnterExit, &UiPointerHandler::OnPointerExit, e);
        break;
      }
    }
  }
  // The mouse, while no finger is on the screen.
  if (!touches.empty() || !Input::MousePresent()) return;
  PointerState& m = pointers_[kMousePointer];
  vec2 position = Input::PointerPosition();
  bool down = Input::PointerDown(), up = Input::PointerUp(), held = Input::PointerHeld();
  bool wheel = Input::Scroll() != vec2(0);
  // A press, release or wheel turn needs to know what is under the mouse now, so it forces a hit
  // test. So does a stored state that disagrees with the button.
  Move(kMousePointer, m, position, Input::PointerDelta(), down || up || wheel || m.down != held);
  if (down && up && held) {  // released and pressed again within the frame
    if (m.down) Release(kMousePointer, m, position);
    Press(kMousePointer, m, position);
  } else {
    // With down and up in one frame and the button no longer held, both lines run in this order
    // and make a full click. Testing `!held` as well ends a press whose up was not seen.
    if (down && !m.down) Press(kMousePointer, m, position);
    if ((up || !held) && m.down) Release(kMousePointer, m, position);
  }
  if (wheel) Wheel(kMousePointer, m, Input::Scroll());
}

}  // namespace km
