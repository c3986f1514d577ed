#pragma once
// Picks the player's engine sound by the exhaust chosen in the garage: a copy of one of three
// engine-sound templates (each a node holding a configured synthesiser) becomes a child of this
// object, switched to the player's role and driven by a BikeEngineRES.
//
// Exhaust model → template: no garage selection → 1; 2 → 2; 3 or 4 → 3; any other → 1. A
// missing template falls back to the first; with none at all, or a template without a
// synthesiser, the bike stays without synthesised engine sound (one warning).
#include "bikes/ArcadeBikeController.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Node.h"

class PlayerEngineSoundSelector : public km::Behaviour {
 public:
  km::Ref<ArcadeBikeController> controller;  ///< the player's bike; found above when not set
  km::Ref<km::Node> knalpot1Engine;          ///< template for the stock exhausts (1, 5)
  km::Ref<km::Node> knalpot2Engine;          ///< template for exhaust 2
  km::Ref<km::Node> knalpot3Engine;          ///< template for exhausts 3 and 4

  // The template for the current garage selection, before the fallback to the first.
  km::Node* ChosenTemplate() const;

  void OnStart() override;
};
