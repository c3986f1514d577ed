#pragma once
// Sets a race's mood once, when the scene starts: one of the track's skies (with the ambient
// light recomputed from it) and whether this race is rainy.
#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

namespace km {
class Material;
class Node;
}  // namespace km

class TrackAmbianceRandomizer : public km::Behaviour {
 public:
  std::vector<std::shared_ptr<km::Material>> skyboxes;  ///< skies to draw from; an empty slot keeps the scene's
  bool updateAmbientLighting = true;                    ///< recompute the ambient light from the new sky
  km::Ref<km::Node> rain;                               ///< the rain set-up, on or off for the whole race
  float rainChance = 0.35f;                             ///< 0..1: probability of a rainy race
  /// Skies rain can fall from (empty: any). A rainy race whose drawn sky is none of them takes
  /// one that is: from `skyboxes` when it holds one, else the first of these. Rain from a
  /// clear blue sky reads as a fault, not as weather.
  std::vector<std::shared_ptr<km::Material>> rainSkies;

  // Draws the sky and the rain again.
  void Randomize();

  void OnStart() override { Randomize(); }

 private:
  bool RainFallsFrom(const std::shared_ptr<km::Material>& sky) const;
  std::shared_ptr<km::Material> RainySky() const;
};
