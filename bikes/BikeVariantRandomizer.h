#pragma once
// Dresses one bike object that carries the parts of several bike models at once: picks a base
// model (body and engine), a wheel model and an exhaust model, switches on exactly those parts,
// switches off the other models' parts and paints the chosen ones with livery textures. Parts
// are recognised by their object names (see ModelOf and CatOf); model 0 parts are never touched.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"

namespace km {
class Node;
class Renderer;
class Texture;
}  // namespace km

class BikeVariantRandomizer : public km::Behaviour {
 public:
  using TextureList = std::vector<std::shared_ptr<km::Texture>>;
  TextureList bike1Textures, bike2Textures, bike3Textures, bike4Textures, bike5Textures;  ///< entry k: livery k + 1
  std::string rearAxelName = "WheelB Axel";
  km::vec3 normalRearLocalPos{0.0f, 0.01597f, -0.17091f};  ///< rear axle of base models 1 and 2
  km::vec3 bike3RearLocalPos{0.0f, 0.01597f, -0.34352f};   ///< rear axle of base models 3 to 5
  bool autoApplyOnStart = true;                            ///< dress at random before the first frame

  void ApplyConfig(int baseM, int baseLiv, int wheelM, int wheelLiv, int knalM, int knalLiv, int engineLiv);
  void ApplyRandom();
  void SetRearAxel(int baseM);
  std::shared_ptr<km::Texture> Tex(int model, int livery) const;

  static int ModelOf(const km::Node& part);
  static int CatOf(const std::string& name);
  static void ApplyTex(km::Renderer& renderer, const std::shared_ptr<km::Texture>& texture, bool forceAll);
  void ActivateChain(km::Node& part);
  // Shows the renderer's part when its model is the one chosen for its category, else hides it.
  // True when shown; model and category are the part's own.
  bool ShowIfChosen(km::Renderer& renderer, int baseM, int wheelM, int knalM, int& model, int& category);

  void OnStart() override;
  // Counts the dressings so far: whoever draws the parts in another form (merged, far) knows
  // when to make that form again.
  int Dressings() const { return dressings_; }

 private:
  const TextureList& ListOf(int model) const;
  std::vector<km::Renderer*> AllRenderers() const;
  int dressings_ = 0;
};
