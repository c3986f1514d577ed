// The race scene of track 1 as the game loads it.
#include <gtest/gtest.h>

#include <set>

#include "bikes/MobileInput.h"
#include "bikes/BikeAI.h"
#include "bikes/EnemyBikeController.h"
#include "content/Game.h"
#include "content/tracks/TrackScene.h"
#include "platform/camera/VirtualCamera.h"
#include "platform/core/Scenes.h"
#include "platform/nav/Navigation.h"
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

  // The player and a computer rider on each other grid slot, every one riding the race path.
  auto participants = world->FindAll<RaceParticipant>();
  ASSERT_EQ(participants.size(), track->grid.size());
  RaceParticipant* player = participants[0];
  EXPECT_TRUE(player->isPlayer);
  for (RaceParticipant* p : participants) {
    ASSERT_EQ(p->route.size(), path->ChildCount());
    for (size_t i = 0; i < path->ChildCount(); ++i) EXPECT_EQ(p->route[i].Get(), path->Child(i));
    if (p == player) continue;
    EXPECT_FALSE(p->isPlayer);
    auto* ai = p->GetNode().Get<BikeAI>();
    ASSERT_NE(ai, nullptr) << p->GetNode().Name();
    EXPECT_EQ(ai->controller.Get(), p->GetNode().Get<EnemyBikeController>());
    EXPECT_EQ(ai->raceParticipant.Get(), p);
    ASSERT_EQ(ai->route.size(), path->ChildCount());
    for (size_t i = 0; i < path->ChildCount(); ++i) EXPECT_EQ(ai->route[i].Get(), path->Child(i));
  }
  std::set<std::pair<float, float>> slots;
  for (RaceParticipant* p : participants) slots.insert({p->GetNode().Position().x, p->GetNode().Position().z});
  for (const auto& slot : track->grid) EXPECT_TRUE(slots.count({slot.position.x, slot.position.z})) << slot.position.z;

  // The road is on the navigation mesh: every waypoint and grid slot lies on it.
  ASSERT_NE(Navigation::Mesh(), nullptr);
  vec3 onMesh;
  for (const vec3& w : track->waypoints) EXPECT_TRUE(Navigation::NearestPoint(w, 0.5f, onMesh)) << w.x << "," << w.z;
  for (const auto& slot : track->grid) EXPECT_TRUE(Navigation::NearestPoint(slot.position, 0.5f, onMesh));
  NavPath lap;
  EXPECT_EQ(Navigation::FindPath(track->waypoints[1], track->waypoints[20], lap), NavPathStatus::Complete);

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
  // The city is merged into a mesh per ground tile: a few draws, not one per building.
  EXPECT_GE(world->FindNode("City")->ChildCount(), 3u);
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
  EXPECT_GT(glm::distance(bike->Position(), grid), 20.0f);  // off the back of the grid and away
  Input::SetKey(Key::W, false);
}

TEST_F(TrackScene, ComputerRidersWaitOnTheGridForGoThenRide) {
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  std::vector<EnemyBikeController*> riders = world->FindAll<EnemyBikeController>();
  ASSERT_EQ(riders.size(), 11u);
  std::vector<vec3> grid;
  for (auto* r : riders) grid.push_back(r->GetNode().Position());
  for (int f = 0; f < 290; ++f) {  // "GO!" comes five seconds and a frame after the load
    Frame();
    for (auto* r : riders) {
      ASSERT_TRUE(r->aiBrake) << f;
      ASSERT_EQ(r->aiHorizontal, 0.0f);
      ASSERT_EQ(r->aiVertical, 0.0f);
    }
  }
  EXPECT_FALSE(RaceManager::Instance()->RaceStarted());
  for (size_t i = 0; i < riders.size(); ++i) EXPECT_LT(glm::distance(riders[i]->GetNode().Position(), grid[i]), 0.5f);
  Simulate(4.0);
  EXPECT_TRUE(RaceManager::Instance()->RaceStarted());
  for (size_t i = 0; i < riders.size(); ++i) {
    EXPECT_FALSE(riders[i]->aiBrake);
    EXPECT_GT(riders[i]->GetNode().Position().z - grid[i].z, 20.0f) << riders[i]->GetNode().Name() << " rides away";
  }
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
