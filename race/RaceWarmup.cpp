#include "race/RaceWarmup.h"

#include "platform/render/ShaderWarmup.h"

bool WarmRaceShaders() {
  auto collection = km::ShaderVariantCollection::Load("Shaders/RaceWarmup");
  if (!collection) return false;
  collection->WarmUp(km::Quality::Current());
  // Without a GL context nothing could be compiled; a later race tries again.
  return collection->IsWarmedUp();
}
