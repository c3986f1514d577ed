/*
 * Two drivers feed bikes from prepared data, each through a different route. The autopilot steers
 * at the current waypoint in Tick and writes the named input axes, so the player's bike is ridden
 * through the same axes as a person would use. PhysicsTick gathers tilt and air time between those
 * ticks, and the next Tick puts the totals in the report. The scripted rider instead writes timed
 * commands straight into the opponent's AI fields.
 */
#include "content/proving/ProvingDrivers.h"

#include <cmath>

#include "content/bikes/PhysicsLayers.h"
#include "platform/core/Report.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"

namespace km::content {

namespace {
float HeadingOf(const vec3& v) { return std::atan2(v.x, v.z) * kRad2Deg; }
}  // namespace

// --- CourseAutopilot ---------------------------------------------------------------------------

void CourseAutopilot::OnStart() {
  Input::SetAxisSmoothing(false);
  WriteReport();
}

void CourseAutopilot::OnDisable() { Input::ClearScripted(); }

// Compares the headings of the legs into and out of the current waypoint. From (0, 0) through (0,
// 110) to (12, 138) in x and z, they are 0 and about 23 degrees, so the result is about 23. Adding
// n - 1 keeps the previous index from going below zero.
float CourseAutopilot::TurnAhead() const {
  size_t n = course.size();
  const vec3& a = course[(index_ + n - 1) % n];
  const vec3& b = course[index_ % n];
  const vec3& c = course[(index_ + 1) % n];
  return std::fabs(DeltaAngle(HeadingOf(b - a), HeadingOf(c - b)));
}

void CourseAutopilot::Tick() {
  if (!bike || !bike->bikeBody || course.size() < 3) return;
  Node& body = bike->bikeBody->GetNode();
  vec3 here = body.Position();
  vec3 target = course[index_];
  vec3 flat(target.x - here.x, 0, target.z - here.z);
  if (glm::length(flat) < arriveRadius) {
    index_ = (index_ + 1) % static_cast<int>(course.size());
    // The ride starts towards waypoint 1, so a lap closes when waypoint 0 is passed.
    if (index_ == 1) ++laps_;
    target = course[index_];
    flat = vec3(target.x - here.x, 0, target.z - here.z);
  }
  vec3 local = body.InverseTransformDirection(flat);
  float error = std::atan2(local.x, local.z) * kRad2Deg;
  // With steerFullAngle at 25, an error of 10 degrees steers 0.4.
  float steer = Clamp(error / steerFullAngle, -1.0f, 1.0f);

  // Slow for a sharp turn coming up or while pointing well off the line; otherwise full gas.
  float speed = bike->bikeVelocity.z;
  float distance = glm::length(flat);
  bool sharpAhead = TurnAhead() > 60.0f && distance < 45.0f;
  float wanted = (sharpAhead || std::fabs(error) > 50.0f) ? cornerSpeed : bike->MaxSpeed;
  // The 3 unit band coasts rather than flicking between gas and reverse: for a wanted 14, above 17
  // gives -1, above 14 gives 0, otherwise 1.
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
  if (Physics::Raycast(bike->rb->Position(), -kUp, hit, 30.0f, bike->drivableSurface)) normal = hit.normal;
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
