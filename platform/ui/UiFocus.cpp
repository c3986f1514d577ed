/*
 * Moves a focus between the controls on screen in four directions and marks it with a ring of four
 * bars. Move() gathers candidates with Reachable(), chooses one with Neighbour() and gives it to
 * Focus(), which makes it the event dispatcher's selection, scrolls it into view and places the
 * ring. The focus counts only while the dispatcher still has that node selected, so a press
 * elsewhere ends it and LateTick() hides the ring. A touch target that fills the screen acts as a
 * backdrop, and controls beneath it cannot be reached.
 */
#include "platform/ui/UiFocus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiGroup.h"
#include "platform/ui/UiInputField.h"
#include "platform/ui/UiScrollView.h"

namespace km {

namespace {

const vec4 kRingColour{1.0f, 0.82f, 0.2f, 1.0f};

// The control's box on screen, or an empty box when it is not to be counted.
UiBox ScreenBoxOf(const UiSelectable& s) {
  UiRect* rect = s.GetNode().Get<UiRect>();
  return rect ? rect->ScreenBox() : UiBox{};
}

bool IsBackdrop(const Node& child, vec2 screen) {
  if (!child.ActiveInHierarchy() || child.IsBeingDestroyed()) return false;
  UiGraphic* g = child.Get<UiGraphic>();
  UiRect* r = child.Get<UiRect>();
  if (!g || !r || !g->IsLive() || !g->touchTarget || !UiGroupsAllowTouches(child)) return false;
  UiBox b = r->ScreenBox();
  // One pixel of tolerance absorbs rounding from scaling: on a 1920 by 1080 screen a box from
  // (0.5, 0.5) to (1919.2, 1079.5) still counts as covering it.
  return b.min.x <= 1 && b.min.y <= 1 && b.max.x >= screen.x - 1 && b.max.y >= screen.y - 1;
}

// The child of `canvas` that `node` lies under (itself when it is one), or nullptr.
const Node* TopChildUnder(const Node& canvas, const Node* node) {
  for (const Node* n = node; n; n = n->Parent())
    if (n->Parent() == &canvas) return n;
  return nullptr;
}

bool InsideScrollView(const Node& node) { return node.GetInParent<UiScrollView>() != nullptr; }

bool OnScreen(const UiSelectable& s, vec2 screen) {
  UiBox b = ScreenBoxOf(s);
  if (b.Empty()) return false;
  if (InsideScrollView(s.GetNode())) return true;  // scrolled into view when it takes the focus
  // A partly visible control counts; one that merely touches the screen's edge does not.
  return b.max.x > 0 && b.max.y > 0 && b.min.x < screen.x && b.min.y < screen.y;
}

float AxisOf(vec2 v, bool vertical) { return vertical ? v.y : v.x; }

vec2 Direction(UiMove move) {
  switch (move) {
    case UiMove::Up: return {0, 1};
    case UiMove::Down: return {0, -1};
    case UiMove::Left: return {-1, 0};
    case UiMove::Right: return {1, 0};
  }
  return {0, 0};
}

// Reading order: top to bottom, then left to right.
bool ReadsBefore(const UiBox& a, const UiBox& b) {
  // Centres within half a pixel in height count as one row, so 300.3 and 300.0 are ordered by x
  // and not by that small difference.
  if (std::fabs(a.Centre().y - b.Centre().y) > 0.5f) return a.Centre().y > b.Centre().y;
  return a.Centre().x < b.Centre().x;
}

}  // namespace

// --- which controls, and which one next --------------------------------------------------------

namespace {
// The topmost backdrop: its overlay's place in draw order and the backdrop itself.
const Node* TopBackdrop(const std::vector<UiCanvas*>& canvases, vec2 screen, int& canvasIndex) {
  for (int i = static_cast<int>(canvases.size()) - 1; i >= 0; --i) {
    Node& root = canvases[static_cast<size_t>(i)]->GetNode();
    // Overlays that take no pointer cannot block anything, so they are passed over; the ring's own
    // overlay is one of them.
    if (!root.ActiveInHierarchy() || !canvases[static_cast<size_t>(i)]->acceptsPointer) continue;
    for (size_t c = root.ChildCount(); c-- > 0;)
      if (IsBackdrop(*root.Child(c), screen)) {
        canvasIndex = i;
        return root.Child(c);
      }
  }
  canvasIndex = -1;
  return nullptr;
}

vec2 ScreenSize() { return vec2(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())); }
}  // namespace

bool UiFocus::ModalShown(const World& world) {
  int index = -1;
  return TopBackdrop(UiCanvas::AllInDrawOrder(world), ScreenSize(), index) != nullptr;
}

std::vector<UiSelectable*> UiFocus::Reachable(const World& world) {
  vec2 screen = ScreenSize();
  std::vector<UiCanvas*> canvases = UiCanvas::AllInDrawOrder(world);
  int floorCanvas = -1;
  const Node* backdrop = TopBackdrop(canvases, screen, floorCanvas);
  std::vector<UiSelectable*> out;
  for (UiSelectable* s : world.FindAll<UiSelectable>()) {
    if (!s->IsLive() || s->IsBeingDestroyed() || !s->focusable || !s->IsInteractable()) continue;
    UiRect* rect = s->GetNode().Get<UiRect>();
    UiCanvas* canvas = rect ? rect->Canvas() : nullptr;
    // Below this alpha a control is treated as invisible, though it may still be live.
    if (!canvas || !canvas->acceptsPointer || UiGroupAlpha(s->GetNode()) < 0.01f) continue;
    if (!UiGroupsAllowTouches(s->GetNode()) || !OnScreen(*s, screen)) continue;
    if (backdrop) {
      auto at = std::find(canvases.begin(), canvases.end(), canvas);
      int index = static_cast<int>(at - canvases.begin());
      if (index < floorCanvas) continue;
      if (index == floorCanvas) {
        const Node* top = TopChildUnder(canvas->GetNode(), &s->GetNode());
        // On the backdrop's own overlay, what counts is the root child that holds the control: it
        // must be the backdrop itself or a later sibling, which is drawn over it. A control on the
        // root node has no such child and is left out.
        if (!top || top->SiblingIndex() < backdrop->SiblingIndex()) continue;
      }
    }
    out.push_back(s);
  }
  return out;
}

// Scores each candidate and keeps two winners, the lowest score ahead of the move and the one
// farthest behind it. The second is used only when nothing lies ahead, which makes the focus wrap
// round.
UiSelectable* UiFocus::Neighbour(const std::vector<UiSelectable*>& candidates, const UiSelectable* from, UiMove move) {
  if (!from) return nullptr;
  const bool vertical = move == UiMove::Up || move == UiMove::Down;
  const vec2 d = Direction(move);
  const UiBox f = ScreenBoxOf(*from);
  const vec2 fc = f.Centre();
  UiSelectable* best = nullptr;
  UiBox bestBox;
  float bestScore = std::numeric_limits<float>::max();
  UiSelectable* wrap = nullptr;
  UiBox wrapBox;
  float wrapScore = std::numeric_limits<float>::max();
  for (UiSelectable* c : candidates) {
    if (c == from) continue;
    UiBox b = ScreenBoxOf(*c);
    vec2 bc = b.Centre();
    // Positive when the candidate's centre lies ahead in the direction of the move, negative when
    // it lies behind.
    float along = glm::dot(bc - fc, d);
    float across = std::fabs(AxisOf(bc - fc, !vertical));
    // The gap between the two boxes across the move: 0 when they are in line.
    float lo = std::max(AxisOf(f.min, !vertical), AxisOf(b.min, !vertical));
    float hi = std::min(AxisOf(f.max, !vertical), AxisOf(b.max, !vertical));
    // For a move up with the focused box at x 0 to 100 and a candidate at 130 to 200, lo is 130
    // and hi is 100, a gap of 30. Overlapping boxes give a negative difference, which becomes 0.
    float acrossGap = std::max(0.0f, lo - hi);
    bool inLine = acrossGap <= 0;
    // Along the move: the focused box's leading edge and the candidate's near one.
    float fEdge = glm::dot(d, vertical ? vec2(0, move == UiMove::Up ? f.max.y : f.min.y)
                                       : vec2(move == UiMove::Right ? f.max.x : f.min.x, 0));
    // Multiplying by the direction makes larger mean farther along for all four moves. Going down
    // from a bottom edge at 200 to a top edge at 180, the values are -200 and -180, a gap of 20.
    float bEdge = glm::dot(d, vertical ? vec2(0, move == UiMove::Up ? b.min.y : b.max.y)
                                       : vec2(move == UiMove::Right ? b.min.x : b.max.x, 0));
    // Lets a candidate out of line overlap the focused box a little along the move: heights of 40
    // and 60 allow 4 pixels.
    float slack = 0.1f * std::min(AxisOf(f.Size(), vertical), AxisOf(b.Size(), vertical));
    if (along > 0.5f && (inLine || bEdge >= fEdge - slack)) {
      float gap = std::max(0.0f, bEdge - fEdge);
      // Drops candidates too far to the side: with along at 50, a sideways gap of 100 is still
      // accepted and 120 is not.
      if (!inLine && acrossGap > 2 * along) continue;
      // The large constant ranks a candidate in line ahead of one out of line at screen distances:
      // gap 20 and across 10 score 25, while gap 5 and across 60 out of line score 1000125.
      float score = (inLine ? 0.0f : 1e6f) + gap + across * (inLine ? 0.5f : 2.0f);
      if (score < bestScore - 0.01f || (std::fabs(score - bestScore) <= 0.01f && ReadsBefore(b, bestBox))) {
        best = c;
        bestBox = b;
        bestScore = score;
      }
    } else if (along < -0.5f && inLine) {
      // along is negative here, so the lowest score is the farthest back: 300 pixels behind beats
      // 100. Moving down from the end of a column therefore lands at its top.
      float score = along + across * 0.01f;  // the farthest back first
      if (score < wrapScore - 0.01f || (std::fabs(score - wrapScore) <= 0.01f && ReadsBefore(b, wrapBox))) {
        wrap = c;
        wrapBox = b;
        wrapScore = score;
      }
    }
  }
  return best ? best : wrap;
}

// --- the scene's focus -------------------------------------------------------------------------

UiFocus* UiFocus::Find(const World& world) { return world.FindFirst<UiFocus>(); }

UiFocus& UiFocus::Ensure(World& world) {
  if (UiFocus* f = Find(world)) return *f;
  UiCanvas* canvas = UiCanvas::Create(nullptr, "UiFocusRing", kRingDrawOrder);
  // Keeps the ring's overlay out of hit tests and out of the search for a backdrop.
  canvas->acceptsPointer = false;
  return *canvas->GetNode().Add<UiFocus>();
}

void UiFocus::OnCreate() {
  UiRect* ring = UiRect::Create(&GetNode(), "Ring");
  ring->Place(vec2(0), vec2(0), vec2(0));
  for (int i = 0; i < 4; ++i) {
    UiRect* side = UiRect::Create(&ring->GetNode(), "Side");
    side->Place(vec2(0), vec2(0), vec2(0));
    auto* image = side->GetNode().Add<UiImage>();
    image->colour = kRingColour;
    image->touchTarget = false;
    sides_[i] = side;
  }
  ring_ = ring;
  // Stays hidden until PlaceRing() has a focused control to surround.
  ring->GetNode().SetActive(false);
}

UiSelectable* UiFocus::Focused() const {
  UiSelectable* s = focused_.Get();
  if (!s || !s->IsLive() || s->IsBeingDestroyed() || !s->GetNode().ActiveInHierarchy() || !s->IsInteractable())
    return nullptr;
  UiEventDispatcher* events = UiEventDispatcher::Current();
  if (!events || events->Selected() != &s->GetNode()) return nullptr;  // a tap took the selection since
  return s;
}

void UiFocus::Focus(UiSelectable* control) {
  focused_ = control;
  // With null the ring goes away, but the dispatcher's selection is left as it is.
  if (!control) {
    Clear();
    return;
  }
  UiEventDispatcher* events = UiEventDispatcher::Current();
  if (!events) events = UiEventDispatcher::Ensure(nullptr);
  // Must come before PlaceRing(), because Focused() returns nullptr unless the dispatcher has this
  // node selected.
  events->SetSelected(&control->GetNode());
  // Keys that land on a text field start typing in it, as a tap on it does.
  if (auto* field = dynamic_cast<UiInputField*>(control)) field->Focus();
  if (auto* scroll = control->GetNode().GetInParent<UiScrollView>())
    if (UiRect* rect = control->GetNode().Get<UiRect>()) scroll->ScrollIntoView(*rect);
  // Comes after the scrolling, so the ring is measured from where the control ends up.
  PlaceRing();
}

UiSelectable* UiFocus::Move(UiMove move, UiSelectable* preferred) {
  std::vector<UiSelectable*> reachable = Reachable(GetWorld());
  auto isReachable = [&](UiSelectable* s) { return std::find(reachable.begin(), reachable.end(), s) != reachable.end(); };
  UiSelectable* current = Focused();
  // A control can stay live and selected yet be covered by a new backdrop; the move then starts
  // again from a first control.
  if (current && !isReachable(current)) current = nullptr;
  // With no current focus the move's direction is ignored: it just lands on the preferred control,
  // or on the first in reading order. If nothing is reachable, Focus(nullptr) clears the focus.
  if (!current) {
    UiSelectable* first = preferred && isReachable(preferred) ? preferred : nullptr;
    if (!first)
      for (UiSelectable* s : reachable)
        if (!first || ReadsBefore(ScreenBoxOf(*s), ScreenBoxOf(*first))) first = s;
    Focus(first);
    return first;
  }
  // A control with onStep gets sideways moves first. If it returns true the focus stays put; if
  // false, the move goes on to a neighbour.
  if ((move == UiMove::Left || move == UiMove::Right) && current->onStep &&
      current->onStep(move == UiMove::Right ? 1 : -1)) {
    PlaceRing();
    return current;
  }
  if (UiSelectable* next = Neighbour(reachable, current, move)) Focus(next);
  return Focused();
}

void UiFocus::Clear() {
  focused_.Reset();
  if (UiRect* ring = ring_.Get()) ring->GetNode().SetActive(false);
}

void UiFocus::Pressed(UiMove move) {
  heldMove_ = static_cast<int>(move);
  untilRepeat_ = kRepeatDelay;
}

bool UiFocus::Held(UiMove move, float realSeconds) {
  // Only the direction pressed last repeats, so holding two keys does not give two streams of
  // moves.
  if (heldMove_ != static_cast<int>(move)) return false;
  untilRepeat_ -= realSeconds;
  if (untilRepeat_ > 0) return false;
  // Adding instead of assigning carries the overshoot over: if 0.01 was left and the frame took
  // 0.03, the next repeat comes 0.02 sooner. One call yields at most one repeat.
  untilRepeat_ += kRepeatInterval;
  return true;
}

bool UiFocus::RingShown() const {
  UiRect* ring = ring_.Get();
  return ring && ring->GetNode().ActiveSelf();
}

void UiFocus::PlaceRing() {
  UiRect* ring = ring_.Get();
  UiSelectable* s = Focused();
  UiRect* target = s ? s->GetNode().Get<UiRect>() : nullptr;
  UiCanvas* own = GetNode().Get<UiCanvas>();
  if (!ring || !target || !own) {
    if (ring) ring->GetNode().SetActive(false);
    return;
  }
  // The lower bound keeps the divisions below from dividing by zero.
  float scale = std::max(own->ScaleFactor(), 1e-4f);
  UiBox b = target->ScreenBox();
  // Screen pixels are divided by the canvas scale to give its own units: at scale 2, an edge at
  // 200 becomes 100 before the outset is applied.
  vec2 lo = b.min / scale - vec2(kRingOutset), hi = b.max / scale + vec2(kRingOutset);
  vec2 size = hi - lo;
  ring->Place(vec2(0), lo, size);
  // Bottom, top, left, right: bars inside the ring's box.
  const vec2 at[4] = {{0, 0}, {0, size.y - kRingWidth}, {0, 0}, {size.x - kRingWidth, 0}};
  const vec2 extent[4] = {{size.x, kRingWidth}, {size.x, kRingWidth}, {kRingWidth, size.y}, {kRingWidth, size.y}};
  // A slow breath, so the ring reads as the focus and not as part of the screen's art.
  float alpha = 0.8f + 0.2f * std::sin(static_cast<float>(Time::RealNowPrecise()) * 5.0f);
  for (int i = 0; i < 4; ++i)
    if (UiRect* side = sides_[i].Get()) {
      side->Place(vec2(0), at[i], extent[i]);
      // The alpha swings between 0.6 and 1.0, and moves on because LateTick() places a visible
      // ring again on each call.
      if (auto* image = side->GetNode().Get<UiImage>()) image->colour = vec4(vec3(kRingColour), alpha);
    }
  ring->GetNode().SetActive(true);
}

// Follows the control as it moves (a dialog sliding in, a list scrolling) and hides the ring
// once the control is gone or a tap selected something else.
void UiFocus::LateTick() {
  // Clears for good: a control that stops being interactable does not get the focus back by itself
  // when it recovers.
  if (focused_ && !Focused()) Clear();
  if (RingShown()) PlaceRing();
}

}  // namespace km
