#pragma once
// A computer rider's bike: the player's bike model (ArcadeBikeController) driven by three
// commands from the AI driver instead of the player's input. It takes its tuning from a
// switched-off ArcadeBikeController (normally on the same node) and writes its measured
// velocity back into it every physics step, so sound and smoke read every bike alike.
//
// Differences from the player's controller: commands are clamped to −1..1; aiBrake locks the
// sphere's roll and stops the Velocity-mode drive; missing visible parts and sounds are skipped;
// the friction material is this bike's own copy.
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

class ArcadeBikeController;

class EnemyBikeController : public km::Behaviour {
 public:
  enum class MovementMode { Velocity = 0, AngularVelocity = 1 };
  enum class groundCheck { rayCast = 0, sphereCaste = 1 };

  // The tuning, as on ArcadeBikeController (same meanings); after creation the donor's values.
  MovementMode movementMode = MovementMode::Velocity;
  groundCheck GroundCheck = groundCheck::rayCast;
  km::LayerMask drivableSurface;
  float MaxSpeed = 0;
  float accelaration = 0;
  float turn = 0;
  km::Ref<km::RigidBody> rb;
  km::Ref<km::RigidBody> bikeBody;
  km::RaycastHit hit;
  km::Curve frictionCurve;
  km::Curve turnCurve;
  km::Curve leanCurve;
  std::shared_ptr<km::PhysicsMaterial> frictionMaterial;
  km::Ref<km::Node> BodyMesh;
  km::Ref<km::Node> Handle;
  std::vector<km::Ref<km::Node>> Wheels = std::vector<km::Ref<km::Node>>(2);
  km::vec3 bikeVelocity{0};
  float BodyTilt = 0;
  km::Ref<km::AudioSource> engineSound;
  float minPitch = 0;
  float MaxPitch = 0;
  km::Ref<km::AudioSource> SkidSound;
  float skidWidth = 0;
  float brakeDeceleration = 0;
  float reverseSpeed = 0;
  km::Ref<BikeCrash> crash;  ///< as on ArcadeBikeController

  float aiHorizontal = 0;  ///< steering command, −1..1 (right positive)
  float aiVertical = 0;    ///< throttle command, −1..1 (negative: brake/reverse)
  bool aiBrake = false;    ///< locks the sphere's roll and stops the Velocity-mode drive
  km::Ref<ArcadeBikeController> copyTuningFrom;  ///< donor of the tuning, receiver of bikeVelocity
  bool overrideSpeed = true;  ///< keep this bike's own MaxSpeed and accelaration over the donor's

  float SteerInput() const { return horizontalInput; }
  float BrakeInput() const { return aiBrake ? 1.0f : 0.0f; }

  void CopyTuning(ArcadeBikeController& s);
  bool grounded();
  bool groundedLastStep();  ///< as on ArcadeBikeController

  void OnCreate() override;
  bool Thrown() const { return crash && crash->Down(); }

  void OnStart() override;
  void Tick() override;
  void PhysicsTick() override;

 private:
  bool Complete();
  BikeMotion::GroundMemo& Memo();
  void Visuals();
  void AudioManager();

  float radius = 0;
  float horizontalInput = 0;
  float verticalInput = 0;
  km::vec3 origin{0};
  BikeMotion::GroundMemo groundMemo_;
  bool warned_ = false;
};
