#pragma once
// The player's motorbike: a drive sphere (`rb`) that rolls on the road and is pushed by the
// throttle, and the bike body (`bikeBody`) whose velocity is the bike's speed, turned by a
// steering torque and held upright along the ground's normal. The visible parts are posed each
// frame from the two bodies and the input; they take no part in the physics.
//
// Per physics step: measure bikeVelocity → sideways friction → ground test; on the ground:
// steering torque (only when driven or rolling), hand brake, surface drag, drive or brake, the
// tyre's sideways grip and the sphere's rolling, align to the ground (9 % per step); in the air:
// align to world up (2 % per step). A held brake stops the bike before it reverses, and then
// only at reverseSpeed (BikeMotion::Brake).
// Per frame: read MobileInput, pose handlebar, wheels and lean, set engine pitch and skid sound.
//
// On an opponent's bike this controller stays switched off and only holds the tuning; the
// EnemyBikeController copies it and keeps bikeVelocity current.
#include <memory>
#include <vector>

#include "bikes/BikeCrash.h"
#include "bikes/BikeMotion.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsMaterial.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/Curve.h"

class ArcadeBikeController : public km::Behaviour {
 public:
  enum class MovementMode { Velocity = 0, AngularVelocity = 1 };
  enum class groundCheck { rayCast = 0, sphereCaste = 1 };

  MovementMode movementMode = MovementMode::Velocity;  ///< how the throttle drives the sphere
  groundCheck GroundCheck = groundCheck::rayCast;      ///< how the ground is found
  km::LayerMask drivableSurface;                       ///< layers that count as road
  float MaxSpeed = 0;        ///< units/s, > 0: top drive speed and the scale of every speed ratio
  float accelaration = 0;    ///< drive blend: Velocity mode ×(1/10)·dt per step, spin mode ×dt
  float turn = 0;            ///< steering torque strength (torque = input × turn × 10 × turnCurve)
  km::Ref<km::RigidBody> rb;        ///< the drive sphere (with a SphereCollider)
  km::Ref<km::RigidBody> bikeBody;  ///< the bike body
  km::RaycastHit hit;               ///< the last ground test's result
  km::Curve frictionCurve;  ///< |sideways speed| / 100 → dynamic friction of frictionMaterial
  km::Curve turnCurve;      ///< |velocity| / MaxSpeed → steering torque factor
  km::Curve leanCurve;      ///< forward speed / MaxSpeed → lean factor
  std::shared_ptr<km::PhysicsMaterial> frictionMaterial;  ///< the drive sphere's material
  km::Ref<km::Node> BodyMesh;  ///< the visible body that leans
  km::Ref<km::Node> Handle;    ///< the visible handlebar that steers
  std::vector<km::Ref<km::Node>> Wheels = std::vector<km::Ref<km::Node>>(2);  ///< visible wheels 0 and 1
  km::vec3 bikeVelocity{0};    ///< body velocity in the body's frame (x right, y up, z forward)
  float BodyTilt = 0;          ///< degrees of lean at full steering; the sign sets the side
  km::Ref<km::AudioSource> engineSound;  ///< engine loop, pitch follows the speed
  float minPitch = 0;          ///< engine pitch at standstill
  float MaxPitch = 0;          ///< engine pitch at MaxSpeed
  km::Ref<km::AudioSource> SkidSound;  ///< skid loop, muted unless sliding
  float skidWidth = 0;         ///< width of the skid trail, world units
  // The brake lever (a held negative throttle): it stops the bike before it reverses.
  float brakeDeceleration = 0;  ///< units/s² at the full lever while rolling forward, ≥ 0
  float reverseSpeed = 0;       ///< units/s backwards at the full lever once stopped, ≥ 0
  // What walls do to the bike (beyond the steering model): found on this node when the bike
  // starts. While it has the rider down the bike takes no commands.
  km::Ref<BikeCrash> crash;

  // The ground test: stores hit and origin, true when road lies under the sphere.
  bool grounded();
  // The ground of the latest physics step (see BikeMotion::GroundedLastStep); stores hit.
  bool groundedLastStep();
  // The memo of ground tests; an opponent's controller riding this bike's sphere keeps it too.
  BikeMotion::GroundMemo& GroundRecord() { return groundMemo_; }
  void Visuals();
  void AudioManager();

  bool Thrown() const { return crash && crash->Down(); }

  void OnStart() override;
  void Tick() override;
  void PhysicsTick() override;

 private:
  bool Complete();

  float radius = 0;
  float horizontalInput = 0;
  float verticalInput = 0;
  km::vec3 origin{0};
  BikeMotion::GroundMemo groundMemo_;
  bool warned_ = false;
};
