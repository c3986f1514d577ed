// The animation layer on its own: the two-bone solver, the clip, skin matrices of a known pose
// and the culling of unseen animators.
#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/core/Node.h"
#include "platform/render/Camera.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

TEST(TwoBoneSolver, ReachesTheTargetBendingTowardsThePoleOrStretchesWhenOutOfReach) {
  struct Case {
    vec3 target, pole;
    bool reachable;
  };
  const Case cases[] = {
      {{0, -0.6f, 0.3f}, {0, 0, 1}, true},     // a knee bending forward
      {{0.2f, -0.4f, 0.4f}, {0, -1, 0}, true},  // an elbow bending down
      {{0, -0.05f, 0.05f}, {1, 0, 0}, true},    // folded nearly shut
      {{0, -2.0f, 0}, {0, 0, 1}, false},        // beyond the chain's length
  };
  const vec3 root(0);
  const float upper = 0.45f, lower = 0.45f;
  for (const Case& c : cases) {
    vec3 mid = SolveTwoBoneMiddle(root, c.target, c.pole, upper, lower);
    EXPECT_NEAR(glm::distance(root, mid), upper, 1e-4f);
    if (c.reachable) {
      EXPECT_NEAR(glm::distance(mid, c.target), lower, 1e-3f);
      // The middle joint lies on the pole's side of the root–target line.
      vec3 dir = glm::normalize(c.target - root);
      vec3 off = mid - dir * glm::dot(mid, dir);
      vec3 pole = c.pole - dir * glm::dot(c.pole, dir);
      EXPECT_GT(glm::dot(off, pole), 0.0f);
    } else {
      EXPECT_GT(glm::dot(glm::normalize(mid), glm::normalize(c.target)), 0.999f);  // straight at it
    }
  }
}

TEST(AnimationClipSample, BlendsBetweenKeysAndLoopsBackToTheFirst) {
  AnimationClip clip;
  clip.length = 4;
  clip.tracks.push_back({0, {{0.0f, Euler(0, 0, 0)}, {2.0f, Euler(0, 40, 0)}}});
  const auto& t = clip.tracks[0];
  EXPECT_NEAR(EulerAngles(clip.Sample(t, 0)).y, 0.0f, 1e-3f);
  EXPECT_NEAR(EulerAngles(clip.Sample(t, 1)).y, 20.0f, 0.01f);
  EXPECT_NEAR(EulerAngles(clip.Sample(t, 2)).y, 40.0f, 0.01f);
  EXPECT_NEAR(EulerAngles(clip.Sample(t, 3)).y, 20.0f, 0.01f);  // on its way back for the loop
}

// A two-bone arm: a skinned box along x from the shoulder, bending at the elbow.
class SkinnedArm : public HeadlessWorld {
 protected:
  Node* figure = nullptr;
  Node* shoulder = nullptr;
  Node* elbow = nullptr;
  SkinnedMeshRenderer* renderer = nullptr;
  Animator* animator = nullptr;

  void SetUp() override {
    HeadlessWorld::SetUp();
    figure = world->CreateNode("Figure");
    figure->SetPosition(vec3(0, 0, 10));
    shoulder = figure->CreateChild("Shoulder");
    elbow = shoulder->CreateChild("Elbow");
    elbow->SetLocalPosition(vec3(1, 0, 0));
    renderer = figure->Add<SkinnedMeshRenderer>();
    renderer->mesh = Primitives::Box(vec3(2, 0.2f, 0.2f));
    renderer->bones = {shoulder, elbow};
    renderer->CaptureBindPoses();
    animator = figure->Add<Animator>();
    animator->bones = {shoulder, elbow};
    animator->renderers = {renderer};
    animator->CaptureBindPose();
  }
};

TEST_F(SkinnedArm, SkinMatricesMoveVerticesWithTheirBones) {
  std::vector<mat4> skin;
  ASSERT_TRUE(renderer->SkinMatrices(skin));
  ASSERT_EQ(skin.size(), 2u);
  // Bind pose: nothing moves.
  EXPECT_LT(glm::distance(vec3(skin[1] * vec4(2, 0, 0, 1)), vec3(2, 0, 0)), 1e-5f);
  // Elbow turned 90° about +y: the hand end (2, 0, 0) swings to (1, 0, −1); the shoulder's
  // vertices stay put. The whole figure moving does not change the skin (the model matrix does).
  elbow->SetLocalRotation(AngleAxis(90, kUp));
  figure->SetPosition(vec3(5, 1, 3));
  ASSERT_TRUE(renderer->SkinMatrices(skin));
  EXPECT_LT(glm::distance(vec3(skin[1] * vec4(2, 0, 0, 1)), vec3(1, 0, -1)), 1e-4f);
  EXPECT_LT(glm::distance(vec3(skin[0] * vec4(0.5f, 0, 0, 1)), vec3(0.5f, 0, 0)), 1e-5f);
}

TEST_F(SkinnedArm, CulledAnimatorSkipsPosesOffScreenAndResumesInView) {
  Node* cam = world->CreateNode("Camera");
  cam->Add<Camera>();
  animator->cullingMode = AnimatorCulling::CullUpdateTransforms;
  animator->clip.length = 2;
  animator->clip.tracks.push_back({1, {{0.0f, Euler(0, 0, 0)}, {1.0f, Euler(0, 60, 0)}}});
  // Looking away: one pose so it never shows its bind pose, then nothing.
  cam->SetRotation(LookRotation(-kForward));
  Frames(10);
  EXPECT_FALSE(renderer->IsVisible());
  EXPECT_EQ(animator->PoseCount(), 1);
  quat frozen = elbow->LocalRotation();
  // Turned towards it: it is posed again from the next frame.
  cam->SetRotation(LookRotation(kForward));
  Frames(10);
  EXPECT_TRUE(renderer->IsVisible());
  EXPECT_GE(animator->PoseCount(), 9);
  EXPECT_GT(Angle(elbow->LocalRotation() * kRight, frozen * kRight), 1.0f);
  // In view, but on frames the host will not draw: nobody sees it, so it waits.
  world->SetFrameDrawn(false);
  int seen = animator->PoseCount();
  Frames(5);
  EXPECT_FALSE(renderer->IsVisible());
  EXPECT_EQ(animator->PoseCount(), seen);
  world->SetFrameDrawn(true);
  Frames(1);
  EXPECT_EQ(animator->PoseCount(), seen + 1);
  // Set to always animate, it poses while unseen too.
  animator->cullingMode = AnimatorCulling::AlwaysAnimate;
  cam->SetRotation(LookRotation(-kForward));
  int before = animator->PoseCount();
  Frames(5);
  EXPECT_EQ(animator->PoseCount(), before + 5);
}

}  // namespace
}  // namespace km::test
