// Dressing a bike that carries several models' parts, and painting a rider's skin.
#include <gtest/gtest.h>

#include "bikes/BikeVariantRandomizer.h"
#include "bikes/RiderSkinRandomizer.h"
#include "platform/core/Random.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

// The tests tell textures apart by name alone, so a 2 by 2 image is enough.
std::shared_ptr<Texture> Tex(const std::string& name) { return std::make_shared<Texture>(2, 2, false, name); }

// The bike starts with a frame, an axle and five livery lists but no model parts; each test adds
// the parts it needs after the dresser exists.
class BikeDressing : public HeadlessWorld {
 protected:
  // A part with one material whose main texture is named `current`.
  MeshRenderer* Part(Node* parent, const std::string& name, const std::string& current = "bike_base") {
    Node* n = parent->CreateChild(name);
    auto* r = n->Add<MeshRenderer>();
    // Every part gets a material and texture of its own, so a name read back by Painted belongs to
    // that part alone.
    auto material = Material::WithShader("Lit");
    material->mainTexture = Tex(current);
    r->SetSharedMaterial(material);
    return r;
  }
  std::string Painted(MeshRenderer* r) { return r->SharedMaterials()[0]->mainTexture->Name(); }

  void SetUp() override {
    HeadlessWorld::SetUp();
    root = world->CreateNode("Bike");
    dresser = root->Add<BikeVariantRandomizer>();
    // Off so that the dressing under test comes from the tests' own calls.
    dresser->autoApplyOnStart = false;
    // Fills the lists with "bike1_1" to "bike5_3", so a painted name tells both the model and the
    // livery number, counted from 1.
    for (int m = 1; m <= 5; ++m) {
      auto& list = m == 1 ? dresser->bike1Textures : m == 2 ? dresser->bike2Textures : m == 3 ? dresser->bike3Textures
                   : m == 4 ? dresser->bike4Textures : dresser->bike5Textures;
      // Livery textures are named "bike..." so that models 1 to 3 repaint them again and again.
      for (int l = 1; l <= 3; ++l) list.push_back(Tex(Str("bike", m, "_", l)));
    }
    axle = root->CreateChild("Frame")->CreateChild("WheelB Axel");
  }

  Node* root = nullptr;
  Node* axle = nullptr;
  BikeVariantRandomizer* dresser = nullptr;
};

// ModelOf takes the node because a part may owe its model to its parent: "Wheel" has no number,
// yet under "bike5" it is model 5. CatOf needs only the name.
TEST_F(BikeDressing, PartsAreRecognisedByName) {
  Node* bike5 = root->CreateChild("bike5");
  // Model 0 means the part belongs to no model. Wheels and "Cakram" are category 1, "Knalpot" is 2
  // and the rest 0, including "KnalpotBase", so finding "Knalpot" in a name does not settle it.
  // The spelling "RaecMoto3" must be recognised too.
  const struct { Node* node; int model; int category; } cases[] = {
      {root->CreateChild("RaceMoto1Body"), 1, 0},
      {root->CreateChild("Handle"), 1, 0},
      {root->CreateChild("RaecMoto3Tank"), 3, 0},
      {root->CreateChild("RaceMoto2KnalpotBase"), 2, 0},
      {root->CreateChild("RaceMoto2Knalpot"), 2, 2},
      {root->CreateChild("RaceMoto4Cakram"), 4, 1},
      {bike5->CreateChild("Wheel"), 5, 1},
      {root->CreateChild("Seat"), 0, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(BikeVariantRandomizer::ModelOf(*c.node), c.model) << c.node->Name();
    EXPECT_EQ(BikeVariantRandomizer::CatOf(c.node->Name()), c.category) << c.node->Name();
  }
}

TEST_F(BikeDressing, ApplyConfigShowsAndPaintsTheChosenParts) {
  Node* bike4 = root->CreateChild("bike4");
  auto* body4 = Part(bike4, "Body", "other");        // model 4 repaints whatever it shows
  auto* engine4 = Part(bike4, "EngineBlock", "other");
  auto* wheel2 = Part(root, "RaceMoto2Wheel");
  auto* exhaust5 = Part(root, "RaceMoto5Knalpot");
  auto* body2 = Part(root, "RaceMoto2Body");
  auto* decal2 = Part(root, "RaceMoto2Decal", "decal");  // not a livery material on model 2
  auto* wheel1 = Part(root, "RaceMoto1Wheel");
  bike4->SetActive(false);  // the chosen model's hidden parent is switched on

  // The arguments are body model and livery, wheel model and livery, exhaust model and livery,
  // then engine livery. Here body 4 wears livery 1, its engine 2, the wheels are model 2 in livery
  // 2 and the exhaust is model 5 in livery 1.
  dresser->ApplyConfig(4, 1, 2, 2, 5, 1, 2);
  EXPECT_TRUE(body4->GetNode().ActiveInHierarchy());
  EXPECT_EQ(Painted(body4), "bike4_1");
  EXPECT_EQ(Painted(engine4), "bike4_2");
  EXPECT_EQ(Painted(wheel2), "bike2_2");
  EXPECT_EQ(Painted(exhaust5), "bike5_1");
  // Models are chosen per category: model 2 supplies the wheels, yet its body stays hidden because
  // the body is model 4.
  EXPECT_FALSE(body2->GetNode().ActiveSelf());
  EXPECT_FALSE(decal2->GetNode().ActiveSelf());
  EXPECT_FALSE(wheel1->GetNode().ActiveSelf());
  EXPECT_EQ(axle->LocalPosition(), dresser->bike3RearLocalPos);

  // Dressing again must show parts hidden by the first call. Livery 0 becomes 1 and 9 becomes 3.
  dresser->ApplyConfig(2, 0, 2, 9, 2, 1, 1);  // liveries clamp into the list
  EXPECT_EQ(Painted(body2), "bike2_1");
  EXPECT_EQ(Painted(wheel2), "bike2_3");
  EXPECT_EQ(Painted(decal2), "decal");
  // Both calls use model 2 wheels but expect different axle positions, so the wheel model alone
  // does not decide it.
  EXPECT_EQ(axle->LocalPosition(), dresser->normalRearLocalPos);
}

TEST_F(BikeDressing, ApplyRandomUsesOnlyTheModelsTheBikeCarries) {
  auto* body1 = Part(root, "RaceMoto1Body");
  auto* body3 = Part(root, "RaceMoto3Body");
  Part(root, "RaceMoto1Wheel");
  Part(root, "RaceMoto3Wheel");
  std::set<std::string> seen;
  // If the six looks are equally likely, the chance of 200 draws missing one is below one in a
  // quadrillion.
  for (int i = 0; i < 200; ++i) {
    dresser->ApplyRandom();
    // Exactly one body may show. Picking a model the bike lacks would hide both.
    ASSERT_NE(body1->GetNode().ActiveSelf(), body3->GetNode().ActiveSelf());
    MeshRenderer* shown = body1->GetNode().ActiveSelf() ? body1 : body3;
    seen.insert(Painted(shown));
  }
  for (const char* tex : {"bike1_1", "bike1_2", "bike1_3", "bike3_1", "bike3_2", "bike3_3"}) EXPECT_TRUE(seen.count(tex)) << tex;
  // With the six names found above, a size of six rules out any other, such as the unpainted
  // "bike_base".
  EXPECT_EQ(seen.size(), 6u);
}

// "Seat" counts as model 0, which leaves nothing to choose from, so neither the axle nor the paint
// may change.
TEST_F(BikeDressing, ABikeWithoutModelPartsStaysAsItIs) {
  auto* seat = Part(root, "Seat");
  vec3 before = axle->LocalPosition();
  dresser->ApplyRandom();
  EXPECT_EQ(axle->LocalPosition(), before);
  EXPECT_EQ(Painted(seat), "bike_base");
}

TEST_F(BikeDressing, RiderSkinIndexIsClampedAndRemembered) {
  Node* rider = world->CreateNode("Rider");
  auto* skin = rider->Add<RiderSkinRandomizer>();
  auto* suit = Part(rider, "Suit", "anything");
  skin->ApplyIndex(7);  // no skins: nothing changes
  EXPECT_FALSE(skin->useFixedSkin);
  skin->skinTextures = {Tex("s1"), Tex("s2"), Tex("s3")};
  skin->ApplyIndex(7);
  EXPECT_TRUE(skin->useFixedSkin);
  // The index is stored as given and clamped only for painting: three skins have indices 0 to 2,
  // so 7 paints the last, "s3".
  EXPECT_EQ(skin->fixedSkinIndex, 7);
  EXPECT_EQ(Painted(suit), "s3");
  Frame();  // its start applies the fixed skin again rather than a random one
  EXPECT_EQ(Painted(suit), "s3");
}

}  // namespace
}  // namespace km::test
