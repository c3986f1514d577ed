#pragma once
// How a bike's parts are drawn. The parts stay what dressing and the tests know: one object per
// part of every model, shown, hidden and painted by name. Only their drawing changes:
//
//   near    the rigid parts that are shown (body, engine, exhaust…) as one merged mesh, a
//           sub-mesh per paint; the wheels, discs and handlebar on their own, since they turn
//   middle  the same with every mesh at half its segments
//   far     the whole bike as one sketch of a few hundred triangles, wheels and bars included
//
// The merged meshes are made again whenever the bike is dressed, from the parts' own meshes and
// materials, so they show exactly the chosen parts in the chosen liveries. Shadows come from the
// sketches at every distance: a shadow-map texel is wider than what the sketch leaves out.
#include <array>
#include <memory>
#include <vector>

#include "content/bikes/BikeModels.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

class BikeVariantRandomizer;

namespace km {
class Material;
class Mesh;
class MeshRenderer;
}  // namespace km

namespace km::content {

class BikeDetail : public Behaviour {
 public:
  struct Part {
    Ref<MeshRenderer> renderer;
    std::array<std::shared_ptr<Mesh>, 3> meshes;  // DetailLevel order
    bool moving = false;                          // spins or steers: drawn on its own up close
  };
  std::vector<Part> parts;
  Ref<Node> moto;              // the merged meshes are in its space
  Ref<MeshRenderer> merged;    // draws them, from a node with the same pose as moto
  Ref<BikeVariantRandomizer> dresser;

  // World units from the main camera, reckoned at a 60° view (a narrower lens brings the bike
  // nearer by as much as it magnifies it).
  static constexpr float kCoarseBeyond = 14.0f;
  static constexpr float kSketchBeyond = 25.0f;

  void LateTick() override;
  // What is drawn now (the last frame's choice), and triangles the bike's own renderers put on
  // the screen at that level.
  DetailLevel Level() const { return level_; }
  size_t DrawnTriangles() const;
  // Makes the merged meshes for the parts shown now (the frame tick does it after a dressing).
  void Rebuild();

 private:
  void Apply(DetailLevel level);
  DetailLevel level_ = DetailLevel::Fine;
  bool applied_ = false;
  int dressed_ = -1;
  // Rigid parts at each level, and the whole bike's sketch; each with its sub-meshes' materials.
  std::array<std::shared_ptr<Mesh>, 3> rigid_;
  std::shared_ptr<Mesh> sketch_;
  std::vector<std::shared_ptr<Material>> rigidMaterials_, sketchMaterials_;
};

// How far `at` is from the nearest camera drawing this frame, reckoned at a 60° view (a narrower
// lens brings it nearer by as much as it magnifies it): the race's intro flies its own camera past
// bikes the race camera sees far away. Very large when no camera draws.
float ViewDistance60(const vec3& at);

// Sets up the drawing of the bike under `root` whose parts `models` made (nothing without visuals).
void AddBikeDetail(Node* root, Node* lean, const BikeModelSet& models);

}  // namespace km::content
