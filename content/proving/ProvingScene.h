#pragma once
// "Proving": the bikes' test ground. A large flat road area with a course marked on it — a long
// straight, a 90° bend, a ramp, a hairpin and a wall — the player's bike on the keys (or on the
// course driver with --autopilot) and one opponent bike driven by a fixed command sequence.
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/World.h"

namespace km::content {

void BuildProvingScene(World& world);

// The course's waypoints in driving order (a closed loop), for the autopilot and the tests.
const std::vector<vec3>& ProvingCourse();

}  // namespace km::content
