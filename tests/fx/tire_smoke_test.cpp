// Tire smoke on real bikes: who gets an emitter, the slide rate, the burnout on the grid, colours
// and the puff image.
#include <gtest/gtest.h>

#include <fstream>

#include "fx/TireSmoke.h"
#include "fx/TireSmokePalette.h"
#include "platform/core/Paths.h"
#include "platform/render/Texture.h"
#include "profile/GarageSelection.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "tests/bikes/BikeFixture.h"

namespace km::test {
namespace {

class Smoke : public BikeWorld {
 protected:
  // A race grid: the manager (countdown from 2) and the player's bike with its participant.
  TireSmoke* PlayerOnGrid(bool withRoad = true) {
    if (withRoad) Road();
    world->CreateNode("RaceManager")->Add<RaceManager>()->countdownFrom = 2;
    Node* bike = Player();
    bike->Add<RaceParticipant>()->isPlayer = true;
    // No TireSmoke is added here: the manager gives one to each participant, so a step must run
    // before Get can find it.
    Frame(kStep);
    return bike->Get<TireSmoke>();
  }
};

// Above a side speed of 8 the rate climbs linearly from 17.5 to 70 at 24, then stays there. A side
// speed of -16 is halfway, (16 - 8) / (24 - 8) = 0.5, and gives 43.75, so its sign does not count.
// Exactly 8 gives nothing, and neither does a forward speed of 5 or a bike off the ground.
TEST_F(Smoke, SlideRateTable) {
  Node* bike = Opponent();
  TireSmoke* smoke = bike->Add<TireSmoke>();
  const struct { float side, forward; bool grounded; float rate; } cases[] = {
      {8.0f, 10, true, 0.0f},     {8.16f, 10, true, 17.5f + 0.01f * 52.5f}, {24.0f, 10, true, 70.0f},
      {40.0f, -10, true, 70.0f},  {-16.0f, 10, true, 17.5f + 0.5f * 52.5f}, {16.0f, 5.0f, true, 0.0f},
      {16.0f, 10, false, 0.0f},
  };
  for (auto c : cases)
    EXPECT_NEAR(smoke->SlideRate(c.side, c.forward, c.grounded), c.rate, 1e-3f)
        << c.side << " " << c.forward << " " << c.grounded;
  // With both ends equal the climb has no width to divide by, and the rate is 0 even at a side
  // speed of 30.
  smoke->fullSlip = smoke->driftThreshold;
  EXPECT_EQ(smoke->SlideRate(30, 10, true), 0.0f);
}

// On a plain node the component turns itself off and makes no emitter. On a bike the emitter is a
// root node simulated in world space, so puffs stay behind as the bike rides on.
TEST_F(Smoke, OnlyBikesGetAnEmitter) {
  Node* post = world->CreateNode("Post");
  TireSmoke* none = post->Add<TireSmoke>();
  Node* opponent = Opponent();
  TireSmoke* smoke = opponent->Add<TireSmoke>();
  Frame(kStep);
  EXPECT_FALSE(none->Enabled());
  EXPECT_EQ(none->Emitter(), nullptr);
  ASSERT_NE(smoke->Emitter(), nullptr);
  EXPECT_EQ(world->FindAll<ParticleEmitter>().size() - 2, 1u);  // the prefab's two skid emitters aside
  EXPECT_EQ(smoke->Emitter()->GetNode().Name(), "TireSmokeFX");
  EXPECT_EQ(smoke->Emitter()->GetNode().Parent(), nullptr);
  EXPECT_EQ(smoke->Emitter()->simulationSpace, SimulationSpace::World);
  EXPECT_EQ(smoke->Emitter()->maxParticles, 45);
  EXPECT_FLOAT_EQ(smoke->Emitter()->startColor.a, 1.0f);
}

TEST_F(Smoke, RaceManagerAddsSmokeToEveryParticipantOnce) {
  world->CreateNode("RaceManager")->Add<RaceManager>();
  Node* a = Opponent(vec3(0, 0.5f, 0));
  a->Add<RaceParticipant>();
  Node* b = Opponent(vec3(5, 0.5f, 0));
  b->Add<RaceParticipant>();
  b->Add<TireSmoke>()->maxRate = 10;  // the scene's own stays
  Frame(kStep);
  EXPECT_EQ(a->GetAll<TireSmoke>().size(), 1u);
  // The count shows that no second one was added, and the rate of 10 that the first was not
  // replaced.
  ASSERT_EQ(b->GetAll<TireSmoke>().size(), 1u);
  EXPECT_EQ(b->Get<TireSmoke>()->maxRate, 10);
}

TEST_F(Smoke, BurnoutOnTheGridUntilGo) {
  TireSmoke* smoke = PlayerOnGrid();
  ASSERT_NE(smoke, nullptr);
  ASSERT_TRUE(smoke->IsPlayerSmoke());
  Throttle(1);
  Frames(30, kStep);
  ParticleEmitter* ps = smoke->Emitter();
  EXPECT_FLOAT_EQ(ps->rateOverTime, 70.0f);
  // The burnout switches the emitter from world to local space, so its puffs move with the
  // emitter.
  EXPECT_EQ(ps->simulationSpace, SimulationSpace::Local);
  Node& bike = *world->FindNode("PlayerBike");
  vec3 back = -bike.Forward();
  // Dropping the height leaves a level direction, so the bike's pitch does not count; 0.99 then
  // allows about 8 degrees of error.
  back.y = 0;
  EXPECT_GT(glm::dot(ps->GetNode().Forward(), glm::normalize(back)), 0.99f);  // blown straight back
  EXPECT_GT(ps->ParticleCount(), 0);
  Frames(100, kStep);  // past "GO!": riding straight ahead, nothing slides
  ASSERT_TRUE(RaceManager::Instance()->RaceStarted());
  Frames(5, kStep);
  EXPECT_FLOAT_EQ(ps->rateOverTime, 0.0f);
}

TEST_F(Smoke, InTheAirOnlyTheBurnoutSmokes) {
  TireSmoke* smoke = PlayerOnGrid(false);  // no road: the ground ray finds nothing
  Throttle(1);
  Frame(kStep);
  ParticleEmitter* ps = smoke->Emitter();
  // The full rate is there in the first step after the throttle opens, although SlideRate gives 0
  // off the ground: the burnout does not depend on being grounded.
  EXPECT_FLOAT_EQ(ps->rateOverTime, 70.0f);
  Node* rear = world->FindNode("WheelB");
  ASSERT_NE(rear, nullptr);
  // With no ground point to use, the emitter sits 0.12 above the rear wheel's node.
  EXPECT_NEAR(glm::distance(ps->GetNode().Position(), rear->Position() + vec3(0, 0.12f, 0)), 0.0f, 0.05f);
}

TEST_F(Smoke, PlayerColourFollowsTheGarageChoice) {
  const struct { bool chosen; int model, livery; vec4 colour; } cases[] = {
      {false, 1, 1, vec4(1)},                      // no garage choice: white
      {true, 2, 1, vec4(0.45f, 0.78f, 1.00f, 1)},  // bike 3
      {true, 2, 2, vec4(1.00f, 0.45f, 0.75f, 1)},  // bike 4
      {true, 3, 2, vec4(0.92f, 0.13f, 0.13f, 1)},  // bike 6 and above: red
      {true, 5, 2, vec4(0.92f, 0.13f, 0.13f, 1)},
  };
  for (auto c : cases) {
    GarageSelection::ResetForTests();
    // The bike number works out as (model - 1) * 2 + livery: model 2 with livery 1 is bike 3, and
    // model 5 with livery 2 is bike 10.
    if (c.chosen) GarageSelection::Set(c.model, c.livery, 1, 1, 1, 1, 1);
    TireSmoke* smoke = PlayerOnGrid();
    EXPECT_EQ(smoke->Emitter()->startColor, c.colour) << c.model << "/" << c.livery;
    // PlayerOnGrid builds a new road, manager and bike for each case, so the last case's are
    // removed first.
    for (Node* root : world->Roots()) world->DestroyImmediate(root);
  }
}

TEST_F(Smoke, PackagedPaletteGivesEachBikeItsOwnColour) {
  auto assets = dataDir / "assets";
  std::filesystem::create_directories(assets);
  {
    std::ofstream out(assets / "TireSmokePalette.json");
    out << "{\"playerColors\": [";
    for (int i = 1; i <= 10; ++i) out << (i > 1 ? "," : "") << "[" << i / 10.0 << ", 0, 0]";
    out << "]}";
  }
  auto previous = Paths::AssetDir();
  Paths::SetAssetDir(assets);
  EXPECT_NEAR(TireSmokePalette::PlayerColor(7).r, 0.7f, 1e-6f);
  EXPECT_NEAR(TireSmokePalette::PlayerColor(10).r, 1.0f, 1e-6f);
  // A number below the first bike takes the first entry, 0.1.
  EXPECT_NEAR(TireSmokePalette::PlayerColor(0).r, 0.1f, 1e-6f);
  // The palette is kept once loaded; without this reset the damaged file would not be read.
  TireSmokePalette::ResetForTests();
  {
    std::ofstream out(assets / "TireSmokePalette.json");
    out << "{\"playerColors\": [[1, 0]]}";  // damaged: the built-in colours serve
  }
  LogCapture log;
  EXPECT_EQ(TireSmokePalette::PlayerColor(2), vec4(0.10f, 0.45f, 0.12f, 1));
  EXPECT_TRUE(log.ContainsWarning("TireSmokePalette"));
  Paths::SetAssetDir(previous);
}

TEST_F(Smoke, PuffImage) {
  auto tex = TireSmoke::CloudTexture();
  ASSERT_EQ(tex->Width(), 128);
  EXPECT_EQ(TireSmoke::CloudTexture(), tex);  // made once, shared
  // The rim sample lies 34 texels from the centre and is still opaque, while the corner, about 90
  // away, is clear.
  vec4 centre = tex->GetPixel(64, 64), corner = tex->GetPixel(0, 0), rim = tex->GetPixel(64, 98);
  EXPECT_NEAR(centre.r, 1.0f, 0.01f);
  EXPECT_NEAR(centre.a, 1.0f, 0.01f);
  EXPECT_NEAR(corner.a, 0.0f, 0.01f);
  EXPECT_NEAR(rim.r, 0.05f, 0.01f);  // the dark rim just inside the top edge
  EXPECT_NEAR(rim.a, 1.0f, 0.01f);
}

}  // namespace
}  // namespace km::test
