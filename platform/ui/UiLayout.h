#pragma once
// Layout helpers.
//   UiLayoutElement  an element's preferred width and height as a stack sees them (negative:
//                    not set; a text's or a nested stack's own preference is used instead).
//   UiVerticalStack  places the children (active, with a UiRect, not ignoring layout) top to
//                    bottom inside its padding with `spacing` between them. It can set their
//                    width (controlChildWidth) and height (controlChildHeight) and spread spare
//                    room over them (expandChildWidth / expandChildHeight); children it does not
//                    size are aligned by childAlignment. With fitHeightToContent its own height
//                    follows its children's preferred heights:
//                      padding.top + padding.bottom + Σ preferred + spacing × (n − 1).
// Stacks update after the LateTick of every frame that will be drawn soon (or while a scroll view
// is up), otherwise as soon as something asks where a box is on the screen (UiSystem);
// UiLayout::UpdateNow does it at once (before reading sizes or scrolling right after building).
#include "platform/core/Behaviour.h"
#include "platform/ui/UiText.h"

namespace km {

struct UiPadding {
  float left = 0, right = 0, top = 0, bottom = 0;
  static UiPadding All(float v) { return {v, v, v, v}; }
};

class UiLayoutElement : public Behaviour {
 public:
  float preferredWidth = -1;
  float preferredHeight = -1;
  bool ignoreLayout = false;
};

class UiVerticalStack : public Behaviour {
 public:
  UiPadding padding;
  float spacing = 0;
  UiAlign childAlignment = UiAlign::UpperLeft;
  bool controlChildWidth = false;
  bool controlChildHeight = false;
  bool expandChildWidth = true;
  bool expandChildHeight = true;
  bool fitHeightToContent = false;

  float PreferredHeight() const;
  float PreferredWidth() const;
  // Sets this stack's height (when fitting) and places its children.
  void Apply();
};

namespace UiLayout {
float PreferredWidth(const Node& node);
float PreferredHeight(const Node& node);
// Updates every stack at and below `root`, outer stacks first.
void UpdateNow(Node* root);
// Every overlay of the current world.
void UpdateAllNow();
}  // namespace UiLayout

}  // namespace km
