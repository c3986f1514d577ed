// The one place that resets the process's shared state for the tests: every test starts from the
// process as a fresh run of the game would have it, and whatever a test registers, seeds or flips
// is put back when it ends. The suite then passes in any order and in one process as well as one
// process per test (CTest), a test that forgets to clean up cannot break the one after it, and no
// fixture or test resets these by hand (a test still may, where a reset is part of what it rides:
// "the next run of the game").
//
// Put back after each test: the scene list and start-up hooks, objects made at run time, sound
// generators, the shared random generator, the collision matrix, and the game's static records
// (garage choice, loading target, movement lock, warm-up flag, the pause, the intro dialog's
// once-per-run flag, online names, the tracks' fastest possible laps, analytics, the tire smoke's
// palette, the quality levels, the bus volumes, app events and input) and the flavour of GL
// (KM_GL's, else core: KM_GL=es draws the whole suite through OpenGL ES). The hooks by which a
// lower folder calls a higher one are connected as the game connects them. Each test also gets
// its own empty data directory, so nothing it stores is seen by another or lands in the
// developer's own data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <any>
#include <filesystem>
#include <string>

#include "bikes/MobileInput.h"
#include "content/GameHooks.h"
#include "frontend/IntroDialogUI.h"
#include "frontend/LoadingScreen.h"
#include "fx/TireSmokePalette.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/App.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/core/Scenes.h"
#include "platform/input/Input.h"
#include "platform/online/AnalyticsLog.h"
#include "platform/physics/Physics.h"
#include "platform/render/GlState.h"
#include "platform/render/QualityStepper.h"
#include "profile/GarageSelection.h"
#include "profile/OnlineNames.h"
#include "profile/PersonalBests.h"
#include "race/RaceManager.h"
#include "race/RacePause.h"

namespace km::test {
namespace {

class ProcessIsolation : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    scenes_ = Scenes::Save();
    hooks_ = StartupHooks::Save();
    resources_ = Resources::Save();
    generators_ = AudioClips::SaveGenerators();
    random_ = Random::Save();
    for (int a = 0; a < Physics::kLayerCount; ++a)
      for (int b = 0; b < Physics::kLayerCount; ++b) ignored_[a][b] = Physics::GetIgnoreLayerCollision(a, b);
    queriesHitTriggers_ = Physics::QueriesHitTriggers();
    dataDir_ = std::filesystem::temp_directory_path() /
               ("kotamoto-unit-" + std::to_string(::getpid()) + "-" + info.test_suite_name() + "-" + info.name());
    std::filesystem::remove_all(dataDir_);
    std::filesystem::create_directories(dataDir_);
    Paths::SetDataDir(dataDir_);
    Prefs::Reload();
    ResetGameRecords();  // gl's among them: KM_GL=es runs every test's drawing through OpenGL ES
    content::ConnectGameHooks();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    Scenes::Restore(scenes_);
    StartupHooks::Restore(hooks_);
    Resources::Restore(resources_);
    AudioClips::RestoreGenerators(generators_);
    Random::Restore(random_);
    for (int a = 0; a < Physics::kLayerCount; ++a)
      for (int b = 0; b < Physics::kLayerCount; ++b) Physics::IgnoreLayerCollision(a, b, ignored_[a][b]);
    Physics::SetQueriesHitTriggers(queriesHitTriggers_);
    ResetGameRecords();
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
    Prefs::Reload();
  }

 private:
  static void ResetGameRecords() {
    GarageSelection::ResetForTests();
    LoadingScreen::Target.clear();
    IntroDialogUI::shownThisSession = false;
    MobileInput::MovementLocked = false;
    RacePause::ResetForTests();
    OnlineNames::ResetForTests();
    PersonalBests::ResetForTests();
    Analytics::ResetForTests();
    TireSmokePalette::ResetForTests();
    Quality::ResetForTests();
    AutoQuality::ResetForTests();
    AudioMixer::ResetBusVolumesForTests();
    App::ResetForTests();
    gl::ResetForTests();
    Input::ResetForTests();
    Input::ClearScripted();
    SetLogEcho(false);
  }

  std::any scenes_, hooks_, resources_, generators_, random_;
  bool ignored_[Physics::kLayerCount][Physics::kLayerCount] = {};
  bool queriesHitTriggers_ = true;
  std::filesystem::path dataDir_;
};

// Registered before main runs, so it wraps every test of the binary whatever runs it.
const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessIsolation);
  return true;
}();

}  // namespace
}  // namespace km::test
