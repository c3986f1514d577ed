// Rain zones switched in a window round the rider, the rain emitter kept over the camera, and the
// race's draw of sky and rain.
#include <gtest/gtest.h>

#include <set>

#include "content/tracks/TrackData.h"
#include "content/world/TrackWorld.h"
#include "platform/core/Random.h"
#include "platform/render/Environment.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Sky.h"
#include "tests/support/HeadlessWorld.h"
#include "world/RainAreaFollow.h"
#include "world/RainZoneManager.h"
#include "world/TrackAmbianceRandomizer.h"

namespace km {
namespace {

// Counts how often its node is switched on and off.
struct SwitchCounter : Behaviour {
  // Both directions add to the one count, so a zone that goes off and comes back on scores two,
  // and a needless off-and-on can't cancel out.
  int switches = 0;
  void OnEnable() override { ++switches; }
  void OnDisable() override { ++switches; }
};

class RainZones : public test::HeadlessWorld {
 protected:
  // Ten zones 50 apart along +x, the target standing at zone `nearest`.
  RainZoneManager* Chain(bool loop, int nearest, int windowEachSide = 2) {
    // Three units past the zone keeps the nearest one unambiguous: for zone 3 the target is at x =
    // 153, 3 from it, 47 from zone 4 and 53 from zone 2.
    target = world->CreateNode("Rider");
    target->SetPosition({nearest * 50.0f + 3, 0, 1});
    Node* holder = world->CreateNode("Zones");
    // The holder sleeps while it is filled, so the manager wakes only once the zones, the target
    // and the window settings are all in place.
    holder->SetActive(false);
    for (int i = 0; i < 10; ++i) {
      Node* z = holder->CreateChild("Zone");
      z->SetPosition({i * 50.0f, 0, 0});
      counters.push_back(z->Add<SwitchCounter>());
    }
    auto* m = holder->Add<RainZoneManager>();
    m->target = target;
    m->loop = loop;
    m->windowEachSide = windowEachSide;
    holder->SetActive(true);
    return m;
  }
  // Indices come out in ascending order however the window wrapped, so the expected lists are
  // written sorted. It reads each zone's own switch, not its parent's.
  std::vector<int> On(RainZoneManager* m) {
    std::vector<int> on;
    for (size_t i = 0; i < m->zones.size(); ++i)
      if (m->zones[i]->ActiveSelf()) on.push_back(static_cast<int>(i));
    return on;
  }
  Node* target = nullptr;
  std::vector<SwitchCounter*> counters;
};

TEST_F(RainZones, TheWindowWrapsWithLoopAndClampsWithout) {
  // With loop, nearest 0 and two each side, the indices -2 and -1 wrap to 8 and 9; without loop
  // they are dropped and only 0, 1, 2 remain.
  struct Case { bool loop; int nearest; int each; std::vector<int> on; };
  const Case cases[] = {
      {true, 0, 2, {0, 1, 2, 8, 9}}, {false, 0, 2, {0, 1, 2}}, {true, 9, 2, {0, 1, 7, 8, 9}},
      {false, 9, 2, {7, 8, 9}},     {true, 5, 0, {5}},         {true, 4, 1, {3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << ", nearest " << c.nearest << ", each side " << c.each);
    world = std::make_unique<World>();
    // The counters point into the world just replaced, so they must go with it.
    counters.clear();
    RainZoneManager* m = Chain(c.loop, c.nearest, c.each);
    EXPECT_EQ(On(m), c.on);  // selected as soon as the manager wakes
    EXPECT_EQ(m->NearestZone(), c.nearest);
  }
}

TEST_F(RainZones, ZonesSwitchOnlyWhenTheNearestZoneChanges) {
  RainZoneManager* m = Chain(true, 3);
  // Lets the switching of the start settle before the baseline is taken.
  Frames(3);
  auto total = [&] {
    int n = 0;
    for (auto* c : counters) n += c->switches;
    return n;
  };
  const int settled = total();
  // Riding about inside zone 3's neighbourhood: nothing is switched.
  for (float x : {140.0f, 165.0f, 170.0f, 152.0f}) {
    // Zone 3 stands at x = 150 and its neighbours 50 away, so it stays nearest from 125 to 175;
    // all four places lie within that.
    target->SetPosition({x, 0, 4});
    Simulate(0.5);
  }
  EXPECT_EQ(total(), settled);
  // On to zone 4: zone 1 goes off, zone 6 comes on, the rest are left alone.
  target->SetPosition({201, 0, 0});
  Simulate(0.3);
  EXPECT_EQ(On(m), (std::vector<int>{2, 3, 4, 5, 6}));
  // The window moves from 1-5 to 2-6: one switch off plus one on makes two. A manager that cleared
  // and reselected everything would score far more.
  EXPECT_EQ(total(), settled + 2);
  // Switched off and on again, the manager starts over from all-off.
  m->SetEnabled(false);
  // No frame runs before the check, so enabling must itself select the window, even though the
  // target has not moved and the nearest zone is the same.
  m->SetEnabled(true);
  EXPECT_EQ(On(m), (std::vector<int>{2, 3, 4, 5, 6}));
}

TEST_F(RainZones, WithoutATargetTheZonesWaitAndTheSelectionCatchesUp) {
  Node* holder = world->CreateNode("Zones");
  for (int i = 0; i < 4; ++i) holder->CreateChild("Zone")->SetPosition({i * 50.0f, 0, 0});
  auto* m = holder->Add<RainZoneManager>();
  // Here the holder is awake from the start, so the zones are gathered as the manager is added,
  // before it has a target.
  ASSERT_EQ(m->zones.size(), 4u);
  Frames(5);
  EXPECT_TRUE(On(m).empty());
  Node* rider = world->CreateNode("Rider");
  rider->SetPosition({150, 0, 0});
  m->target = rider;
  Simulate(0.3);
  // The rider is at zone 3, the last. Zone 0 can be on only by wrapping round, or through a window
  // at least three wide on each side.
  EXPECT_EQ(On(m), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(RainZones, TheRainEmitterStaysOverItsTargetLevelAndUnturned) {
  Node* camera = world->CreateNode("Camera");
  // The camera is tilted and turned on all three axes, so any rotation passed on to the emitter
  // would show.
  camera->SetPose({10, 4, -3}, Euler(20, 70, 5));
  auto* follow = world->CreateNode("Rain")->Add<RainAreaFollow>();
  follow->target = camera;
  follow->worldHeight = 12;
  Frame();
  EXPECT_EQ(follow->GetNode().Position(), vec3(10, 12, -3));
  EXPECT_EQ(follow->GetNode().Rotation(), kIdentity);
  // From here the height comes from the camera (7) instead of worldHeight (12).
  follow->followHeight = true;
  camera->SetPosition({-5, 7, 8});
  Frame();
  EXPECT_EQ(follow->GetNode().Position(), vec3(-5, 7, 8));
}

class Ambience : public test::HeadlessWorld {
 protected:
  // Each call makes a fresh pair of nodes and points `rain` at the new one; a test that calls it
  // repeatedly leaves the earlier pair in the world unless it destroys them.
  TrackAmbianceRandomizer* Make(float chance) {
    rain = world->CreateNode("Rain");
    auto* a = world->CreateNode("Ambience")->Add<TrackAmbianceRandomizer>();
    a->rain = rain;
    a->rainChance = chance;
    return a;
  }
  Node* rain = nullptr;
};

TEST_F(Ambience, TheRainChanceHoldsOverManySeeds) {
  for (float chance : {0.0f, 0.35f, 1.0f}) {
    SCOPED_TRACE(chance);
    TrackAmbianceRandomizer* a = Make(chance);
    int rainy = 0;
    const int runs = 4000;
    for (int seed = 0; seed < runs; ++seed) {
      // A fixed seed for each run makes the tally repeatable.
      Random::Seed(static_cast<uint64_t>(seed) * 7919u + 1u);
      a->Randomize();
      rainy += rain->ActiveSelf();
    }
    // At a chance of 0.35 the spread over 4000 draws is about 0.0075, so 0.03 is some four times
    // that.
    EXPECT_NEAR(static_cast<float>(rainy) / runs, chance, 0.03f);
    // The tolerance alone would let through nearly 120 wrong runs, so the two certain cases are
    // held tighter.
    if (chance == 0.0f) {
      EXPECT_EQ(rainy, 0);
    }
    if (chance == 1.0f) {
      EXPECT_GE(rainy, runs - 1);  // a draw of exactly 1 would stay dry
    }
  }
}

TEST_F(Ambience, EverySkyOfTheListComesUpAndAnEmptySlotKeepsTheScenesSky) {
  Environment& env = world->System<RenderSystem>().GetEnvironment();
  const auto night = Sky::Preset(SkyPreset::Night), dusk = Sky::Preset(SkyPreset::Dusk);
  TrackAmbianceRandomizer* a = Make(0);
  a->skyboxes = {night, dusk, nullptr};
  std::map<const Material*, int> seen;
  for (int seed = 0; seed < 300; ++seed) {
    Random::Seed(static_cast<uint64_t>(seed) + 11u);
    // An empty slot leaves the sky as it is, so without this reset the previous run's sky would be
    // counted again. The ambient value of 9 is a marker that shows whether the light was
    // recomputed.
    env.sky = Sky::Preset(SkyPreset::ClearDay);
    env.ambientSky = vec3(9);
    a->Randomize();
    ++seen[env.sky.get()];
    // The ambient light is worked out again from the sky drawn (or left when it stayed).
    if (env.sky != Sky::Preset(SkyPreset::ClearDay)) {
      EXPECT_NE(env.ambientSky, vec3(9));
    }
  }
  EXPECT_EQ(seen.size(), 3u);
  // A third of 300 is 100, and the spread is about 8, so 60 leaves ample room.
  EXPECT_GT(seen[Sky::Preset(SkyPreset::ClearDay).get()], 60);  // the empty slot's third
  a->updateAmbientLighting = false;
  // With a single sky in the list the draw is certain, so no seed is needed.
  a->skyboxes = {night};
  env.ambientSky = vec3(9);
  a->Randomize();
  EXPECT_EQ(env.sky, night);
  EXPECT_EQ(env.ambientSky, vec3(9));
}

TEST_F(Ambience, RainFallsOnlyFromAnOvercastOrADuskSkyOnEveryTrackAndStillAsOftenAsTheTrackSays) {
  Environment& env = world->System<RenderSystem>().GetEnvironment();
  const std::set<const Material*> rainSkies = {Sky::Preset(SkyPreset::Overcast).get(), Sky::Preset(SkyPreset::Dusk).get()};
  const int runs = 1000;
  for (int number = 1; number <= 20; ++number) {
    std::optional<content::TrackDef> loaded = content::LoadTrack(number);
    ASSERT_TRUE(loaded) << "track " << number;
    const content::TrackDef& track = *loaded;
    SCOPED_TRACE(testing::Message() << "track " << track.number);
    TrackAmbianceRandomizer* a = Make(0);
    content::ConfigureAmbience(*a, track, "");
    std::set<const Material*> listed;
    for (const auto& sky : a->skyboxes) listed.insert(sky.get());
    int rainy = 0;
    for (int seed = 0; seed < runs; ++seed) {
      Random::Seed(static_cast<uint64_t>(seed) * 7919u + 3u);
      a->Randomize();
      // Only dry runs are held to the track's list; a rainy one may show any sky of rainSkies,
      // listed or not.
      if (!rain->ActiveSelf()) {
        ASSERT_TRUE(listed.count(env.sky.get())) << "a dry race keeps to the track's own skies";
        continue;
      }
      ++rainy;
      ASSERT_TRUE(rainSkies.count(env.sky.get())) << "rain from a sky that cannot rain, seed " << seed;
    }
    // Choosing a sky that can rain must not shift the odds: the share of rainy runs still has to
    // match the track's own chance.
    EXPECT_NEAR(static_cast<float>(rainy) / runs, track.rainChance, 0.05f);
    world->Destroy(&a->GetNode());
    world->Destroy(rain);
    Frame();
  }
  // A sky asked for by name stays, and rains only when it can.
  for (const char* sky : {"ClearDay", "Overcast"}) {
    TrackAmbianceRandomizer* a = Make(0);
    content::ConfigureAmbience(*a, *content::LoadTrack(1), sky);
    // Compares two truths: the chance must be zero for ClearDay and above zero for Overcast.
    EXPECT_EQ(a->rainChance > 0, std::string(sky) == "Overcast");
  }
}

}  // namespace
}  // namespace km
