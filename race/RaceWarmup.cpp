#include "race/RaceWarmup.h"

#include "platform/render/GlState.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/ShaderWarmup.h"

bool WarmRaceShaders() {
  auto collection = km::ShaderVariantCollection::Load("Shaders/RaceWarmup");
  if (!collection) return false;
  collection->WarmUp(km::Quality::Current());
  return collection->IsWarmedUp();
}

bool WarmSceneShaders() {
  km::ShaderVariantCollection scene;
  scene.name = "the race scene's own";
  km::RenderSystem* renderer = km::RenderSystem::Current();
  // Without a context there is nothing to build, and no reason to walk the scene for it.
  if (renderer && km::gl::ContextAvailable()) scene.variants = renderer->VariantsInUse(km::Quality::Current());
  scene.WarmUp();
  return scene.IsWarmedUp();
}
