#pragma once
// Bikes touch one another by their whole length. A bike meets the world through its drive
// sphere alone, a wheel's breadth across, so two of them in a queue would close up until their
// wheels touched, a bike's length inside one another. Once per physics step, after every bike
// has ridden and before the world moves them, this pass takes each bike as its body's box seen
// from above (a capsule as long and as wide, the body's height for what lies above and below)
// and, for every two that touch or would meet within the step, pushes their drive spheres
// apart: the speed at which they close is taken out along the contact, shared by their masses,
// with a little bounce; and an overlap left over (two bikes put down on one spot by a rescue) is
// eased out at a capped pace, so bikes stacked at a start part at walking speed instead of
// flying apart.
//
// Every bike carries an ArcadeBikeController (an opponent's is the switched-off donor that names
// its bodies), so the controllers' own registry lists the bikes: the pass costs a distance test
// per pair of bikes and nothing more unless they are within a length of each other.
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/World.h"

namespace km {
class RigidBody;
}

class BikeContacts : public km::WorldSystem {
 public:
  static constexpr float kBounce = 0.2f;        ///< share of the closing speed given back, 0..1
  static constexpr float kEaseRate = 8.0f;      ///< 1/s: parting speed per unit of overlap left over
  static constexpr float kMaxEaseSpeed = 2.0f;  ///< units/s: the fastest an overlap is eased out
  static constexpr float kLookAhead = 1.0f;     ///< units: bikes this close are checked for meeting within the step

  explicit BikeContacts(km::World&) {}
  // Before the physics world's step (its order is -100): the spheres leave with the new speeds.
  int Order() const override { return -150; }
  void OnPhysicsStep(km::World& world, float dt) override;

  // One bike as the pass sees it: its sphere and the capsule of its body on the ground plane.
  struct Shape {
    km::RigidBody* sphere = nullptr;
    km::vec2 centre{0}, forward{0, 1};
    float height = 0, halfLength = 0, radius = 0, halfHeight = 0;
  };

  // Makes sure the pass runs in `world` (each bike controller asks when it starts).
  static void EnsureIn(km::World& world) { world.System<BikeContacts>(); }
  // Contacts resolved in the last step (for tests and reports).
  int LastContacts() const { return lastContacts_; }

 private:
  int lastContacts_ = 0;
  std::vector<Shape> shapes_;  // this step's bikes (kept to spare an allocation per step)
};
