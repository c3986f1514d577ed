/*
 * A dressing moves the rear axle, then walks the renderers under the bike: ModelOf and CatOf tell
 * what a part is, ShowIfChosen compares that with the picks and shows or hides the part, and
 * ApplyTex paints what is shown. ApplyConfig gets models and liveries from its caller, while
 * ApplyRandom draws them from the models found on the bike. Both can be repeated with other picks,
 * since they decide afresh for every recognised part.
 */
#include "bikes/BikeVariantRandomizer.h"

#include <algorithm>

#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// With base 2, wheels 4 and exhaust 1, a category 1 part must be of model 4 and a category 0 part
// of model 2.
int WantedModel(int category, int baseM, int wheelM, int knalM) {
  return category == 1 ? wheelM : category == 2 ? knalM : baseM;
}

void ShowPart(km::Renderer& renderer) { renderer.SetEnabled(true); }

void HidePart(km::Renderer& renderer) {
  km::Node& node = renderer.GetNode();
  if (node.ActiveSelf()) node.SetActive(false);
}

template <class Fn>
void VisitDepthFirst(km::Node& node, Fn&& fn) {
  fn(node);
  for (size_t i = 0; i < node.ChildCount(); ++i) VisitDepthFirst(*node.Child(i), fn);
}

}  // namespace

// The part's own name wins over its ancestors: a name starting with RaceMoto2 gives 2 even under
// bike5, while an unmarked name under bike4 gives 4. The result stays within 0..5, which
// ApplyRandom needs when it indexes by it.
int BikeVariantRandomizer::ModelOf(const km::Node& part) {
  const std::string& name = part.Name();
  if (StartsWith(name, "RaceMoto1") || name == "Handle") return 1;
  if (StartsWith(name, "RaceMoto2")) return 2;
  if (StartsWith(name, "RaceMoto3") || StartsWith(name, "RaecMoto3")) return 3;
  if (StartsWith(name, "RaceMoto4")) return 4;
  if (StartsWith(name, "RaceMoto5")) return 5;
  for (const km::Node* n = &part; n; n = n->Parent()) {
    if (n->Name() == "bike4") return 4;
    if (n->Name() == "bike5") return 5;
  }
  return 0;
}

// A Knalpot name that also contains Base counts as body, so that part follows the base model.
int BikeVariantRandomizer::CatOf(const std::string& name) {
  if (Contains(name, "Wheel") || Contains(name, "Cakram")) return 1;
  if (Contains(name, "Knalpot") && !Contains(name, "Base")) return 2;
  return 0;
}

const BikeVariantRandomizer::TextureList& BikeVariantRandomizer::ListOf(int model) const {
  switch (model) {
    case 1: return bike1Textures;
    case 2: return bike2Textures;
    case 3: return bike3Textures;
    case 4: return bike4Textures;
    default: return bike5Textures;
  }
}

// Liveries are clamped to the list: with three textures, 0 gives the first and 7 the third. An
// empty list gives null, on which ApplyTex leaves the paint alone.
std::shared_ptr<km::Texture> BikeVariantRandomizer::Tex(int model, int livery) const {
  const TextureList& list = ListOf(model);
  if (list.empty()) return nullptr;
  return list[std::clamp(livery - 1, 0, static_cast<int>(list.size()) - 1)];
}

// Without forceAll a material qualifies by its present texture's name, so the liveries of models 1
// to 3 need names starting with "bike" themselves, or a second dressing would pass over the part.
void BikeVariantRandomizer::ApplyTex(km::Renderer& renderer, const std::shared_ptr<km::Texture>& texture,
                                     bool forceAll) {
  if (!texture) return;
  auto materials = renderer.Materials();
  for (auto& material : materials) {
    if (!material || !material->HasProperty("_MainTex")) continue;
    auto current = material->mainTexture;
    // Only livery materials are repainted on the older models; models 4 and 5 paint everything.
    if (forceAll || (current && StartsWith(current->Name(), "bike"))) material->mainTexture = texture;
  }
  renderer.SetMaterials(std::move(materials));
}

bool BikeVariantRandomizer::ShowIfChosen(km::Renderer& renderer, int baseM, int wheelM, int knalM, int& model,
                                         int& category) {
  km::Node& part = renderer.GetNode();
  model = ModelOf(part);
  if (model == 0) return false;  // not a model part: left as it is
  category = CatOf(part.Name());
  if (model != WantedModel(category, baseM, wheelM, knalM)) {
    HidePart(renderer);
    return false;
  }
  // An earlier dressing may have switched off the part or a node above it, and enabling the
  // renderer alone would not bring it back.
  ActivateChain(part);
  ShowPart(renderer);
  return true;
}

void BikeVariantRandomizer::ActivateChain(km::Node& part) {
  for (km::Node* n = &part; n && n != &GetNode(); n = n->Parent())
    if (!n->ActiveSelf()) n->SetActive(true);
}

void BikeVariantRandomizer::SetRearAxel(int baseM) {
  km::Node* axle = nullptr;
  VisitDepthFirst(GetNode(), [&](km::Node& n) {
    // The walk goes on after a match; the null test keeps the first one found, parents before
    // children.
    if (!axle && n.Name() == rearAxelName) axle = &n;
  });
  if (axle) axle->SetLocalPosition(baseM >= 3 && baseM <= 5 ? bike3RearLocalPos : normalRearLocalPos);
}

std::vector<km::Renderer*> BikeVariantRandomizer::AllRenderers() const {
  return GetNode().GetAllInChildren<km::Renderer>(true);
}

void BikeVariantRandomizer::ApplyConfig(int baseM, int baseLiv, int wheelM, int wheelLiv, int knalM, int knalLiv,
                                        int engineLiv) {
  SetRearAxel(baseM);
  // The engine has its own livery but takes it from the base model's list, because engine parts
  // belong to the base category.
  auto body = Tex(baseM, baseLiv), engine = Tex(baseM, engineLiv);
  auto wheels = Tex(wheelM, wheelLiv), exhaust = Tex(knalM, knalLiv);
  for (km::Renderer* renderer : AllRenderers()) {
    km::Node& part = renderer->GetNode();
    int m = 0, c = 0;
    if (!ShowIfChosen(*renderer, baseM, wheelM, knalM, m, c)) continue;
    const auto& texture = c == 1 ? wheels : c == 2 ? exhaust : Contains(part.Name(), "Engine") ? engine : body;
    ApplyTex(*renderer, texture, m > 3);
  }
  ++dressings_;
}

void BikeVariantRandomizer::ApplyRandom() {
  std::vector<km::Renderer*> renderers = AllRenderers();
  // Slot 0 collects the unrecognised parts and is skipped below, so only models 1 to 5 can be
  // drawn.
  bool carried[6] = {};
  for (km::Renderer* r : renderers) carried[ModelOf(r->GetNode())] = true;
  std::vector<int> models;
  for (int m = 1; m <= 5; ++m)
    if (carried[m]) models.push_back(m);
  if (models.empty()) return;

  auto pick = [&] { return models[km::Random::Range(0, static_cast<int>(models.size()))]; };
  int baseM = pick(), wheelM = pick(), knalM = pick();
  SetRearAxel(baseM);
  auto drawFrom = [](const TextureList& list) -> std::shared_ptr<km::Texture> {
    if (list.empty()) return nullptr;
    return list[km::Random::Range(0, static_cast<int>(list.size()))];
  };
  // Drawn once, ahead of the loop, so that all wheels match; the other parts each draw their own
  // texture.
  auto wheelTexture = drawFrom(ListOf(wheelM));

  for (km::Renderer* renderer : renderers) {
    int m = 0, c = 0;
    if (!ShowIfChosen(*renderer, baseM, wheelM, knalM, m, c)) continue;
    const TextureList& own = ListOf(m);
    if (own.empty()) continue;
    auto texture = c == 1 && wheelTexture ? wheelTexture : drawFrom(own);
    ApplyTex(*renderer, texture, m > 3);
  }
  // Raised last, so whoever sees a new count finds the parts already switched and painted.
  ++dressings_;
}

void BikeVariantRandomizer::OnStart() {
  if (autoApplyOnStart) ApplyRandom();
}
