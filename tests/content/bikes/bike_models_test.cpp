// The five bike models on the real prefab: every part is found and sorted by the dressing rules,
// dressing shows exactly the chosen parts in the chosen liveries, and the handlebar and the
// rider's points follow the model shown.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeReferences.h"
#include "bikes/BikeVariantRandomizer.h"
#include "bikes/EnemyBikeController.h"
#include "content/bikes/BikeDetail.h"
#include "content/bikes/BikeModelBinding.h"
#include "content/bikes/BikePrefab.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

class BikeModels : public HeadlessWorld {
 protected:
  Node* bike = nullptr;
  BikeVariantRandomizer* dresser = nullptr;

  void SetUp() override {
    HeadlessWorld::SetUp();
    bike = content::BuildDisplayBike(*world, vec3(0));
    dresser = bike->Get<BikeVariantRandomizer>();
  }

  std::vector<MeshRenderer*> Parts() const {
    return bike->FindChild("Body/Moto")->GetAllInChildren<MeshRenderer>(true);
  }
  MeshRenderer* Part(int model, const std::string& name) const {
    for (MeshRenderer* r : Parts())
      if (r->GetNode().Name() == name && BikeVariantRandomizer::ModelOf(r->GetNode()) == model) return r;
    return nullptr;
  }
  static std::string TextureName(MeshRenderer* r) {
    auto m = r->SharedMaterial();
    return m && m->mainTexture ? m->mainTexture->Name() : "";
  }
};

TEST_F(BikeModels, EveryModelsPartsAreFoundAndSortedByTheNamingRules) {
  struct Case {
    int model;
    const char* name;
    int category;
  };
  const Case cases[] = {
      {1, "RaceMoto1 Body", 0},   {1, "Handle", 0},           {1, "RaceMoto1 Engine", 0},
      {1, "RaceMoto1 WheelF", 1}, {1, "RaceMoto1 WheelB", 1}, {1, "RaceMoto1 Cakram F", 1},
      {1, "RaceMoto1 Knalpot", 2}, {1, "RaceMoto1 Knalpot Base", 0},
      {2, "RaceMoto2 Body", 0},   {2, "RaceMoto2 WheelF", 1}, {2, "RaceMoto2 Knalpot", 2},
      {2, "RaceMoto2 Knalpot Base", 0}, {2, "RaceMoto2 Engine", 0},
      {3, "RaecMoto3 Body", 0},   {3, "RaecMoto3 WheelF", 1}, {3, "RaceMoto3 WheelB", 1},
      {3, "RaceMoto3 Knalpot", 2}, {3, "RaceMoto3 Engine", 0},
      {4, "Body", 0},             {4, "Wheel", 1},            {4, "Cakram", 1},
      {4, "Knalpot", 2},          {4, "Knalpot Base", 0},     {4, "Engine", 0},
      {5, "RaceMoto5 Body", 0},   {5, "Wheel", 1},            {5, "RaceMoto5 Knalpot", 2},
      {5, "Knalpot Base", 0},     {5, "RaceMoto5 Engine", 0},
  };
  for (const Case& c : cases) {
    MeshRenderer* r = Part(c.model, c.name);
    ASSERT_NE(r, nullptr) << "model " << c.model << " has no \"" << c.name << "\"";
    EXPECT_EQ(BikeVariantRandomizer::CatOf(c.name), c.category) << c.name;
    // Models 1 to 3 are repainted only where the texture is a livery ("bike…"); 4 and 5 always.
    EXPECT_EQ(TextureName(r).rfind("bike" + std::to_string(c.model) + "_", 0), 0u) << c.name;
  }
  // Every drawn part belongs to a model, and every model has all three categories.
  std::map<int, std::set<int>> categories;
  for (MeshRenderer* r : Parts()) {
    int m = BikeVariantRandomizer::ModelOf(r->GetNode());
    EXPECT_GE(m, 1) << r->GetNode().Name() << " belongs to no model";
    categories[m].insert(BikeVariantRandomizer::CatOf(r->GetNode().Name()));
  }
  for (int m = 1; m <= 5; ++m) EXPECT_EQ(categories[m].size(), 3u) << "model " << m;
  for (int m = 1; m <= 5; ++m)
    for (int liv = 1; liv <= 2; ++liv) ASSERT_NE(dresser->Tex(m, liv), nullptr);
  EXPECT_NE(dresser->Tex(1, 1), dresser->Tex(1, 2));
}

TEST_F(BikeModels, MixedConfigurationsShowExactlyTheChosenPartsAndMoveTheRearAxle) {
  struct Config {
    int base, baseLiv, wheel, wheelLiv, knal, knalLiv, engineLiv;
  };
  const Config configs[] = {{4, 1, 2, 2, 5, 1, 2}, {1, 2, 3, 1, 1, 1, 1}, {3, 1, 5, 2, 4, 2, 2}, {2, 2, 2, 2, 2, 2, 1},
                            {5, 2, 1, 1, 3, 2, 1}};
  Node* axle = bike->FindChild("Body/Moto/WheelB Axel");
  ASSERT_NE(axle, nullptr);
  for (const Config& c : configs) {
    dresser->ApplyConfig(c.base, c.baseLiv, c.wheel, c.wheelLiv, c.knal, c.knalLiv, c.engineLiv);
    Frames(1);
    SCOPED_TRACE(testing::Message() << "base " << c.base << " wheels " << c.wheel << " exhaust " << c.knal);
    int shownWheels = 0;
    for (MeshRenderer* r : Parts()) {
      Node& n = r->GetNode();
      int m = BikeVariantRandomizer::ModelOf(n), cat = BikeVariantRandomizer::CatOf(n.Name());
      int wanted = cat == 1 ? c.wheel : (cat == 2 ? c.knal : c.base);
      EXPECT_EQ(n.ActiveInHierarchy(), m == wanted) << n.Name() << " of model " << m;
      if (m != wanted) continue;
      shownWheels += cat == 1 ? 1 : 0;
      int liv = cat == 1 ? c.wheelLiv : (cat == 2 ? c.knalLiv : (n.Name().find("Engine") != std::string::npos ? c.engineLiv : c.baseLiv));
      EXPECT_EQ(TextureName(r), "bike" + std::to_string(m) + "_livery" + std::to_string(liv)) << n.Name();
    }
    EXPECT_GE(shownWheels, 3);  // two wheels and at least one disc
    vec3 rear = c.base >= 3 ? dresser->bike3RearLocalPos : dresser->normalRearLocalPos;
    EXPECT_LT(glm::distance(axle->LocalPosition(), rear), 1e-6f);
    // What steers and what the rider holds now belong to the base model.
    auto* binding = bike->Get<content::BikeModelBinding>();
    EXPECT_EQ(binding->BoundModel(), c.base);
    auto* refs = bike->Get<BikeReferences>();
    ASSERT_NE(refs, nullptr);
    ASSERT_TRUE(refs->Animation_Points.rightHand);
    EXPECT_TRUE(refs->Animation_Points.rightHand->IsChildOf(binding->models[c.base - 1].steer.Get()));
    EXPECT_TRUE(refs->Animation_Points.rightHand->ActiveInHierarchy());
  }
}

TEST_F(BikeModels, EveryModelCarriesItsRiderPointsWithinReach) {
  // Grips within a rider's arm of the shoulders and pegs within a leg of the hips, on every model.
  for (int m = 1; m <= 5; ++m) {
    dresser->ApplyConfig(m, 1, m, 1, m, 1, 1);
    Frames(1);
    auto* refs = bike->Get<BikeReferences>();
    ASSERT_NE(refs, nullptr);
    const AnimationPoints& p = refs->Animation_Points;
    ASSERT_TRUE(p.rightHand && p.leftHand && p.rightFoot && p.leftFoot && p.RootPositionTarget && p.SpineTarget)
        << "model " << m;
    ASSERT_TRUE(refs->HandlePivot && refs->WheelF && refs->WheelB && refs->Body) << "model " << m;
    vec3 hips = p.RootPositionTarget->Position();
    for (Node* foot : {p.rightFoot.Get(), p.leftFoot.Get()}) {
      float d = glm::distance(hips, foot->Position());
      EXPECT_LT(d, 0.85f) << "model " << m;
      EXPECT_GT(d, 0.3f) << "model " << m;
    }
    EXPECT_GT(p.rightHand->Position().x, p.leftHand->Position().x) << "model " << m;  // faces +z: right is +x
    EXPECT_GT(p.SpineTarget->Position().y, hips.y) << "model " << m;
  }
}

TEST_F(BikeModels, OneMergedMeshDrawsTheShownRigidPartsAndFarBikesAreOneSketch) {
  Node* cam = world->CreateNode("Camera");
  cam->Add<Camera>()->isMain = true;
  auto* detail = bike->Get<content::BikeDetail>();
  ASSERT_NE(detail, nullptr);
  MeshRenderer* merged = detail->merged.Get();
  ASSERT_NE(merged, nullptr);
  auto near = [&] {
    cam->SetPosition(vec3(0, 1, -4));
    Frames(1);
  };
  auto far = [&] {
    cam->SetPosition(vec3(0, 1, -40));
    Frames(1);
  };
  struct Config {
    int base, baseLiv, wheel, wheelLiv, knal, knalLiv, engineLiv;
  };
  // Mixed models and liveries, then one bike in one livery, then mixed again: the merged mesh is
  // made afresh at each dressing.
  for (const Config& c : {Config{4, 1, 2, 2, 5, 1, 2}, Config{1, 1, 1, 1, 1, 1, 1}, Config{3, 2, 5, 1, 2, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << "base " << c.base << " wheels " << c.wheel << " exhaust " << c.knal);
    dresser->ApplyConfig(c.base, c.baseLiv, c.wheel, c.wheelLiv, c.knal, c.knalLiv, c.engineLiv);
    near();
    EXPECT_EQ(detail->Level(), content::DetailLevel::Fine);
    // Exactly the shown parts that neither spin nor steer, in their own paints; the wheels,
    // discs and bars draw themselves.
    size_t rigid = 0;
    std::set<const Texture*> paints;
    Bounds shown;
    bool first = true;
    for (MeshRenderer* r : Parts()) {
      Node& n = r->GetNode();
      bool moving = BikeVariantRandomizer::CatOf(n.Name()) == 1 || n.Name().find("Handle") != std::string::npos;
      if (!n.ActiveInHierarchy()) continue;
      Bounds b = r->WorldBounds();
      if (first) shown = b, first = false;
      else shown.Encapsulate(b);
      EXPECT_EQ(r->drawnWithOthers, !moving) << n.Name();
      if (moving) continue;
      rigid += r->mesh->TriangleCount();
      paints.insert(r->SharedMaterial()->mainTexture.get());
    }
    ASSERT_TRUE(merged->mesh);
    EXPECT_EQ(merged->mesh->TriangleCount(), rigid);
    std::set<const Texture*> mergedPaints;
    for (const auto& m : merged->SharedMaterials()) mergedPaints.insert(m->mainTexture.get());
    EXPECT_EQ(mergedPaints, paints);
    EXPECT_EQ(static_cast<size_t>(merged->mesh->SubMeshCount()), paints.size());
    size_t nearTriangles = detail->DrawnTriangles();

    // Far: one sketch of the whole bike, a few hundred triangles with the bike's outline.
    far();
    EXPECT_EQ(detail->Level(), content::DetailLevel::Sketch);
    for (MeshRenderer* r : Parts()) EXPECT_TRUE(r->drawnWithOthers) << r->GetNode().Name();
    EXPECT_LT(detail->DrawnTriangles(), 1500u);
    EXPECT_GT(detail->DrawnTriangles(), 300u);
    // As long and standing on the same wheels; mirrors and bar ends, a pixel at that distance,
    // may be left out of its width and height.
    Bounds sketch = merged->WorldBounds();
    EXPECT_NEAR(sketch.Min().z, shown.Min().z, 0.06f);
    EXPECT_NEAR(sketch.Max().z, shown.Max().z, 0.06f);
    EXPECT_NEAR(sketch.Min().y, shown.Min().y, 0.03f);
    EXPECT_GT(sketch.extents.x, 0.15f);
    EXPECT_GT(sketch.Max().y, shown.Max().y - 0.35f);
    near();
    EXPECT_EQ(detail->DrawnTriangles(), nearTriangles);
  }
  // Any camera that draws counts, not only the main one: the race's intro flies its own past
  // bikes the race camera sees far away. A narrow lens brings the bike nearer too.
  far();
  Node* flyBy = world->CreateNode("FlyBy");
  flyBy->Add<Camera>()->depth = 10;
  flyBy->SetPosition(vec3(2, 1, 2));
  Frames(1);
  EXPECT_EQ(detail->Level(), content::DetailLevel::Fine);
  flyBy->SetPosition(vec3(0, 1, -60));
  flyBy->Get<Camera>()->fieldOfView = 8;  // 60 units through it look like 7 at 60°
  Frames(1);
  EXPECT_EQ(detail->Level(), content::DetailLevel::Fine);
  flyBy->Get<Camera>()->SetEnabled(false);
  Frames(1);
  EXPECT_EQ(detail->Level(), content::DetailLevel::Sketch);
}

TEST_F(BikeModels, TheRaceBikesHandlebarFollowsTheModelOnBothControllers) {
  content::BikeSpawn spawn;
  spawn.position = vec3(10, 0.5f, 0);
  Node* opponent = content::BuildOpponentBike(*world, spawn);
  Frames(2);
  // Every model's own record knows the shared skid emitters too.
  for (BikeReferences* refs : opponent->GetAllInChildren<BikeReferences>(true))
    EXPECT_TRUE(refs->SkidmarkF && refs->SkidmarkB && refs->WheelF && refs->WheelB && refs->HandlePivot);
  auto* d = opponent->Get<BikeVariantRandomizer>();
  d->ApplyConfig(3, 1, 3, 1, 3, 1, 1);
  Frames(1);
  auto* binding = opponent->Get<content::BikeModelBinding>();
  Node* steer = binding->models[2].steer.Get();
  ASSERT_NE(steer, nullptr);
  EXPECT_EQ(opponent->Get<ArcadeBikeController>()->Handle.Get(), steer);
  EXPECT_EQ(opponent->Get<EnemyBikeController>()->Handle.Get(), steer);
}

}  // namespace
}  // namespace km::test
