/*
 * Moves a bike made of two rigid bodies: a sphere that carries the travel and a body that carries
 * the heading. The physics functions read velocity, spin or rotation and write it straight back,
 * so a later step works on what an earlier one left, and Ride in the header fixes their order. The
 * caller owns the GroundMemo through which one ground query serves the step and its later readers.
 * The Pose functions run per frame and ease visible nodes toward the physics state.
 */
#include "bikes/BikeMotion.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

using namespace km;

namespace BikeMotion {

// Without a SphereCollider the radius is 0: Roll then does nothing and PoseWheel adds no turn.
float SphereRadiusOf(const RigidBody& sphere) {
  const SphereCollider* c = sphere.GetNode().Get<SphereCollider>();
  return c ? c->radius : 0.0f;
}

namespace {
// GroundTest from the sphere's centre, when the caller has it already.
bool GroundTestFrom(int mode, const vec3& centre, float sphereRadius, float cachedRadius, LayerMask road,
                    const Node& controllerNode, RaycastHit& hit, vec3& origin) {
  // Set in every mode, though only the sweep starts here. The ray leaves the centre and ends
  // kGroundReach below the sphere.
  origin = centre + kUp * sphereRadius;
  float reach = sphereRadius + kGroundReach;
  switch (mode) {
    case 0: return Physics::Raycast(centre, -kUp, hit, reach, road);
    case 1: return Physics::SphereCast(origin, cachedRadius + kSweepPadding, -controllerNode.Up(), hit, reach, road);
    default: return false;
  }
}
}  // namespace

bool GroundTest(int mode, const RigidBody& sphere, float sphereRadius, float cachedRadius, LayerMask road,
                const Node& controllerNode, RaycastHit& hit, vec3& origin) {
  return GroundTestFrom(mode, sphere.Position(), sphereRadius, cachedRadius, road, controllerNode, hit, origin);
}

bool GroundTestOncePerStep(GroundMemo& memo, int mode, const RigidBody& sphere, float sphereRadius, float cachedRadius,
                           LayerMask road, const Node& controllerNode, RaycastHit& hit, vec3& origin) {
  long step = CurrentPhysics().Steps();
  vec3 centre = sphere.Position();
  // The ray ignores the controller's tilt, so a constant stands in for it and leaning doesn't
  // discard the memo.
  vec3 up = mode == 1 ? controllerNode.Up() : kUp;
  // Exact comparison is intended: the smallest move of the sphere within a step must cause a new
  // query. Misses are remembered too.
  if (memo.step == step && memo.mode == mode && memo.centre == centre && memo.up == up &&
      memo.sphereRadius == sphereRadius && memo.cachedRadius == cachedRadius && memo.road == road.value) {
    hit = memo.hit;
    origin = memo.origin;
    return memo.grounded;
  }
  memo.grounded = GroundTestFrom(mode, centre, sphereRadius, cachedRadius, road, controllerNode, hit, origin);
  memo.step = step;
  memo.mode = mode;
  memo.centre = centre;
  memo.up = up;
  memo.sphereRadius = sphereRadius;
  memo.cachedRadius = cachedRadius;
  memo.road = road.value;
  memo.hit = hit;
  memo.origin = origin;
  return memo.grounded;
}

bool GroundOfLastStep(const GroundMemo& memo, RaycastHit& hit, bool& grounded) {
  // Made for the step just taken (asked before it) or for the coming one (asked after it).
  const long step = CurrentPhysics().Steps();
  // At step 10 a memo from 9 or 10 passes; 8 is stale. The test for a negative step matters at
  // step 0, where the initial -1 would otherwise pass as the step before.
  if (memo.step < 0 || memo.step + 1 < step || memo.step > step) return false;
  hit = memo.hit;
  grounded = memo.grounded;
  return true;
}

vec3 LocalVelocity(const RigidBody& body) {
  return glm::inverse(body.Rotation()) * body.Velocity();
}

void SetSidewaysFriction(PhysicsMaterial* material, const Curve& frictionCurve, float sideways) {
  // At exactly zero the last value stands: a bike at rest keeps the grip it stopped with.
  if (sideways == 0 || !material) return;
  // The curve is read at a hundredth of the sideways speed: 5 units/s looks up 0.05. Ride reads
  // this friction back as the grip in Velocity mode, so this comes before Grip.
  material->dynamicFriction = frictionCurve.Evaluate(std::fabs(sideways / 100.0f));
}

bool DrivenOrRolling(float v, float forward) {
  return v > kInputDeadZone || forward > kRollingSpeed || v < -kInputDeadZone || forward < -kRollingSpeed;
}

void Steer(RigidBody& body, float h, const vec3& bikeVelocity, float turn, const Curve& turnCurve, float maxSpeed) {
  // Rolling backwards flips the torque, so the bike turns the way its bars point in reverse too.
  float direction = bikeVelocity.z >= 0 ? 1.0f : -1.0f;
  float grip = turnCurve.Evaluate(glm::length(bikeVelocity) / maxSpeed);
  body.AddTorque(kUp * (h * direction * turn * 10.0f * grip), ForceMode::Force);
}

void SettleYaw(RigidBody& body, float dt) {
  const vec3 spin = body.AngularVelocity();
  const float yaw = glm::dot(spin, kUp);
  // At dt 0.02 this keeps 1 / 1.4, about 71 % of the yaw. The quotient stays above zero, so a long
  // step cannot reverse the turn.
  const float keep = 1.0f / (1.0f + kReleaseYawDrag * std::max(dt, 0.0f));
  body.SetAngularVelocity(spin - kUp * (yaw * (1.0f - keep)));
}

void HandBrake(RigidBody& sphere, const quat& heading, bool pulled) {
  // A lock about the world's X axis would brake only on roads that run along Z: the wheel
  // locks about its own axle, which turns with the bike.
  sphere.SetConstraints(RigidBody::kNone);
  // The axle is given for the present heading, so the lock has to be renewed each step while the
  // bike turns.
  sphere.LockSpinAbout(pulled ? heading * kRight : vec3(0));
}

void DriveVelocity(RigidBody& sphere, const quat& heading, float v, float maxSpeed, float accelaration, float dt) {
  vec3 target = heading * kForward * (v * maxSpeed);
  // With accelaration 20 and dt 0.02, k is 0.04: each step closes 4 % of the gap. The clamp
  // prevents overshooting the target.
  float k = Clamp(accelaration / 10.0f * dt, 0.0f, 1.0f);
  vec3 current = sphere.Velocity();
  sphere.SetVelocity(current + (target - current) * k);
}

void Brake(RigidBody& sphere, const quat& heading, float lever, float brakeDeceleration, float reverseSpeed,
           float accelaration, float dt) {
  const vec3 forward = heading * kForward;
  const vec3 v = sphere.Velocity();
  const float ahead = glm::dot(v, forward);
  if (ahead > kStandstill) {
    // Stopping at 0 keeps the brake from pushing backwards: at 10 units/s², full lever and dt
    // 0.02, a speed of 0.1 ends at 0, not -0.1.
    const float slowed = std::max(ahead - std::max(brakeDeceleration, 0.0f) * lever * dt, 0.0f);
    // Only the forward part changes; sideways travel is left for Grip.
    sphere.SetVelocity(v + forward * (slowed - ahead));
    return;
  }
  const vec3 target = forward * (-lever * std::max(reverseSpeed, 0.0f));
  const float k = Clamp(accelaration / 10.0f * dt, 0.0f, 1.0f);
  sphere.SetVelocity(v + (target - v) * k);
}

void Grip(RigidBody& sphere, const quat& heading, const vec3& n, float grip, float dt) {
  // Laid into the ground plane, so grip on a slope neither lifts the bike nor presses it down. No
  // direction remains if the right axis is parallel to the normal.
  const vec3 side = SafeNormalize(ProjectOnPlane(heading * kRight, n));
  if (side == vec3(0)) return;
  const vec3 v = sphere.Velocity();
  const float sideways = glm::dot(v, side);
  // Grip 1 at dt 0.02 can take 0.196 units/s: a slide of 0.1 ends at once, one of 3 drops to about
  // 2.8.
  const float most = std::max(grip, 0.0f) * kGravity * dt;
  const float taken = Clamp(sideways, -most, most);
  sphere.SetVelocity(v - side * taken);
}

void Roll(RigidBody& sphere, const vec3& n, float radius) {
  if (!(radius > 0)) return;
  const vec3 along = ProjectOnPlane(sphere.Velocity(), n);
  // Replaces the whole spin, so it must follow every step that changes velocity. On flat ground,
  // 10 units/s with radius 0.5 gives 20 rad/s about the right axis.
  sphere.SetAngularVelocity(glm::cross(n, along) / radius);
}

void DriveSpin(RigidBody& sphere, const quat& heading, float v, float maxSpeed, float accelaration, float radius,
               float dt) {
  // The spin about the bike's right axis that rolls the sphere forward at v × MaxSpeed.
  vec3 target = heading * kRight * (v * maxSpeed / radius);
  // Not divided by 10 as in DriveVelocity: the same accelaration closes the gap ten times faster
  // here.
  float k = Clamp(accelaration * dt, 0.0f, 1.0f);
  vec3 current = sphere.AngularVelocity();
  sphere.SetAngularVelocity(current + (target - current) * k);
}

void Align(RigidBody& body, const quat& heading, const vec3& up, float fraction) {
  const quat b = heading;
  // The shortest turn from the body's up to the wanted up, which tilts the bike without steering
  // it. The fraction is per step, not per second: 0.09 of a 30° tilt is 2.7°.
  quat upright = FromToRotation(b * kUp, up) * b;
  body.MoveRotation(Slerp(b, upright, fraction));
}

void SurfaceDrag(RigidBody& sphere, const RaycastHit& ground, float dt) {
  const Collider* surface = ground.collider.Get();
  if (!surface || !surface->material) return;
  const float drag = surface->material->rollingDrag;
  if (drag == 0) return;
  // Negated so that NaN is caught along with negative values.
  if (!(drag > 0) || !std::isfinite(drag)) {
    static bool warned = false;
    if (!warned) {
      LogWarning(Str("surface \"", surface->GetNode().Name(), "\" has a rollingDrag of ", drag,
                     "; it must be 0 or more, so it costs no speed"));
      warned = true;
    }
    return;
  }
  // Dividing slows the sphere without ever reversing it: drag 0.5 at dt 0.02 takes about 1 %.
  sphere.SetVelocity(sphere.Velocity() / (1.0f + drag * dt));
}

void HoldToGround(RigidBody& sphere, const vec3& n) {
  const vec3 v = sphere.Velocity();
  const float away = glm::dot(v, n);
  // Only the excess goes: 2 units/s away from the ground becomes 0.5, while travel along or into
  // it is untouched.
  if (away > kMaxLift) sphere.SetVelocity(v - n * (away - kMaxLift));
}

void PoseHandle(Node& handle, float h, float dt) {
  vec3 e = handle.LocalEuler();
  quat target = Euler(e.x, h * 20.0f, e.z);
  handle.SetLocalRotation(Slerp(handle.LocalRotation(), target, dt * 15.0f));
}

namespace {
// How far the wheel has rolled, degrees: its local rotation about the axle.
float WheelRoll(const Node& wheel) {
  vec3 up = wheel.LocalRotation() * kUp;
  // A turn about local x carries up to (0, cos, sin), so this recovers the angle, between -180 and
  // 180.
  return std::atan2(up.z, up.y) * kRad2Deg;
}
}  // namespace

void PoseWheel(Node& wheel, const RigidBody& sphere, const Node& body, float dt) {
  float spin = glm::dot(sphere.AngularVelocity(), body.Right());  // rad/s, positive rolls forward
  // Rim speed is matched, not spin: a 0.5 sphere at 10 rad/s turns the 0.32 wheel at about 15.6
  // rad/s.
  float angle = spin * SphereRadiusOf(sphere) / kWheelRadius * dt * kRad2Deg;
  // Only the spin is kept from the last pose, so a wheel once knocked askew comes back upright.
  float rolled = std::fmod(WheelRoll(wheel) + angle, 360.0f);
  wheel.SetLocalRotation(AngleAxis(rolled, kRight));
}

void PoseLean(Node& bodyMesh, float h, float forward, float bodyTilt, const Curve& leanCurve, float maxSpeed, float dt) {
  // At walking pace or in reverse the mesh eases back to no rotation at all; above that it keeps
  // its local yaw.
  quat target = forward > kRollingSpeed
                    ? Euler(0.0f, bodyMesh.LocalEuler().y, h * bodyTilt * leanCurve.Evaluate(forward / maxSpeed))
                    : kIdentity;
  bodyMesh.SetLocalRotation(Slerp(bodyMesh.LocalRotation(), target, dt * 4.0f));
}

float EnginePitch(float forward, float maxSpeed, float minPitch, float maxPitch) {
  // Reverse sounds like forward at equal speed, and beyond maxSpeed the pitch stays at maxPitch.
  float s = Clamp01(std::fabs(forward) / maxSpeed);
  return minPitch + s * (maxPitch - minPitch);
}

bool Skidding(float sideways) { return std::fabs(sideways) > kSkidSpeed; }

}  // namespace BikeMotion
