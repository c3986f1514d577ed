#pragma once
// A World advanced frame by frame with a fixed frame duration, as the headless host does.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/core/App.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"

namespace km::test {

// A fresh, empty data directory per test, so stored preferences never leak between tests.
inline std::filesystem::path FreshDataDir(const std::string& tag) {
  auto dir = std::filesystem::temp_directory_path() /
             ("kotamoto-test-" + tag + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

class HeadlessWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dataDir = FreshDataDir(std::string(info->test_suite_name()) + "-" + info->name());
    Paths::SetDataDir(dataDir);
    Prefs::Reload();
    world = std::make_unique<World>();
  }
  void TearDown() override {
    world.reset();
    AudioClips::CancelBackgroundWork();  // the sound worker may be writing into dataDir
    std::filesystem::remove_all(dataDir);
  }

  void Frame(double dt = 1.0 / 60.0) {
    Input::BeginFrame();
    Input::UpdateAxes(static_cast<float>(dt));
    world->RunFrame(dt);
  }
  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  void Simulate(double seconds, double dt = 1.0 / 60.0) {
    Frames(static_cast<int>(std::lround(seconds / dt)), dt);
  }

  std::filesystem::path dataDir;
  std::unique_ptr<World> world;
};

}  // namespace km::test
