#include "content/proving/ProvingDrivers.h"

#include <algorithm>
#include <cmath>

#include "content/bikes/PhysicsLayers.h"
#include "platform/core/Report.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"

namespace km::content {

namespace {
float HeadingOf(const vec3& v) { return std::atan2(v.x, v.z) * kRad2Deg; }
constexpr float kSlowestTurn = 5.0f;  // units/s: the speed of turning round on the spot
constexpr float kSteepest = 0.5f;  // the up share of a ground normal steeper than any road (60°)
constexpr float kAimAhead = 25.0f;  // units along the course line
}  // namespace

// --- CourseAutopilot ---------------------------------------------------------------------------

void CourseAutopilot::OnStart() {
  Input::SetAxisSmoothing(false);
  WriteReport();
}

void CourseAutopilot::OnDisable() { Input::ClearScripted(); }

float CourseAutopilot::TurnAhead() const {
  // A bend drawn through several waypoints (the hairpin) turns a little at each: the turn that
  // matters is the whole of it, from the leg ridden now to the legs up to three waypoints on.
  size_t n = course.size();
  auto leg = [&](size_t i) { return HeadingOf(course[(i + 1) % n] - course[i % n]); };
  const float now = leg(index_ + n - 1);
  float most = 0;
  for (size_t k = 0; k < 3; ++k) most = std::max(most, std::fabs(DeltaAngle(now, leg(index_ + k))));
  return most;
}

void CourseAutopilot::Tick() {
  if (!bike || !bike->bikeBody || course.size() < 3) return;
  Node& body = bike->bikeBody->GetNode();
  vec3 here = body.Position();
  vec3 target = course[index_];
  vec3 flat(target.x - here.x, 0, target.z - here.z);
  if (glm::length(flat) < arriveRadius) {
    index_ = (index_ + 1) % static_cast<int>(course.size());
    if (index_ == 1) ++laps_;
    target = course[index_];
    flat = vec3(target.x - here.x, 0, target.z - here.z);
  }
  // Aimed along the leg a little ahead of the bike rather than at the waypoint itself, so the
  // bike comes back onto the line after running wide (and over the ramp, which lies on it).
  const vec3 from = course[(index_ + course.size() - 1) % course.size()];
  vec3 leg(target.x - from.x, 0, target.z - from.z);
  const float legLength = glm::length(leg);
  vec3 aim = flat;
  if (legLength > 1e-3f) {
    leg /= legLength;
    const float done = glm::dot(vec3(here.x - from.x, 0, here.z - from.z), leg);
    const float ahead = std::min(done + kAimAhead, legLength);
    aim = vec3(from.x, 0, from.z) + leg * ahead - vec3(here.x, 0, here.z);
  }
  vec3 local = body.InverseTransformDirection(aim);
  float error = std::atan2(local.x, local.z) * kRad2Deg;
  float steer = Clamp(error / steerFullAngle, -1.0f, 1.0f);

  // Slow for a sharp turn coming up or while pointing well off the line; otherwise full gas.
  float speed = bike->bikeVelocity.z;
  float distance = glm::length(flat);
  // Braking for it starts where the bike's brake still gets it down to cornerSpeed, and a little before.
  const float decel = std::max(bike->brakeDeceleration, 1.0f);
  const float brakingDistance = std::max(speed * speed - cornerSpeed * cornerSpeed, 0.0f) / (2 * decel);
  bool sharpAhead = TurnAhead() > 60.0f && distance < brakingDistance + 20.0f;
  // Pointing off the line, slower: a heavy bike turns only so fast at speed, and one that
  // circles its waypoint at cornerSpeed turns too wide to ever reach it.
  const float offBy = std::fabs(error);
  float wanted = sharpAhead ? cornerSpeed : bike->MaxSpeed;
  if (offBy > 15.0f) wanted = std::min(wanted, Lerp(bike->MaxSpeed, cornerSpeed, (offBy - 15.0f) / 30.0f));
  if (offBy > 45.0f) wanted = Lerp(cornerSpeed, kSlowestTurn, (offBy - 45.0f) / 65.0f);
  float throttle = speed > wanted + 3.0f ? -1.0f : (speed > wanted ? 0.0f : 1.0f);
  Input::SetScriptedAxis("Horizontal", steer);
  Input::SetScriptedAxis("Vertical", throttle);
  Input::SetScriptedAxis("Jump", 0);

  topSpeed_ = std::max(topSpeed_, glm::length(bike->bikeBody->Velocity()));
  WriteReport();
}

void CourseAutopilot::PhysicsTick() {
  if (!bike || !bike->bikeBody || !bike->rb) return;
  // The ground under the bike, looking further than the bike's own test so that a jump is
  // judged against the road it will land on.
  vec3 normal = kUp;
  RaycastHit hit;
  // A face steeper than a road (the ramp's end, met by the ray just past its top edge) is no
  // ground to lean against: the bike in the air is judged against world up there.
  if (Physics::Raycast(bike->rb->Position(), -kUp, hit, 30.0f, bike->drivableSurface) && hit.normal.y > kSteepest)
    normal = hit.normal;
  if (!bike->grounded()) airborne_ += Time::Delta();
  float tilt = Angle(bike->bikeBody->Rotation() * kUp, normal);
  worstTilt_ = std::max(worstTilt_, tilt);
  if (tilt > tipAngle) tipped_ = true;
}

void CourseAutopilot::WriteReport() const {
  Report::Set("proving", {{"topSpeed", topSpeed_},
                          {"maxSpeed", bike ? bike->MaxSpeed : 0.0f},
                          {"laps", laps_},
                          {"waypoint", index_},
                          {"worstTiltDegrees", worstTilt_},
                          {"tipped", tipped_},
                          {"airborneSeconds", airborne_},
                          {"tipLimitDegrees", tipAngle}});
}

// --- ScriptedRider -------------------------------------------------------------------------------

void ScriptedRider::Tick() {
  if (!bike || commands.empty()) return;
  elapsed_ += Time::Delta();
  while (elapsed_ >= commands[index_].seconds) {
    // Subtracting, not zeroing, carries the overshoot into the next command, so frame length
    // doesn't stretch the script.
    elapsed_ -= commands[index_].seconds;
    index_ = (index_ + 1) % commands.size();
    if (commands[index_].seconds <= 0) break;  // a zero-length command would spin here
  }
  const Command& c = commands[index_];
  bike->aiHorizontal = c.steer;
  bike->aiVertical = c.throttle;
  bike->aiBrake = c.brake;
}

}  // namespace km::content
