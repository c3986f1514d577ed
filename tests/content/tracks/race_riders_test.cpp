// The riders in a real race scene: the player's rider is always posed, the computer riders'
// animators skip poses while unseen, and the player's bike wears the garage's choice.
#include <gtest/gtest.h>

#include "bikes/BikeVariantRandomizer.h"
#include "content/Game.h"
#include "content/bikes/BikeModelBinding.h"
#include "platform/anim/Animator.h"
#include "platform/core/Scenes.h"
#include "profile/GarageSelection.h"
#include "race/RaceParticipant.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

class RaceRiders : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    content::RegisterGame();
  }
};

TEST_F(RaceRiders, OpponentsAnimatorsAreCulledThePlayersIsNotAndTheGarageChoiceIsWorn) {
  GarageSelection::Set(4, 2, 3, 1, 5, 2, 1);
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  Frames(3);
  int opponents = 0;
  for (RaceParticipant* p : world->FindAll<RaceParticipant>()) {
    auto animators = p->GetNode().GetAllInChildren<Animator>(true);
    ASSERT_FALSE(animators.empty());
    for (Animator* a : animators)
      EXPECT_EQ(a->cullingMode, p->isPlayer ? AnimatorCulling::AlwaysAnimate : AnimatorCulling::CullUpdateTransforms);
    if (p->isPlayer) {
      EXPECT_EQ(p->GetNode().Get<content::BikeModelBinding>()->BoundModel(), 4);
      EXPECT_GT(animators.front()->PoseCount(), 0);
    } else {
      ++opponents;
    }
  }
  EXPECT_GT(opponents, 0);
}

}  // namespace
}  // namespace km::test
