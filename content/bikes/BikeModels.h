#pragma once
// The five bike models, all carried by one bike object and told apart by their part names (the
// dressing code's rules):
//
//   1 "RaceMoto1 …"            sport bike: full fairing, clip-ons, twin front discs
//   2 "RaceMoto2 …"            naked streetfighter: round lamp, trellis frame, wide flat bar
//   3 "RaecMoto3 …"/"RaceMoto3 …"  cruiser: raked fork, teardrop tank, V-twin, wire wheels
//   4 parts under "bike4"      trail bike: tall forks, beak fender, high pipe, knobbly tyres
//   5 parts under "bike5"      maxi-scooter: leg shield, floorboard, swinging engine unit
//
// Models 1 and 2 ride on the short wheelbase; 3 to 5 on the long one (the dressing code moves
// "WheelB Axel" back for them). Wheels of every model have the same rolling radius so any wheels
// fit any frame.
//
//   Moto (model units ×4)
//   ├─ WheelF ─ RaceMoto1 WheelF, RaceMoto1 Cakram F, RaceMoto2 WheelF, …, bike4 ─ Wheel, Cakram
//   ├─ WheelB Axel ─ WheelB ─ the rear wheels and discs, likewise
//   └─ RaceMoto1 / RaceMoto2 / RaecMoto3 / bike4 / bike5   one group per model:
//        parts (Body, Engine, Knalpot, Knalpot Base), HandlePivot ─ Steer ─ bars + hand targets,
//        RiderFrame ─ LegIkTargets, RootPositionTarget, SpineBase ─ SpineTarget; BikeReferences
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Node.h"

class BikeReferences;

namespace km {
class Mesh;
class MeshRenderer;
}  // namespace km

namespace km::content {

inline constexpr float kWheelRadius = 0.32f;  // world units: every model's rolling radius

// The rider's proportions, world units: the bikes place their grips and pegs within reach.
struct RiderBuild {
  static constexpr float kHipHalfWidth = 0.1f;
  static constexpr float kTorso = 0.5f;           // hip joints' line to the shoulders' line
  static constexpr float kShoulderHalfWidth = 0.19f;
  static constexpr float kUpperArm = 0.3f;
  static constexpr float kForearm = 0.29f;
  static constexpr float kThigh = 0.45f;
  static constexpr float kShin = 0.45f;
  static constexpr float kNeck = 0.1f;
};

struct ModelRig {
  int model = 0;
  Node* group = nullptr;      // the model's own parts and points
  Node* steer = nullptr;      // what the handlebar input turns
  Node* keyPart = nullptr;    // a base part: shown exactly when this model is the base
  BikeReferences* refs = nullptr;
  vec3 spineOffset{0, 3, 3};  // where the spine target rests (its posture), in SpineBase units
};

// A drawn part and where its meshes sit in the model's mesh lists.
struct DetailPart {
  MeshRenderer* renderer;
  size_t index;
  int model;  // 0..4
};
// Fine for near, coarse (half the segments) from a few bike lengths, sketch (the outline in a
// few hundred triangles for the whole bike) for the far field.
enum class DetailLevel { Fine, Coarse, Sketch };
std::shared_ptr<Mesh> DetailMesh(int model, size_t index, DetailLevel level);

struct BikeModelSet {
  Node* moto = nullptr;
  Node* wheelF = nullptr;
  Node* rearAxle = nullptr;
  Node* wheelB = nullptr;
  std::array<ModelRig, 5> models;
  std::vector<DetailPart> parts;  // every drawn part (with visuals)
};

// Builds every model under `lean` (the leaning body node). Without visuals only the nodes and
// points are made, no meshes.
BikeModelSet BuildBikeModels(Node* lean, bool visuals);

}  // namespace km::content
