/*
 * Draws a sky and a rain flag separately, then lets a rainy draw overrule a sky that rain cannot
 * fall from, before applying either to the scene.
 */
#include "world/TrackAmbianceRandomizer.h"

#include <algorithm>

#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/World.h"
#include "platform/render/Environment.h"
#include "platform/render/RenderSystem.h"

using namespace km;

void TrackAmbianceRandomizer::Randomize() {
  std::shared_ptr<Material> sky;
  if (!skyboxes.empty()) sky = skyboxes[static_cast<size_t>(Random::Range(0, static_cast<int>(skyboxes.size())))];
  bool rainy = Random::Value() < rainChance;
  Node* r = rain.Get();
  // The sky follows the rain draw, so a track rains as often as it says, under a sky that rains.
  if (r && rainy && !RainFallsFrom(sky ? sky : GetWorld().System<RenderSystem>().GetEnvironment().sky))
    sky = RainySky();
  // Null here means no skies or an empty slot was drawn: the scene's sky and ambient light stay as
  // they are.
  if (sky) {
    Environment& env = GetWorld().System<RenderSystem>().GetEnvironment();
    env.sky = sky;
    if (updateAmbientLighting) env.RefreshAmbient();
  }
  if (r) r->SetActive(rainy);
}

bool TrackAmbianceRandomizer::RainFallsFrom(const std::shared_ptr<Material>& sky) const {
  return rainSkies.empty() || std::find(rainSkies.begin(), rainSkies.end(), sky) != rainSkies.end();
}

std::shared_ptr<Material> TrackAmbianceRandomizer::RainySky() const {
  std::vector<std::shared_ptr<Material>> own;
  for (const auto& sky : skyboxes)
    if (sky && RainFallsFrom(sky)) own.push_back(sky);
  if (!own.empty()) return own[static_cast<size_t>(Random::Range(0, static_cast<int>(own.size())))];
  // front() needs a non-empty rainSkies. Randomize comes here only after RainFallsFrom returned
  // false, which it cannot do when that list is empty.
  return rainSkies.front();
}
