/*
 * Draws a sky and a rain state at random and writes them to the shared render environment and the
 * rain node.
 */
#include "world/TrackAmbianceRandomizer.h"

#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/World.h"
#include "platform/render/Environment.h"
#include "platform/render/RenderSystem.h"

using namespace km;

void TrackAmbianceRandomizer::Randomize() {
  if (!skyboxes.empty()) {
    const auto& sky = skyboxes[static_cast<size_t>(Random::Range(0, static_cast<int>(skyboxes.size())))];
    if (sky) {
      Environment& env = GetWorld().System<RenderSystem>().GetEnvironment();
      env.sky = sky;
      if (updateAmbientLighting) env.RefreshAmbient();
    }
  }
  // Drawn separately from the sky, so rain is still decided when no sky was set.
  if (Node* r = rain.Get()) r->SetActive(Random::Value() < rainChance);
}
