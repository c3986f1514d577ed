#pragma once
// What the ground and the walls of a race scene are made of, as the bikes feel it: how much speed
// each surface costs a rolling wheel and how walls rub. Scene data: the track builder puts these
// on its colliders; a bike reads the one under its wheel every physics step.
//
//   surface    rollingDrag (per second)   what a bike at full throttle keeps of its top speed
//   asphalt    0                          all of it
//   kerb       0.17                       about seven tenths: rideable, but no short cut
//   pavement   0.2                        about two thirds
//   grass      0.45                       about half
//   wall       friction 0, lowest wins    slides along, never climbs
// The shares follow from the bike's drive: it blends toward top speed at accelaration / 10 per
// second, so a drag d holds it at (accelaration / 10) / (accelaration / 10 + its own drag + d).
//
// Road markings (asphalt, kerbs, pavements) are read by the bikes' ground test only: they lie on
// kSurfaceLayer, a few millimetres above the one flat ground the wheels physically roll on, so
// crossing from one to another is never a bump.
#include <memory>

#include "platform/physics/PhysicsMaterial.h"

namespace km {
class Node;
}

namespace km::content::surfaces {

std::shared_ptr<PhysicsMaterial> Asphalt();
std::shared_ptr<PhysicsMaterial> Kerb();
std::shared_ptr<PhysicsMaterial> Pavement();
std::shared_ptr<PhysicsMaterial> Grass();
std::shared_ptr<PhysicsMaterial> Wall();

// Gives `strip` (a node with a MeshRenderer) a query-only collider of its own mesh with the
// material, on kSurfaceLayer. A strip without a mesh is left as it is.
void MakeSurface(Node* strip, std::shared_ptr<PhysicsMaterial> material);

}  // namespace km::content::surfaces
