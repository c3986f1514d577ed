#pragma once
namespace km {
class World;
namespace content {
// The five bike models in both liveries side by side, in the sun, under a still camera: the
// place to judge the bikes by eye.
void BuildBikeLabScene(World& world);
}  // namespace content
}  // namespace km
