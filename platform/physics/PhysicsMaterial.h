#pragma once
// How two touching surfaces rub and bounce. Shared between colliders (a std::shared_ptr);
// changes count from the next physics step, so dynamicFriction may be set every step.
// Where two materials meet, each value is the average of the two, unless one of them asks for the
// smaller friction (frictionCombine).
namespace km {

struct PhysicsMaterial {
  enum class Combine { Average, Minimum };

  float dynamicFriction = 0.6f;  ///< friction while sliding, 0 (ice) .. 1 (rubber on dry road) and above
  float staticFriction = 0.6f;   ///< friction at rest; the solver has one coefficient and uses the larger
                                 ///< of the two while the contact barely slides (below 0.1 units/s)
  float bounciness = 0.0f;       ///< 0 (no bounce) .. 1 (keeps all its speed)
  Combine frictionCombine = Combine::Average;  ///< Minimum: this surface's low friction wins the pair
                                               ///< (a wall a rubber wheel must not climb)
  float rollingDrag = 0.0f;      ///< per second, ≥ 0: the speed a wheel rolling on this surface loses,
                                 ///< by the same rule as RigidBody::drag (grass, gravel). The physics
                                 ///< world does not apply it: the vehicle that reads its ground does.
};

}  // namespace km
