// The system's lifecycle events pushed into a running headless host, as a phone sends them when
// the player switches away and back: the app hears them in order, the preferences reach the disk,
// the audio device stops and starts again, nothing is drawn while away, and a GL context the
// system took meanwhile is back before anyone hears of the return.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/HeadlessHost.h"
#include "app/Lifecycle.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/App.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/core/Resources.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuObjects.h"
#include "platform/render/Texture.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

using App::AppEvent;

class Background : public test::HeadlessWorld {
 protected:
  static constexpr long kShotFrame = 1000;

  void SetUp() override {
    HeadlessWorld::SetUp();
    app::Options o;
    o.headless = true;
    o.width = 64;
    o.height = 64;
    o.screenshots.push_back({"never-written.png", kShotFrame});  // makes the host open its GL context
    ASSERT_TRUE(host.Open(o));
    ASSERT_TRUE(host.CanDraw()) << "no offscreen GL context: the install is incomplete";
    answers = std::make_unique<app::RunAnswers>();  // after the fixture's reset of the app's subscribers
    App::Subscribe([this](AppEvent e) {
      heard.push_back(e);
      if (e == AppEvent::DidEnterForeground) contextOnReturn = gl::ContextAvailable();
    });
  }
  void TearDown() override {
    world.reset();
    HeadlessWorld::TearDown();
  }

  void Push(SDL_EventType type) {
    SDL_Event e{};
    e.type = type;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static std::string PrefsOnDisk() {
    std::ifstream in(Paths::DataDir() / "prefs.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  app::HeadlessHost host;
  std::unique_ptr<app::RunAnswers> answers;
  std::vector<AppEvent> heard;
  bool contextOnReturn = false;
};

TEST_F(Background, AwayAndBackWithTheContextLostMeanwhile) {
  AudioMixer& mixer = world->System<AudioMixer>();
  Prefs::SetString("lastTrack", "GamePlay3");  // set, not yet flushed
  ASSERT_EQ(PrefsOnDisk().find("GamePlay3"), std::string::npos);

  Push(SDL_APP_WILLENTERBACKGROUND);
  Push(SDL_APP_DIDENTERBACKGROUND);
  host.PollEvents();
  EXPECT_EQ(heard, (std::vector<AppEvent>{AppEvent::WillEnterBackground, AppEvent::DidEnterBackground}));
  EXPECT_NE(PrefsOnDisk().find("GamePlay3"), std::string::npos) << "the preferences were not flushed";
  ASSERT_TRUE(mixer.HasDevice()) << "the headless host's silent audio driver gives a device";
  EXPECT_TRUE(mixer.DeviceSuspended());
  EXPECT_FALSE(mixer.DevicePlaying());
  EXPECT_FALSE(host.DrawsFrame(kShotFrame)) << "nothing is drawn in the background";

  // The system takes the context while the game is away, as a phone may.
  host.Gl().DropContext();
  int restorations = gpu::Restorations();
  Push(SDL_APP_WILLENTERFOREGROUND);
  Push(SDL_APP_DIDENTERFOREGROUND);
  host.PollEvents();
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard.back(), AppEvent::DidEnterForeground);
  EXPECT_TRUE(contextOnReturn) << "the return was announced before the context was back";
  EXPECT_EQ(gpu::Restorations(), restorations + 1);
  EXPECT_FALSE(mixer.DeviceSuspended());
  EXPECT_TRUE(mixer.DevicePlaying());
  EXPECT_TRUE(host.DrawsFrame(kShotFrame));

  // A context the system replaced on its own (it says so with a device reset) is taken as new.
  uint64_t generation = gl::ContextGeneration();
  Push(SDL_RENDER_DEVICE_RESET);
  host.PollEvents();
  EXPECT_EQ(gl::ContextGeneration(), generation + 1);
  EXPECT_TRUE(host.CanDraw());
}

TEST_F(Background, LowMemoryLetsGoOfWhatCanBeMadeAgainOnly) {
  auto fromFile = std::make_shared<Texture>(4, 4, false, "fromFile");
  auto generatedOnce = std::make_shared<Texture>(4, 4, false, "generatedOnce");
  auto inUse = std::make_shared<Texture>(4, 4, false, "inUse");
  Resources::PutRebuildable<Texture>("fromFile", fromFile);
  Resources::Put<Texture>("generatedOnce", generatedOnce);
  Resources::PutRebuildable<Texture>("inUse", inUse);
  fromFile.reset();
  generatedOnce.reset();

  LogCapture log;
  Push(SDL_APP_LOWMEMORY);
  host.PollEvents();
  EXPECT_EQ(heard, (std::vector<AppEvent>{AppEvent::LowMemory}));
  EXPECT_EQ(Resources::Get<Texture>("fromFile"), nullptr);
  EXPECT_NE(Resources::Get<Texture>("generatedOnce"), nullptr) << "nothing could make it again";
  EXPECT_EQ(Resources::Get<Texture>("inUse"), inUse) << "someone still holds it";
  EXPECT_TRUE(log.Contains("low memory: 1 cached resource that can be made again"));
}

}  // namespace
}  // namespace km
