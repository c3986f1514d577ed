#pragma once
// UiGroup sets the opacity of a whole subtree (multiplied through nested groups) and switches
// touches and interaction for it: with blocksTouches off nothing below takes touches (they fall
// through to what lies behind); with interactable off the controls below show as disabled.
//
// UiClip clips what its descendants draw, and where they can be touched, to its own rectangle
// (the screen bounding box of it; nested clips intersect).
#include "platform/core/Behaviour.h"
#include "platform/ui/UiRect.h"

namespace km {

class UiGroup : public Behaviour {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksTouches = true;
  bool ignoreParentGroups = false;
};

class UiClip : public Behaviour {};

// What the enclosing groups of a node (itself included) add up to.
float UiGroupAlpha(const Node& node);
bool UiGroupsAllowTouches(const Node& node);
bool UiGroupsAllowInteraction(const Node& node);
// The clip rectangle (screen) that applies to a node's own drawing, when any.
bool UiClipBox(const Node& node, UiBox& out);

}  // namespace km
