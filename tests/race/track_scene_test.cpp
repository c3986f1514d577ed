// The race scene of track 1 as the game loads it.
#include <gtest/gtest.h>

#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "content/tracks/TrackScene.h"
#include "platform/camera/VirtualCamera.h"
#include "platform/core/Scenes.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "race/RaceDirectionGuide.h"
#include "race/RaceIntroCinematic.h"
#include "race/RaceLaneMarkings.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

class TrackScene : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    content::RegisterGame();
  }
};

TEST_F(TrackScene, GamePlayOneHoldsEverythingTheRaceNeeds) {
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  auto track = content::LoadTrack(1);
  ASSERT_TRUE(track.has_value());

  Node* path = world->FindNode("RacePath");
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->ChildCount(), track->waypoints.size());
  for (size_t i = 0; i < path->ChildCount(); ++i) EXPECT_EQ(path->Child(i)->Position(), track->waypoints[i]) << i;

  auto participants = world->FindAll<RaceParticipant>();
  ASSERT_EQ(participants.size(), 1u);
  RaceParticipant* player = participants[0];
  EXPECT_TRUE(player->isPlayer);
  ASSERT_EQ(player->route.size(), path->ChildCount());
  for (size_t i = 0; i < path->ChildCount(); ++i) EXPECT_EQ(player->route[i].Get(), path->Child(i));

  auto managers = world->FindAll<RaceManager>();
  ASSERT_EQ(managers.size(), 1u);
  EXPECT_EQ(managers[0]->totalLaps, 5);
  EXPECT_EQ(managers[0]->countdownFrom, 5);
  RaceIntroCinematic* intro = managers[0]->introCinematic.Get();
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->lookTarget.Get(), &player->GetNode());
  ASSERT_NE(intro->gameplayVcam.Get(), nullptr);
  EXPECT_EQ(intro->gameplayVcam->follow.Get(), &player->GetNode());
  EXPECT_NE(world->FindFirst<RaceDirectionGuide>(), nullptr);

  Frame();
  // The countdown has begun the fly-over over the start, above the race camera.
  ASSERT_NE(intro->cinematicCamera.Get(), nullptr);
  EXPECT_TRUE(intro->cinematicCamera->Enabled());
  EXPECT_TRUE(intro->IsRunning());
  EXPECT_GT(intro->cinematicCamera->depth, Camera::Main()->depth);
  EXPECT_TRUE(Camera::Main()->isMain);
  // The racing line is one mesh over the whole lap.
  auto* lanes = world->FindFirst<RaceLaneMarkings>();
  ASSERT_NE(lanes, nullptr);
  Node* dashes = lanes->GetNode().FindChild(RaceLaneMarkings::ChildName);
  ASSERT_NE(dashes, nullptr);
  EXPECT_GT(dashes->Get<MeshRenderer>()->mesh->VertexCount(), 4u * 100);
  // Road, kerbs, ground, city and start line are there to be seen.
  for (const char* name : {"Road", "Ground", "City", "StartLine"}) EXPECT_NE(world->FindNode(name), nullptr) << name;
  EXPECT_GE(world->FindNode("City")->ChildCount(), 40u);
}

TEST_F(TrackScene, TheKeysRideTheBikeFromGoOnwards) {
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  Node* bike = world->FindNode(content::kPlayerBikeName);
  ASSERT_NE(bike, nullptr);
  const vec3 grid = bike->Position();
  Input::SetKey(Key::W, true);  // throttle held through the whole countdown
  Simulate(4.9);  // "GO!" comes five seconds and a frame after the load
  EXPECT_FALSE(RaceManager::Instance()->RaceStarted());
  EXPECT_LT(glm::distance(bike->Position(), grid), 0.5f);  // held on the grid
  Simulate(3.0);
  EXPECT_TRUE(RaceManager::Instance()->RaceStarted());
  EXPECT_GT(bike->Position().z - grid.z, 20.0f);  // up the start straight
  Input::SetKey(Key::W, false);
  MobileInput::MovementLocked = false;
}

TEST_F(TrackScene, AnUnusableTrackBuildsNothing) {
  content::TrackDef broken;
  broken.waypoints = {{0, 0, 0}, {0, 0, 10}};
  LogCapture log;
  EXPECT_FALSE(content::BuildTrackScene(*world, broken));
  EXPECT_TRUE(log.ContainsWarning("no usable race path"));
  EXPECT_TRUE(world->Roots().empty());
}

}  // namespace
}  // namespace km
