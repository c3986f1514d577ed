/*
 * Sizes and places the children of vertical stacks. Preferred sizes are gathered upwards through
 * nested stacks, while Apply writes rectangles downwards from a stack to its direct children.
 * UpdateNow therefore runs outer stacks before inner ones, so each inner stack works with the size
 * its parent has just given it.
 */
#include "platform/ui/UiLayout.h"

#include <algorithm>

#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/ui/UiCanvas.h"

namespace km {

namespace {

// The element's ignoreLayout counts only while that element is live; a disabled one leaves the
// child in the layout.
bool TakesPart(const Node& child) {
  if (!child.ActiveSelf() || child.IsBeingDestroyed() || !child.Get<UiRect>()) return false;
  UiLayoutElement* e = child.Get<UiLayoutElement>();
  return !(e && e->IsLive() && e->ignoreLayout);
}

std::vector<Node*> LaidOutChildren(const Node& node) {
  std::vector<Node*> out;
  for (size_t i = 0; i < node.ChildCount(); ++i)
    if (TakesPart(*node.Child(i))) out.push_back(node.Child(i));
  return out;
}

UiVerticalStack* LiveStack(const Node& node) {
  UiVerticalStack* s = node.Get<UiVerticalStack>();
  return s && s->Enabled() ? s : nullptr;
}

}  // namespace

// The first source that applies wins: an explicit value, then a stack, then a text, else 0. An
// explicit 0 counts as set, since only negatives are skipped.
float UiLayout::PreferredWidth(const Node& node) {
  if (UiLayoutElement* e = node.Get<UiLayoutElement>(); e && e->Enabled() && e->preferredWidth >= 0)
    return e->preferredWidth;
  if (UiVerticalStack* s = LiveStack(node)) return s->PreferredWidth();
  if (UiText* t = node.Get<UiText>(); t && t->Enabled()) return t->PreferredWidth();
  return 0;
}

float UiLayout::PreferredHeight(const Node& node) {
  if (UiLayoutElement* e = node.Get<UiLayoutElement>(); e && e->Enabled() && e->preferredHeight >= 0)
    return e->preferredHeight;
  if (UiVerticalStack* s = LiveStack(node)) return s->PreferredHeight();
  if (UiText* t = node.Get<UiText>(); t && t->Enabled()) return t->PreferredHeight();
  return 0;
}

float UiVerticalStack::PreferredHeight() const {
  auto children = LaidOutChildren(GetNode());
  float h = padding.top + padding.bottom;
  // Children of 30 and 50 with spacing 10 and padding 5 above and below prefer 5 + 5 + 80 + 10 =
  // 100.
  for (Node* c : children) h += controlChildHeight ? UiLayout::PreferredHeight(*c) : c->Get<UiRect>()->Size().y;
  if (children.size() > 1) h += spacing * static_cast<float>(children.size() - 1);
  return h;
}

float UiVerticalStack::PreferredWidth() const {
  float w = 0;
  for (Node* c : LaidOutChildren(GetNode()))
    w = std::max(w, controlChildWidth ? UiLayout::PreferredWidth(*c) : c->Get<UiRect>()->Size().x);
  return w + padding.left + padding.right;
}

void UiVerticalStack::Apply() {
  UiRect* rect = Get<UiRect>();
  if (!rect) return;
  // Done before Box is read, so the inner height below already reflects the fitted size.
  if (fitHeightToContent) rect->SetHeight(PreferredHeight());
  auto children = LaidOutChildren(GetNode());
  if (children.empty()) return;

  UiBox box = rect->Box();
  float innerW = box.Width() - padding.left - padding.right;
  float innerH = box.Height() - padding.top - padding.bottom;
  vec2 align = UiAlignFraction(childAlignment);

  std::vector<vec2> sizes;
  float total = spacing * static_cast<float>(children.size() - 1);
  for (Node* c : children) {
    UiRect* r = c->Get<UiRect>();
    // An inner stack that fits its own content is applied after this one, so its height is set
    // here first; otherwise this stack would place the following children by a stale height.
    if (UiVerticalStack* inner = LiveStack(*c); inner && inner->fitHeightToContent && !controlChildHeight)
      r->SetHeight(inner->PreferredHeight());
    vec2 own = r->Size();
    // A width this stack controls is the full inner width when expanding, else the preferred width
    // capped to it.
    float w = controlChildWidth ? (expandChildWidth ? innerW : std::min(UiLayout::PreferredWidth(*c), innerW)) : own.x;
    float h = controlChildHeight ? UiLayout::PreferredHeight(*c) : own.y;
    sizes.push_back(vec2(w, h));
    total += h;
  }

  // Spare room either grows the children (or their slots) or moves the block by the alignment.
  float spare = innerH - total;
  // With an inner height of 200 and a total of 140, 60 is spare: two expanding children get 30
  // each, while without expansion the block moves down by 60 × (1 - align.y). If the children
  // overflow, they start at the top padding and run past the bottom.
  float perChild = 0, y = padding.top;
  if (expandChildHeight && spare > 0) perChild = spare / static_cast<float>(children.size());
  else y += std::max(spare, 0.0f) * (1 - align.y);

  for (size_t i = 0; i < children.size(); ++i) {
    UiRect* r = children[i]->Get<UiRect>();
    vec2 size = sizes[i];
    float slot = size.y + perChild;
    // A controlled child fills its slot; one that keeps its own height is aligned inside the slot
    // instead.
    if (controlChildHeight) size.y = slot;
    float x = padding.left + (innerW - size.x) * align.x;
    float top = y + (slot - size.y) * (1 - align.y);
    r->anchorMin = r->anchorMax = vec2(0, 1);
    r->sizeDelta = size;
    // Anchored to the parent's top left corner with y pointing up, so going down is negative. A
    // child with top 20, height 40 and pivot y 0.5 lands at -(20 + 20) = -40.
    r->anchoredPosition = vec2(x + r->pivot.x * size.x, -(top + (1 - r->pivot.y) * size.y));
    y += slot + spacing;
  }
}

void UiLayout::UpdateNow(Node* root) {
  if (!root || !root->ActiveInHierarchy()) return;
  // Only stacks lay anything out: the world's few of them are visited, not every node of the
  // canvas. Outer stacks go first, as they size what the inner ones lay out.
  std::vector<std::pair<int, UiVerticalStack*>> stacks;
  root->GetWorld().ForEach<UiVerticalStack>([&](UiVerticalStack* s) {
    if (!s->Enabled()) return;
    int depth = 0;
    const Node* n = &s->GetNode();
    // Climbs to the root counting steps; a stack outside this subtree runs out of parents and is
    // left out.
    for (; n && n != root; n = n->Parent()) ++depth;
    if (n == root) stacks.push_back({depth, s});
  });
  // Sorted by depth, so a stack directly on the root (0) is applied before one nested in its child
  // (1).
  std::stable_sort(stacks.begin(), stacks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : stacks) entry.second->Apply();
}

void UiLayout::UpdateAllNow() {
  World* world = World::Current();
  if (!world) return;
  for (UiCanvas* canvas : UiCanvas::AllInDrawOrder(*world)) UpdateNow(&canvas->GetNode());
}

}  // namespace km
