/*
 * Finds the sun by scanning the current world's lights on every call, and requests the world's
 * RenderSystem when a light is created.
 */
#include "platform/render/Light.h"

#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/RenderSystem.h"

namespace km {

vec3 Light::Direction() const { return GetNode().Forward(); }

Light* Light::Sun() {
  World* w = World::Current();
  if (!w) return nullptr;
  for (Light* l : w->FindAll<Light>())
    if (l->IsLive()) return l;
  return nullptr;
}

void Light::OnCreate() { GetWorld().System<RenderSystem>(); }

}  // namespace km
