#pragma once
// How two touching surfaces rub and bounce. Shared between colliders (a std::shared_ptr);
// changes count from the next physics step, so dynamicFriction may be set every step.
// Where two materials meet, each value is the average of the two.
namespace km {

struct PhysicsMaterial {
  float dynamicFriction = 0.6f;  ///< friction while sliding, 0 (ice) .. 1 (rubber on dry road) and above
  float staticFriction = 0.6f;   ///< friction at rest; the solver has one coefficient and uses the larger
                                 ///< of the two while the contact barely slides (below 0.1 units/s)
  float bounciness = 0.0f;       ///< 0 (no bounce) .. 1 (keeps all its speed)
};

}  // namespace km
