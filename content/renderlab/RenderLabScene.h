#pragma once
namespace km {
class World;
namespace content {
// The renderer's showcase: sky, fog, lit primitives casting shadows, a road ribbon, smoke, and a
// small rider circling the road with a skid trail and tyre smoke under a follow camera.
void BuildRenderLabScene(World& world);
}  // namespace content
}  // namespace km
