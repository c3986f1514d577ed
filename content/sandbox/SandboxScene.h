#pragma once
namespace km {
class World;
namespace content {
// A small scene that exercises the loop: spinning and orbiting nodes and a routine that beats
// once per second of game time.
void BuildSandboxScene(World& world);
}  // namespace content
}  // namespace km
