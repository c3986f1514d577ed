// Start-up hooks, random numbers, resources and device services.
#include <gtest/gtest.h>

#include <set>

#include "content/Game.h"
#include "frontend/PerfBootstrap.h"
#include "frontend/ScreenOrientationFix.h"
#include "platform/core/Device.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/core/Scenes.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

// Exercises services reached through static calls: start-up hooks, quality and screen settings,
// random numbers, packaged resources and the device. Their state outlives a single test, so the
// tests put it into a known condition first, by resetting or seeding, and some take back what they
// installed. The hooks have to be registered before they can be listed or run, and a second run
// finds nothing left to do.
TEST(StartupHooks, RunOnceBeforeTheFirstScene) {
  content::RegisterGame();
  auto names = StartupHooks::Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "PerfBootstrap"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "ScreenOrientationFix"), names.end());
  EXPECT_GE(StartupHooks::RunOnce(), 2);
  EXPECT_EQ(StartupHooks::RunOnce(), 0);
}

TEST(StartupHooks, PerfBootstrapSetsFrameRateAndCapsShadows) {
  struct Case {
    float before, after;
  };
  // Above the cap, exactly on it and below it: 150 comes down to 90, while 90 and 40 stay as they
  // are, so the cap never raises a shorter distance.
  for (Case c : {Case{150, 90}, Case{90, 90}, Case{40, 40}}) {
    // Without the reset, the frame rate and vsync values left by the previous case would pass the
    // checks even if Init set nothing.
    Quality::ResetForTests();
    Quality::Current().shadowDistance = c.before;
    PerfBootstrap::Init();
    EXPECT_EQ(Quality::Current().vSyncCount, 0);
    EXPECT_EQ(Quality::Current().targetFrameRate, 60);
    EXPECT_FLOAT_EQ(Quality::Current().shadowDistance, c.after);
  }
}

TEST(StartupHooks, ScreenOrientationFixAllowsLandscapeOnly) {
  ScreenOrientationFix::Init();
  EXPECT_EQ(Screen::Orientation(), ScreenOrientation::AutoRotation);
  using O = ScreenOrientation;
  // Held in portrait, the game stays in the landscape it was in; it turns between landscapes.
  EXPECT_EQ(Screen::Resolve(O::Portrait, O::LandscapeLeft), O::LandscapeLeft);
  // The first argument is how the device is held, the second the orientation in use. A portrait
  // hold yields the second, a landscape hold the first.
  EXPECT_EQ(Screen::Resolve(O::PortraitUpsideDown, O::LandscapeRight), O::LandscapeRight);
  EXPECT_EQ(Screen::Resolve(O::LandscapeRight, O::LandscapeLeft), O::LandscapeRight);
  EXPECT_EQ(Screen::Resolve(O::LandscapeLeft, O::LandscapeRight), O::LandscapeLeft);
}

TEST(SharedRandom, RangesHoldTheirBoundsAndRepeatWithASeed) {
  Random::Seed(42);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    // The upper bound of the integer range is left out, so 2 to 7 yields 2, 3, 4, 5 and 6: the
    // five values counted below. The float range may reach its upper bound.
    int v = Random::Range(2, 7);
    ASSERT_GE(v, 2);
    ASSERT_LT(v, 7);
    seen.insert(v);
    float f = Random::Range(-1.5f, 2.5f);
    ASSERT_GE(f, -1.5f);
    ASSERT_LE(f, 2.5f);
  }
  EXPECT_EQ(seen.size(), 5u);
  // An empty range gives back its lower bound.
  EXPECT_EQ(Random::Range(3, 3), 3);
  Random::Seed(9);
  float a = Random::Value();
  Random::Seed(9);
  EXPECT_EQ(a, Random::Value());
}

TEST(SharedRandom, TheLooksGeneratorNeverMovesTheSharedOne) {
  // Smoke that is drawn or left out must not change what the race draws next.
  Random::Seed(5);
  // Declarators are evaluated left to right, so first really is the earlier draw.
  const float first = Random::Value(), second = Random::Value();
  Random::Seed(5);
  EXPECT_EQ(Random::Value(), first);
  // If these draws touched the shared generator, the next value would no longer be second.
  for (int i = 0; i < 100; ++i) Random::Looks::Value();
  EXPECT_EQ(Random::Value(), second);

  // Seeded with the shared one, repeatable, apart from it, and saved and put back with it.
  Random::Seed(5);
  const float looks = Random::Looks::Value();
  EXPECT_NE(looks, first);
  Random::Seed(5);
  // Saved before either generator has drawn. Both are then moved on by one, so the restore has to
  // bring both back for the two checks after it to hold.
  std::any saved = Random::Save();
  EXPECT_EQ(Random::Looks::Value(), looks);
  Random::Value();
  Random::Restore(saved);
  EXPECT_EQ(Random::Looks::Value(), looks);
  EXPECT_EQ(Random::Value(), first);
  float r = Random::Looks::Range(-2.0f, -1.0f);
  EXPECT_GE(r, -2.0f);
  EXPECT_LE(r, -1.0f);
}

TEST(PackagedResources, FoundByNameNeverOutsideTheAssets) {
  EXPECT_TRUE(Resources::FindFile("fonts/DejaVuSans", {".ttf"}).has_value());
  // A name that climbs out of the assets with ".." or starts at the file system's root finds
  // nothing.
  EXPECT_FALSE(Resources::FindFile("../CMakeLists", {".txt"}).has_value());
  EXPECT_FALSE(Resources::FindFile("/etc/passwd").has_value());
  EXPECT_FALSE(Resources::ReadText("no/such/thing").has_value());
  auto object = std::make_shared<int>(5);
  Resources::Put<int>("answer", object);
  EXPECT_EQ(*Resources::Get<int>("answer"), 5);
  EXPECT_EQ(Resources::Get<float>("answer"), nullptr);  // the wrong type finds nothing
}

TEST(PackagedResources, AnObjectPutForLaterIsMadeOnceWhenFirstAskedFor) {
  int made = 0;
  // The maker refers to the local counter, so it must not be run once this test has returned.
  Resources::PutLater<int>("later", [&] { ++made; return std::make_shared<int>(7); });
  EXPECT_TRUE(Resources::Has("later"));
  // Asked with the wrong type first, to show that the maker has not run and that the entry is
  // still there for the right type.
  EXPECT_EQ(Resources::Get<float>("later"), nullptr);  // the wrong type makes nothing either
  EXPECT_EQ(made, 0);
  std::shared_ptr<int> first = Resources::Get<int>("later");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 7);
  // Comparing shared pointers compares addresses, so this is the same object and not an equal
  // copy.
  EXPECT_EQ(Resources::Get<int>("later"), first);
  EXPECT_EQ(made, 1);
  Resources::Forget("later");
  EXPECT_FALSE(Resources::Has("later"));
}

TEST(DeviceServices, IdentityIsStableAndUrlsAreRecorded) {
  std::string id = Device::Id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(Device::Id(), id);
  EXPECT_FALSE(Device::IsMobilePlatform());
  EXPECT_FALSE(Device::PackageId().empty());
  std::string opened;
  Device::SetUrlOpener([&](const std::string& u) { opened = u; return true; });
  EXPECT_TRUE(Device::OpenUrl("market://details?id=x"));
  EXPECT_EQ(opened, "market://details?id=x");
  EXPECT_EQ(Device::LastOpenedUrl(), "market://details?id=x");
  // The opener writes to a local string, so it is taken out before that string goes away.
  Device::SetUrlOpener(nullptr);
}

}  // namespace
}  // namespace km
