#pragma once
// Key and game-pad focus over the ordinary controls of the overlays: arrows (or a pad's d-pad
// and stick) move the focus to the nearest control that way, Enter presses it, and a ring
// drawn over everything shows where it is. Screens need no code of their own for it: every
// live, interactable, focusable UiSelectable on screen can take the focus. The focus is the
// event dispatcher's selected element, so a tap and the keys agree on it; the ring shows only
// while the keys put it there (a finger needs no ring).
//
// Which controls a key can reach:
//   an overlay's direct child that takes touches and covers the whole screen is a backdrop
//   (a dialog's dim layer, a finish panel): nothing drawn below the topmost backdrop is
//   reachable, so a dialog keeps the keys to itself as it keeps the touches;
//   a control inside a scrolling list is reachable when scrolled away; taking the focus
//   scrolls it into view;
//   a text field that takes the focus starts taking typed text; while it does, left and right
//   move its caret and up and down leave it.
//
// Choosing the neighbour for a move (screen space, centres and edges of the boxes):
//   ahead       the candidate's centre lies that way of the focused one's
//   in line     its extent across the move overlaps the focused one's: always preferred
//   off line    allowed only within about 63° of the move (the gap across at most twice the
//               distance along), so "up" never jumps to a corner far to the side
//   best        the smallest gap along the move plus the offset across it (weighed more off line)
//   nothing     the move wraps to the farthest control in line on the other side; with none, the
//               focus stays where it is
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {

class Node;
class UiRect;
class UiSelectable;
class World;

enum class UiMove { Up, Down, Left, Right };

class UiFocus : public Behaviour {
 public:
  static constexpr int kRingDrawOrder = 32500;  // over every screen, a full-screen advert's too
  static constexpr float kRingWidth = 4.0f;     ///< reference pixels
  static constexpr float kRingOutset = 5.0f;    ///< reference pixels outside the control's box

  // The scene's focus (its ring overlay is made on first use).
  static UiFocus& Ensure(World& world);
  static UiFocus* Find(const World& world);

  // Every control a key can reach now, in the overlays' draw order.
  static std::vector<UiSelectable*> Reachable(const World& world);
  // Whether a backdrop is up (a dialog or a panel holds the screen).
  static bool ModalShown(const World& world);
  // The control a move from `from` lands on among `candidates` (nullptr: stay).
  static UiSelectable* Neighbour(const std::vector<UiSelectable*>& candidates, const UiSelectable* from, UiMove move);

  // The control the keys have focused, while it is still reachable and still the selected one.
  UiSelectable* Focused() const;
  // Focuses a control: it becomes the dispatcher's selection, scrolls into view, shows the ring.
  void Focus(UiSelectable* control);
  // One key move. With no focus yet the first move only shows it, on `preferred` when that is
  // reachable, else on the first control in reading order. A control with onStep takes left
  // and right itself. Returns the control focused afterwards (nullptr when none is reachable).
  UiSelectable* Move(UiMove move, UiSelectable* preferred = nullptr);
  // Drops the key focus (the ring goes; the selection stays as the pointer left it).
  void Clear();

  // A move key held down repeats: after kRepeatDelay, every kRepeatInterval (real seconds).
  // Pressed starts the hold of a move; Held says, frame by frame while it stays down, whether a
  // repeat is due now.
  static constexpr float kRepeatDelay = 0.4f;
  static constexpr float kRepeatInterval = 0.12f;
  void Pressed(UiMove move);
  bool Held(UiMove move, float realSeconds);

  bool RingShown() const;
  UiRect* Ring() const { return ring_.Get(); }

  void OnCreate() override;
  void LateTick() override;

 private:
  void PlaceRing();

  Ref<UiSelectable> focused_;
  int heldMove_ = -1;
  float untilRepeat_ = 0;
  Ref<UiRect> ring_;
  Ref<UiRect> sides_[4];
};

}  // namespace km
