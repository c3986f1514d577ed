// The riders on the real bikes: hands on the grips and feet on the pegs on every model, through
// the handlebar's whole turn and the body's lean, elbows and knees bent the natural way; and the
// posing targets as the rider animation moves them.
#include "tests/bikes/BikeFixture.h"

#include "bikes/BikeReferences.h"
#include "bikes/BikeVariantRandomizer.h"
#include "bikes/BikerAnimation.h"
#include "bikes/EnemyBikerAnimation.h"
#include "bikes/EnemyRiderRandomizer.h"
#include "content/bikes/BikeModelBinding.h"
#include "content/bikes/RiderFigure.h"
#include "platform/anim/Animator.h"
#include "platform/core/Random.h"
#include "platform/render/Camera.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace km::test {
namespace {

class RiderPose : public BikeWorld {
 protected:
  static Node* Bone(Node* rider, const std::string& name) {
    Node* found = nullptr;
    std::vector<Node*> stack{rider};
    while (!stack.empty() && !found) {
      Node* n = stack.back();
      stack.pop_back();
      if (n->Name() == name) found = n;
      for (Node* c : n->Children()) stack.push_back(c);
    }
    return found;
  }
  // How far the middle joint sits off the line from the chain's root to its end, along `dir`.
  static float BendAlong(Node* root, Node* mid, Node* end, const vec3& dir) {
    vec3 a = root->Position(), b = mid->Position(), c = end->Position();
    vec3 line = glm::normalize(c - a);
    vec3 off = (b - a) - line * glm::dot(b - a, line);
    return glm::dot(off, dir);
  }
};

TEST_F(RiderPose, HandsAndFeetStayOnGripsAndPegsOnEveryModelThroughSteeringAndLean) {
  Node* bike = content::BuildDisplayBike(*world, vec3(0), 30.0f, "DisplayBike", true);
  auto* dresser = bike->Get<BikeVariantRandomizer>();
  Node* rider = bike->FindChild("rider");
  ASSERT_NE(rider, nullptr);
  Node* lean = bike->FindChild("Body");
  for (int model = 1; model <= 5; ++model) {
    dresser->ApplyConfig(model, 1, model, 1, model, 1, 1);
    Frames(1);
    auto* binding = bike->Get<content::BikeModelBinding>();
    Node* steer = binding->models[model - 1].steer.Get();
    const AnimationPoints& p = bike->Get<BikeReferences>()->Animation_Points;
    for (float s : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f})
      for (float leanDeg : {-35.0f, 0.0f, 35.0f}) {
        SCOPED_TRACE(testing::Message() << "model " << model << " steering " << s << " lean " << leanDeg);
        steer->SetLocalEuler(vec3(0, s * 20, 0));
        lean->SetLocalEuler(vec3(0, 0, leanDeg));
        Frames(1);
        EXPECT_LT(glm::distance(Bone(rider, "Hand.R")->Position(), p.rightHand->Position()), 0.01f);
        EXPECT_LT(glm::distance(Bone(rider, "Hand.L")->Position(), p.leftHand->Position()), 0.01f);
        EXPECT_LT(glm::distance(Bone(rider, "Foot.R")->Position(), p.rightFoot->Position()), 0.01f);
        EXPECT_LT(glm::distance(Bone(rider, "Foot.L")->Position(), p.leftFoot->Position()), 0.01f);
        // The hips sit on the seat point, leaning with the bike.
        EXPECT_LT(glm::distance(Bone(rider, "Hips")->Position(), p.RootPositionTarget->Position()), 0.01f);
        // Elbows bend down, not up; knees bend forward and up, never back.
        vec3 up = lean->Up(), fwd = lean->Forward();
        for (const char* side : {"L", "R"}) {
          std::string sd = side;
          EXPECT_LT(BendAlong(Bone(rider, "UpperArm." + sd), Bone(rider, "LowerArm." + sd), Bone(rider, "Hand." + sd), up),
                    0.0f)
              << "elbow " << sd;
          EXPECT_GT(BendAlong(Bone(rider, "Thigh." + sd), Bone(rider, "Shin." + sd), Bone(rider, "Foot." + sd), up + fwd),
                    0.0f)
              << "knee " << sd;
        }
      }
  }
}

TEST_F(RiderPose, OnARideTheHandsHoldTheBarsAndTheFeetThePegsEveryFrame) {
  Road();
  Node* bike = Player();
  Node* rider = bike->FindChild("rider");
  Throttle(1);
  float worst = 0;
  for (float steer : {0.0f, 1.0f, -1.0f}) {
    Steer(steer);
    for (int i = 0; i < 40; ++i) {
      Step();
      const AnimationPoints& p = bike->Get<BikeReferences>()->Animation_Points;
      worst = std::max({worst, glm::distance(Bone(rider, "Hand.R")->Position(), p.rightHand->Position()),
                        glm::distance(Bone(rider, "Hand.L")->Position(), p.leftHand->Position()),
                        glm::distance(Bone(rider, "Foot.R")->Position(), p.rightFoot->Position()),
                        glm::distance(Bone(rider, "Foot.L")->Position(), p.leftFoot->Position())});
    }
  }
  EXPECT_GT(Speed(bike), 5.0f);
  EXPECT_LT(worst, 0.01f);
}

TEST_F(RiderPose, TheSpineAndRootTargetsFollowSteeringAndSpeed) {
  EXPECT_FLOAT_EQ(RiderPosing::SpineLift(34, 34, true), 2.0f / 7.0f);
  EXPECT_FLOAT_EQ(RiderPosing::SpineLift(34.0f / 6.0f, 34, true), 1.0f);
  EXPECT_FLOAT_EQ(RiderPosing::SpineLift(-3, 34, false), 2.0f);  // reversing sits up whatever the flag
  EXPECT_FLOAT_EQ(RiderPosing::SpineLift(-3, 34, true), 2.0f);
  EXPECT_FLOAT_EQ(RiderPosing::SpineLift(0, 34, true), 0.0f);    // standing still: no lift
  EXPECT_FLOAT_EQ(RiderPosing::SpineLift(10, 34, false), 0.0f);

  Road();
  Node* bike = Player();
  Frames(2);
  auto* anim = bike->FindChild("rider")->Get<BikerAnimation>();
  ASSERT_NE(anim, nullptr);
  ASSERT_TRUE(anim->SplineTarget && anim->RootPositionTarget && anim->animator && anim->bikeController);
  // Full right steering at a standstill: the spine target one unit right, the hips 0.1 right.
  Steer(1);
  Step(3);
  EXPECT_NEAR(anim->SplineTarget->LocalPosition().x, anim->splineTargetOffset.x + 1.0f, 1e-4f);
  EXPECT_NEAR(anim->RootPositionTarget->LocalPosition().x, 0.1f, 1e-4f);
  EXPECT_NEAR(anim->SplineTarget->LocalPosition().y, anim->splineTargetOffset.y, 1e-4f);
  // While the race holds the riders, there is no steering lean.
  MobileInput::MovementLocked = true;
  Step(2);
  EXPECT_NEAR(anim->SplineTarget->LocalPosition().x, anim->splineTargetOffset.x, 1e-4f);
  EXPECT_NEAR(anim->RootPositionTarget->LocalPosition().x, 0.0f, 1e-4f);
}

TEST_F(RiderPose, OpponentsRideOneOfTheirTwoFiguresPosedByTheirDriversSteering) {
  Road();
  int newFigures = 0;
  for (int i = 0; i < 8; ++i) {
    Node* bike = Opponent(vec3(i * 4.0f, content::kDriveSphereRadius, 0));
    Node* oldRider = bike->FindChild("rider");
    Node* newRider = bike->FindChild("rider_new");
    ASSERT_TRUE(oldRider && newRider);
    EXPECT_NE(oldRider->ActiveSelf(), newRider->ActiveSelf());
    newFigures += newRider->ActiveSelf() ? 1 : 0;
    Node* shown = newRider->ActiveSelf() ? newRider : oldRider;
    auto* anim = shown->Get<EnemyBikerAnimation>();
    ASSERT_TRUE(anim && anim->bikeController && anim->SplineTarget);
  }
  EXPECT_GT(newFigures, 0);
  EXPECT_LT(newFigures, 8);
  // An opponent with only one figure always shows it.
  Node* lone = world->CreateNode("Lone");
  lone->SetActive(false);
  Node* only = lone->CreateChild("rider_new");
  only->SetActive(false);
  auto* chooser = lone->Add<EnemyRiderRandomizer>();
  chooser->newRiderChance = 0.0f;
  lone->SetActive(true);
  EXPECT_TRUE(only->ActiveSelf());
}

}  // namespace
}  // namespace km::test

namespace km::test {
namespace {
// A mesh's vertices skinned on the CPU as the shaders do (two bones), in the renderer's space.
Bounds SkinnedBounds(const Mesh& mesh, const std::vector<mat4>& bones) {
  Bounds b;
  for (size_t i = 0; i < mesh.VertexCount(); ++i) {
    const vec4 idx = mesh.BoneIndices()[i], w = mesh.BoneWeights()[i];
    mat4 skin = bones[static_cast<size_t>(std::lround(idx.x))] * w.x + bones[static_cast<size_t>(std::lround(idx.y))] * w.y;
    vec3 p = vec3(skin * vec4(mesh.Vertices()[i], 1));
    if (i == 0) b = Bounds(p, vec3(0));
    else b.Encapsulate(p);
  }
  return b;
}
}  // namespace

TEST_F(RiderPose, TheShadowProxyFollowsTheBonesAndFillsTheFigure) {
  Node* bike = content::BuildDisplayBike(*world, vec3(0), 30.0f, "DisplayBike", true);
  Node* rider = bike->FindChild("rider");
  ASSERT_NE(rider, nullptr);
  Step(10);
  auto* r = rider->Get<SkinnedMeshRenderer>();
  ASSERT_TRUE(r && r->mesh && r->shadowMesh);
  ASSERT_EQ(r->shadowMesh->BoneIndices().size(), r->shadowMesh->VertexCount());
  EXPECT_LT(r->shadowMesh->TriangleCount() * 5, r->mesh->TriangleCount());
  std::vector<mat4> bones;
  ASSERT_TRUE(r->SkinMatrices(bones));
  Bounds figure = SkinnedBounds(*r->mesh, bones), proxy = SkinnedBounds(*r->shadowMesh, bones);
  // Posed, the boxes stay within the figure (a few centimetres of slack) and span most of it.
  for (int a = 0; a < 3; ++a) {
    EXPECT_GT(proxy.Min()[a], figure.Min()[a] - 0.06f) << "axis " << a;
    EXPECT_LT(proxy.Max()[a], figure.Max()[a] + 0.06f) << "axis " << a;
    EXPECT_GT(proxy.extents[a], figure.extents[a] * 0.7f) << "axis " << a;
  }
}

}  // namespace km::test

namespace km::test {
namespace {

// Where the vertices led by one bone sit once skinned (renderer space).
vec3 BoneCentre(const Mesh& mesh, const std::vector<mat4>& bones, int bone) {
  vec3 sum(0);
  int n = 0;
  for (size_t i = 0; i < mesh.VertexCount(); ++i) {
    const vec4 idx = mesh.BoneIndices()[i], w = mesh.BoneWeights()[i];
    if (std::lround(idx.x) != bone || w.x < 0.99f) continue;
    sum += vec3(bones[static_cast<size_t>(bone)] * vec4(mesh.Vertices()[i], 1));
    ++n;
  }
  return n ? sum / float(n) : vec3(1e6f);
}

TEST_F(RiderPose, TheFieldsRidersTakeCoarserFiguresBySizeOnTheSameBones) {
  Node* bike = content::BuildDisplayBike(*world, vec3(0), 0.0f, "DisplayBike", true);
  Node* rider = bike->FindChild("rider");
  ASSERT_NE(rider, nullptr);
  Node* cam = world->CreateNode("Camera");
  auto* camera = cam->Add<Camera>();
  camera->isMain = true;
  auto* r = rider->Get<SkinnedMeshRenderer>();
  ASSERT_NE(r, nullptr);
  // Full steering and a lean: the far figure must still hold the bars where the fine one does.
  Node* steer = bike->Get<content::BikeModelBinding>()->models[0].steer.Get();
  steer->SetLocalEuler(vec3(0, 20, 0));
  bike->FindChild("Body")->SetLocalEuler(vec3(0, 0, 25));
  auto boneIndex = [&](const std::string& name) {
    for (size_t i = 0; i < r->bones.size(); ++i)
      if (r->bones[i] && r->bones[i]->Name() == name) return static_cast<int>(i);
    return -1;
  };
  const int handR = boneIndex("Hand.R"), handL = boneIndex("Hand.L"), head = boneIndex("Head");
  ASSERT_GE(std::min({handR, handL, head}), 0);

  // A bike on show keeps its rider in full however far the camera is.
  cam->SetPosition(vec3(0, 1.5f, -40));
  Step(2);
  EXPECT_EQ(content::RiderDetailLevel(rider), 0);

  content::SetRiderDetailPolicy(rider, content::RiderDetailPolicy::BySize);
  struct Seen {
    int level;
    std::shared_ptr<Mesh> mesh;
  };
  std::vector<Seen> seen;
  for (float z : {-3.0f, -7.0f, -40.0f}) {
    cam->SetPosition(vec3(0, 1.5f, z));
    Step(2);
    seen.push_back({content::RiderDetailLevel(rider), r->mesh});
  }
  EXPECT_EQ(seen[0].level, 0);
  EXPECT_EQ(seen[1].level, 1);
  EXPECT_EQ(seen[2].level, 2);
  EXPECT_LT(seen[2].mesh->TriangleCount() * 3, seen[0].mesh->TriangleCount());
  EXPECT_FALSE(r->receiveShadows || r->castShadows);  // far: no shadow-map work at all
  // The same pose seen through each figure: hands and head where the fine figure has them.
  std::vector<mat4> bones;
  ASSERT_TRUE(r->SkinMatrices(bones));
  // (The fine helmet's stripe and spoiler pull its centre back a little.)
  for (auto [bone, within] : {std::pair{handR, 0.03f}, std::pair{handL, 0.03f}, std::pair{head, 0.07f}})
    for (size_t l = 1; l < seen.size(); ++l)
      EXPECT_LT(glm::distance(BoneCentre(*seen[l].mesh, bones, bone), BoneCentre(*seen[0].mesh, bones, bone)), within)
          << "level " << seen[l].level << " bone " << bone;
  // Back near, the full figure again (and its shadow).
  cam->SetPosition(vec3(0, 1.5f, -3));
  Step(2);
  EXPECT_EQ(content::RiderDetailLevel(rider), 0);
  EXPECT_TRUE(r->receiveShadows && r->castShadows);
}

}  // namespace
}  // namespace km::test
