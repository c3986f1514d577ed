#pragma once
// "UiLab": one of every UI element on one screen, to look at and to try with the mouse.
namespace km {
class World;
namespace content {
void BuildUiLabScene(World& world);
}
}  // namespace km
