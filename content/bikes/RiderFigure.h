#pragma once
// The two rider figures, built in code: a skeleton of nodes (hips, spine, chest, neck, head,
// shoulders, upper and lower arms, hands, thighs, shins, feet), one skinned mesh over it and an
// animator that breathes and glances while the inverse kinematics holds the bars and pegs.
//
//   "rider"      racing leathers, full-face helmet with a visor, an aero hump, knee sliders
//   "rider_new"  street jacket with a backpack, jeans and trainers, a round helmet
//
// The figure's own space is the bike's ground frame (road at y = 0, facing +z); the figure node
// sits that far below the bike's root. The bind pose is a seated riding pose, so skinning bends
// the mesh little and the elbows and knees start bent the natural way.
#include <string>

#include "platform/core/Math.h"

namespace km {
class Node;
class Animator;
class SkinnedMeshRenderer;
}  // namespace km

namespace km::content {

enum class RiderStyle { Racer, Street };

struct RiderFigure {
  Node* node = nullptr;
  Animator* animator = nullptr;
  SkinnedMeshRenderer* renderer = nullptr;  // none without visuals
};

// Builds the figure under `parent` (the bike's root), `below` world units under it. It is drawn
// in full until told otherwise.
RiderFigure BuildRiderFigure(Node* parent, const std::string& name, RiderStyle style, bool visuals, float below);

// Which figure a rider is drawn with. The player's rider and the riders of bikes shown for their
// own sake (the garage, the bike lab) stay full; the field picks by its size on the main
// camera's view: full, coarse, then a far figure of a few hundred triangles on the same bones.
enum class RiderDetailPolicy { Full, BySize };
void SetRiderDetailPolicy(Node* figure, RiderDetailPolicy policy);
// 0 full, 1 coarse, 2 far: what the figure was drawn with this frame.
int RiderDetailLevel(const Node* figure);

}  // namespace km::content
