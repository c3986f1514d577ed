#pragma once
// The bike prefabs: a complete, ridable bike in one call, for the game's scenes, the tests and
// the benchmarks alike.
//
// A bike is one root node carrying the body (RigidBody + BoxCollider on kBikeBody), the
// controller(s) and BikeReferences; under it the drive sphere and the visible parts:
//
//   <name>                     body, ArcadeBikeController (+ EnemyBikeController), BikeReferences
//   ├─ DriveSphere             RigidBody + SphereCollider on kBikeLayer
//   ├─ Body                    the leaning visible body (BodyMesh)
//   │  └─ Moto                 all five models, in model units (×kModelScale): see BikeModels.h
//   │     ├─ WheelF, WheelB Axel ─ WheelB      the wheel slots every model's wheels hang in
//   │     └─ RaceMoto1, RaceMoto2, RaecMoto3, bike4, bike5   each model's parts and rider points
//   ├─ rider (+ rider_new on opponents)   skinned rider figures (RiderFigure.h) with their
//   │                          animator, rider animation and skin chooser; the opponent's
//   │                          EnemyRiderRandomizer shows one of the two
//   ├─ SkidmarkF, SkidmarkB    SkidMarks + TrailRenderer + ParticleEmitter, at the tyre contacts
//   ├─ EngineSound, SkidSound  AudioSources: the plain engine loop and the skid loop
//   └─ EngineSoundSelector     the player's synthesised engine (content/audio/EngineTemplates.h)
//
// The root also carries BikeVariantRandomizer (opponents dress at random when they wake; the
// player's bike shows model 1 until the race dresses it) and BikeModelBinding, which points the
// handlebar and the rider at the model shown.
//
// The opponent carries the same controller switched off (the tuning donor) and an
// EnemyBikeController that drives it.
#include <functional>
#include <string>

#include "platform/core/Math.h"
#include "platform/core/World.h"

class ArcadeBikeController;
class EnemyBikeController;

namespace km::content {

// The model's own units are this much smaller than the world's (its rear-axle positions are
// model data: 0.17 model units behind the centre is 0.68 world units).
inline constexpr float kModelScale = 4.0f;

struct BikeSpawn {
  vec3 position{0};      // the drive sphere's centre; put it one sphere radius above the road
  float yawDegrees = 0;  // heading: 0 faces +z, 90 faces +x
  std::string name;      // empty: "PlayerBike" / "OpponentBike"
  bool visuals = true;   // meshes for the window (tests and benchmarks may leave them out)
  // Runs on the finished bike while it is still switched off, before any behaviour wakes: the
  // place to change tuning that behaviours read when they are created.
  std::function<void(Node* root)> beforeWake;
};

// The drive sphere's radius: spawn positions sit this high above the road.
inline constexpr float kDriveSphereRadius = 0.5f;

Node* BuildPlayerBike(World& world, const BikeSpawn& spawn = {});
Node* BuildOpponentBike(World& world, const BikeSpawn& spawn = {});
Node* BuildPlayerBike(World& world, const vec3& position, float yawDegrees = 0);
// A bike to look at (the garage's turning bike, the bike lab): every model's parts, the dressing
// behaviour and the binding of the rider points, but no physics, sound or controller. Its wheels
// stand on the road at `position`. Shows model 1 in livery 1 until dressed.
Node* BuildDisplayBike(World& world, const vec3& position, float yawDegrees = 0, const std::string& name = "DisplayBike",
                       bool withRider = false);
Node* BuildOpponentBike(World& world, const vec3& position, float yawDegrees = 0);

}  // namespace km::content
