/*
 * Answers what a node inherits by walking up its parents: opacity, touch and interaction
 * permission from groups, and a clip rectangle from clips.
 */
#include "platform/ui/UiGroup.h"

#include "platform/core/Node.h"

namespace km {

namespace {
// Visits live groups from the node outwards until fn returns false or a group ignores its parents.
// That group itself still counts.
template <class Fn>
void ForEachGroup(const Node& node, Fn&& fn) {
  for (const Node* n = &node; n; n = n->Parent())
    for (auto& b : n->Behaviours()) {
      auto* g = dynamic_cast<UiGroup*>(b.get());
      if (!g || !g->IsLive()) continue;
      if (!fn(*g) || g->ignoreParentGroups) return;
    }
}
}  // namespace

float UiGroupAlpha(const Node& node) {
  float alpha = 1;
  ForEachGroup(node, [&](const UiGroup& g) {
    // Nested groups of 0.5 and 0.5 give 0.25.
    alpha *= Clamp01(g.alpha);
    return true;
  });
  return alpha;
}

bool UiGroupsAllowTouches(const Node& node) {
  bool allowed = true;
  // The assignment is also the return value, so the first refusing group ends the walk.
  ForEachGroup(node, [&](const UiGroup& g) { return allowed = g.blocksTouches; });
  return allowed;
}

bool UiGroupsAllowInteraction(const Node& node) {
  bool allowed = true;
  ForEachGroup(node, [&](const UiGroup& g) { return allowed = g.interactable; });
  return allowed;
}

bool UiClipBox(const Node& node, UiBox& out) {
  bool any = false;
  // Starts at the parent, so a clip does not cut its own node's drawing; out stays untouched when
  // no clip is found.
  for (const Node* n = node.Parent(); n; n = n->Parent()) {
    UiClip* clip = n->Get<UiClip>();
    if (!clip || !clip->IsLive()) continue;
    UiRect* rect = n->Get<UiRect>();
    if (!rect) continue;
    UiBox box = rect->ScreenBox();
    out = any ? out.Intersect(box) : box;
    any = true;
  }
  return any;
}

}  // namespace km
