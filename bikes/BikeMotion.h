#pragma once
// The steps of the arcade bike model, shared by the player's and the opponents' controllers so
// that both ride exactly alike. Each function is one step of the physics or frame update; the
// controllers decide when each runs.
#include <cmath>

#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsMaterial.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Curve.h"

namespace BikeMotion {

// Above these the bike counts as driven or rolling, and the hand brake as pulled.
inline constexpr float kInputDeadZone = 0.1f;
inline constexpr float kRollingSpeed = 1.0f;
inline constexpr float kSkidSpeed = 10.0f;       // sideways units/s before the tyres squeal
inline constexpr float kGroundAlign = 0.09f;     // share of the way to the ground normal per step
inline constexpr float kAirAlign = 0.02f;        // share of the way to world up per step in the air
inline constexpr float kGroundReach = 0.2f;      // how far below the sphere the ground still counts
inline constexpr float kSweepPadding = 0.1f;     // the sweep sphere is this much fatter than the wheel
inline constexpr float kSpinCapAngularMode = 150.0f;  // rad/s: lets a spun sphere reach MaxSpeed

// Ground test: 0 = one ray straight down from the sphere, 1 = a sphere swept along the
// controller node's down axis. Any other mode finds no ground.
bool GroundTest(int mode, const km::RigidBody& sphere, float sphereRadius, float cachedRadius,
                km::LayerMask road, const km::Node& controllerNode, km::RaycastHit& hit, km::vec3& origin);
float SphereRadiusOf(const km::RigidBody& sphere);
// The last ground test of one bike. Within a physics step, with the sphere where it was, the
// answer cannot have changed: the controller, its sounds, skid marks and the AI all ask, and
// only the first asking pays for the query.
struct GroundMemo {
  long step = -1;
  int mode = -1;
  km::vec3 centre{0}, up{0};
  float sphereRadius = 0, cachedRadius = 0;
  uint32_t road = 0;
  bool grounded = false;
  km::RaycastHit hit;
  km::vec3 origin{0};
};
bool GroundTestOncePerStep(GroundMemo& memo, int mode, const km::RigidBody& sphere, float sphereRadius,
                           float cachedRadius, km::LayerMask road, const km::Node& controllerNode,
                           km::RaycastHit& hit, km::vec3& origin);
// The ground the bike rode on in its latest physics step, for what reads it after the step
// (smoke, skid marks, the rescue watch, the AI's stuck test): they see what the bike found
// instead of casting again. False with no hit when the memo is older than the last step.
bool GroundOfLastStep(const GroundMemo& memo, km::RaycastHit& hit, bool& grounded);

// Physics step.
km::vec3 LocalVelocity(const km::RigidBody& body);
void SetSidewaysFriction(km::PhysicsMaterial* material, const km::Curve& frictionCurve, float sideways);
// The steering gate: open while the throttle is past its dead zone either way, or the bike rolls
// faster than 1 unit per second either way; from a standstill the throttle alone opens it.
bool DrivenOrRolling(float verticalInput, float forwardSpeed);
void Steer(km::RigidBody& body, float horizontalInput, const km::vec3& bikeVelocity, float turn,
           const km::Curve& turnCurve, float maxSpeed);
// With the bars straight the turn dies away quicker than the body's own drag takes it: the
// heading holds where the rider let go, even at walking pace where full lock turns fastest. Only
// the yaw: the body's lean and its pitch over a jump keep their own drag.
inline constexpr float kReleaseYawDrag = 20.0f;  // 1/s, on top of the body's angular drag
void SettleYaw(km::RigidBody& body, float dt);
// Locks the sphere's roll about the bike's own axle (the body's right axis), whatever way the
// bike faces; releasing clears every lock on the sphere.
void HandBrake(km::RigidBody& sphere, const km::quat& heading, bool pulled);
void DriveVelocity(km::RigidBody& sphere, const km::quat& heading, float verticalInput, float maxSpeed,
                   float accelaration, float dt);
// The brake lever (a negative throttle in Velocity mode). Rolling forward, it slows the bike at
// brakeDeceleration × the lever down to a standstill and no further; only a bike already standing
// (or rolling backwards) reverses, blended as the drive blends, toward reverseSpeed × the lever.
// Blending toward −MaxSpeed from the first touch would turn a hard stop into a dash backwards.
inline constexpr float kStandstill = 0.05f;  // units/s forward at which braking has stopped the bike
void Brake(km::RigidBody& sphere, const km::quat& heading, float lever, float brakeDeceleration,
           float reverseSpeed, float accelaration, float dt);
// Sideways grip: the tyre takes out sideways travel at up to frictionCurve's grip × g, so the bike's
// path follows its heading as long as the turn asks less than that, and slides wide beyond it.
inline constexpr float kGravity = 9.81f;
void Grip(km::RigidBody& sphere, const km::quat& heading, const km::vec3& groundNormal, float grip, float dt);
// Spins the sphere as a wheel rolling without slip at its velocity: the drive, the brake and the
// grip decide the speed, and the contact with the road has nothing left to rub away.
void Roll(km::RigidBody& sphere, const km::vec3& groundNormal, float radius);
void DriveSpin(km::RigidBody& sphere, const km::quat& heading, float verticalInput, float maxSpeed,
               float accelaration, float radius, float dt);
void Align(km::RigidBody& body, const km::quat& heading, const km::vec3& up, float fraction);
// The speed the surface under the wheel takes (its material's rollingDrag): grass and gravel
// slow a bike that strays off the road. A bad value in the scene is reported once and ignored.
void SurfaceDrag(km::RigidBody& sphere, const km::RaycastHit& ground, float dt);
// A wheel on the ground never moves away from it faster than kMaxLift: whatever shoves it
// upward there (a wall it is pressed against, a kerb's edge) cannot throw the bike in the air.
// Ramps still launch: their top edge is left in the air, not on the ground.
inline constexpr float kMaxLift = 0.5f;  // units/s along the ground's normal
void HoldToGround(km::RigidBody& sphere, const km::vec3& groundNormal);

// Frame.
void PoseHandle(km::Node& handle, float horizontalInput, float dt);
// The visible wheels' rolling radius (every bike model draws its wheels this size).
inline constexpr float kWheelRadius = 0.32f;
// Rolls the visible wheel about its own axle (its local x) by the drive sphere's spin about the
// bike's right axis, geared to the wheel's radius. The wheel never takes the sphere's yaw or roll:
// the sphere turns freely in every direction, and copying its whole rotation stood the wheels
// on their side after a bend or a slide.
void PoseWheel(km::Node& wheel, const km::RigidBody& sphere, const km::Node& body, float dt);
void PoseLean(km::Node& bodyMesh, float horizontalInput, float forwardSpeed, float bodyTilt,
              const km::Curve& leanCurve, float maxSpeed, float dt);
float EnginePitch(float forwardSpeed, float maxSpeed, float minPitch, float maxPitch);
bool Skidding(float sidewaysSpeed);

// The steps below run either controller: both carry the same tuning fields. What each keeps
// private (the cached radius, this frame's input, the sweep origin) is handed in.

// When the bike starts: cache the sphere's radius, lift the spin cap for spin drive, centre its mass.
template <class Controller>
void Prepare(Controller& c, float& radius) {
  if (!c.rb) return;
  radius = SphereRadiusOf(*c.rb);
  if (c.movementMode == Controller::MovementMode::AngularVelocity)
    km::Physics::SetDefaultMaxAngularSpeed(kSpinCapAngularMode);
  c.rb->SetCenterOfMass(km::vec3(0));
}

template <class Controller>
bool Grounded(Controller& c, float radius, km::vec3& origin, GroundMemo& memo) {
  if (!c.rb) return false;
  return GroundTestOncePerStep(memo, static_cast<int>(c.GroundCheck), *c.rb, SphereRadiusOf(*c.rb), radius,
                               c.drivableSurface, c.GetNode(), c.hit, origin);
}

// Grounded() for readers after the step: the latest step's answer, a fresh test only when the
// bike made none for that step (switched off, or not yet ridden).
template <class Controller>
bool GroundedLastStep(Controller& c, float radius, km::vec3& origin, GroundMemo& memo) {
  bool grounded = false;
  if (GroundOfLastStep(memo, c.hit, grounded)) return grounded;
  return Grounded(c, radius, origin, memo);
}

// One physics step once bikeVelocity is known: friction, ground test, steering, hand brake, drive
// or brake, grip and rolling, alignment. `skipVelocityDrive` holds the velocity drive only (spin
// drive ignores the brake). Spin drive moves the bike through the sphere's contact with the road,
// so only in Velocity mode do grip and rolling take over the sphere's travel.
template <class Controller>
void Ride(Controller& c, float radius, float horizontalInput, float verticalInput, bool handBrakePulled,
          bool skipVelocityDrive, float dt) {
  SetSidewaysFriction(c.frictionMaterial.get(), c.frictionCurve, c.bikeVelocity.x);
  // The body turns only in the last step (Align): every step before it reads the same heading.
  const bool onGround = c.grounded();
  const km::quat heading = c.bikeBody->Rotation();
  if (!onGround) {
    Align(*c.bikeBody, heading, km::kUp, kAirAlign);
    return;
  }
  if (DrivenOrRolling(verticalInput, c.bikeVelocity.z))
    Steer(*c.bikeBody, horizontalInput, c.bikeVelocity, c.turn, c.turnCurve, c.MaxSpeed);
  if (std::fabs(horizontalInput) <= kInputDeadZone) SettleYaw(*c.bikeBody, dt);
  HandBrake(*c.rb, heading, handBrakePulled);
  SurfaceDrag(*c.rb, c.hit, dt);
  HoldToGround(*c.rb, c.hit.normal);
  const bool velocityMode = c.movementMode == Controller::MovementMode::Velocity;
  if (std::fabs(verticalInput) > kInputDeadZone) {
    if (!velocityMode)
      DriveSpin(*c.rb, heading, verticalInput, c.MaxSpeed, c.accelaration, radius, dt);
    else if (!skipVelocityDrive && verticalInput > 0)
      DriveVelocity(*c.rb, heading, verticalInput, c.MaxSpeed, c.accelaration, dt);
    else if (!skipVelocityDrive)
      Brake(*c.rb, heading, -verticalInput, c.brakeDeceleration, c.reverseSpeed, c.accelaration, dt);
  }
  if (velocityMode) {
    const float grip = c.frictionMaterial ? c.frictionMaterial->dynamicFriction : 1.0f;
    Grip(*c.rb, heading, c.hit.normal, grip, dt);
    // A pulled hand brake holds the wheel still: the sphere skids on the road instead.
    if (!handBrakePulled) Roll(*c.rb, c.hit.normal, radius);
  }
  Align(*c.bikeBody, heading, c.hit.normal, kGroundAlign);
}

// The per-frame posing and sounds.
template <class Controller>
void PoseVisuals(Controller& c, float horizontalInput, float dt) {
  // The handlebar, wheels and lean are only looked at; with no drawn frame near they wait.
  if (!c.GetWorld().DrawnSoon()) return;
  if (c.Handle) PoseHandle(*c.Handle, horizontalInput, dt);
  for (size_t i = 0; i < 2 && i < c.Wheels.size(); ++i)
    if (c.Wheels[i] && c.bikeBody) PoseWheel(*c.Wheels[i], *c.rb, c.bikeBody->GetNode(), dt);
  // A thrown bike lies on its side: the crash poses it.
  if (c.BodyMesh && !c.Thrown()) PoseLean(*c.BodyMesh, horizontalInput, c.bikeVelocity.z, c.BodyTilt, c.leanCurve, c.MaxSpeed, dt);
}

template <class Controller>
void SetSounds(Controller& c) {
  if (c.engineSound) c.engineSound->pitch = EnginePitch(c.bikeVelocity.z, c.MaxSpeed, c.minPitch, c.MaxPitch);
  if (c.SkidSound) c.SkidSound->mute = !(Skidding(c.bikeVelocity.x) && c.groundedLastStep());
}

}  // namespace BikeMotion
