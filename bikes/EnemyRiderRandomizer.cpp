/*
 * Looks for the figures among the direct children if either is missing, then switches one on and
 * the other off.
 */
#include "bikes/EnemyRiderRandomizer.h"

#include "platform/core/Random.h"

void EnemyRiderRandomizer::OnCreate() {
  if (!oldRider || !newRider)
    for (km::Node* child : GetNode().Children()) {
      if (child->Name() == "rider") oldRider = child;
      if (child->Name() == "rider_new") newRider = child;
    }
  // The chance is drawn only when both figures exist.
  bool useNew = newRider && (!oldRider || km::Random::Value() < newRiderChance);
  if (km::Node* n = newRider.Get()) n->SetActive(useNew);
  if (km::Node* o = oldRider.Get()) o->SetActive(!useNew);
}
