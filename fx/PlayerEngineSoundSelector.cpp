/*
 * At start, chooses a template, copies its synthesiser settings onto a new child node and puts a
 * BikeEngineRES there to drive them. The template node itself is only read. The child stays
 * inactive from its creation until the role, the bike and the synthesiser are all set.
 */
#include "fx/PlayerEngineSoundSelector.h"

#include "fx/BikeEngineRES.h"
#include "platform/audio/EngineSoundSynth.h"
#include "platform/core/Log.h"
#include "profile/GarageSelection.h"

using namespace km;

Node* PlayerEngineSoundSelector::ChosenTemplate() const {
  // Tested before the model, so whatever knalpotModel holds counts for nothing without a
  // selection.
  if (!GarageSelection::HasSelection) return knalpot1Engine.Get();
  switch (GarageSelection::knalpotModel) {
    case 2: return knalpot2Engine.Get();
    case 3:
    case 4: return knalpot3Engine.Get();
    default: return knalpot1Engine.Get();
  }
}

void PlayerEngineSoundSelector::OnStart() {
  if (!controller) controller = GetNode().GetInParent<ArcadeBikeController>();
  Node* chosen = ChosenTemplate();
  // Catches an empty second or third slot: model 4 without knalpot3Engine plays the first
  // template.
  if (!chosen) chosen = knalpot1Engine.Get();
  if (!chosen) {
    LogWarning("PlayerEngineSoundSelector: no engine template has been assigned; the bike has no engine sound");
    return;
  }
  // The copy: a new child holding the same synthesiser settings (a template carries nothing
  // else), built switched off so that it wakes already configured.
  Node* copy = GetNode().CreateChild("PlayerEngine_" + chosen->Name());
  copy->SetActive(false);
  copy->SetLocalPose(vec3(0), kIdentity);
  EngineSoundSynth* res = nullptr;
  if (auto* source = chosen->Get<EngineSoundSynth>()) {
    res = copy->Add<EngineSoundSynth>();
    res->CopySettingsFrom(*source);
  }
  if (!res) {
    LogWarning(Str("PlayerEngineSoundSelector: the engine template \"", chosen->Name(),
                   "\" lacks the engine-sound component; the bike has no engine sound"));
    // Nothing was added to the child, so it is left switched on as an empty node.
    copy->SetActive(true);
    return;
  }
  res->role = EngineSoundSynth::Role::Player;
  auto* driver = copy->Add<BikeEngineRES>();
  driver->controller = controller;
  driver->res = res;
  copy->SetActive(true);
}
