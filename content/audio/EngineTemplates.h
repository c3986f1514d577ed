#pragma once
// The three engine-sound templates of the player's bike, one per exhaust family, and the
// selector that picks one of them by the garage's exhaust.
//
//   <bike>
//   └─ EngineSoundSelector         PlayerEngineSoundSelector
//      ├─ EngineTemplates (off)    StockTwin, SportSingle, RaceFour: each an EngineSoundSynth
//      └─ PlayerEngine_<template>  the copy made before the first frame, with BikeEngineRES
#include "content/audio/GeneratedSounds.h"
#include "platform/core/Node.h"

namespace km::content {

// The voice of template 1, 2 or 3.
const EngineVoice& EngineTemplateVoice(int knalpot);
// Registers the templates' recordings under "Engines/<template>/..." (RegisterSounds does).
void RegisterEngineRecordings();
// Adds the selector and its three templates to a player's bike.
Node* AddPlayerEngineSound(Node* bikeRoot);

}  // namespace km::content
