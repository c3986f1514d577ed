// The phone's drawing path run here: the same scenes drawn through the desktop's core profile and
// through OpenGL ES 3.0 look alike, and a GL context lost while a race is in the background comes
// back with the same picture once its objects are made again.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "app/GlContext.h"
#include "app/HeadlessHost.h"
#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "platform/core/App.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Report.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuObjects.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Texture.h"
#include "profile/OnlineNames.h"
#include "race/RaceManager.h"
#include "race/RacePause.h"
#include "race/RaceRescue.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

// What a glance at a picture tells: its mean colour and how much it varies (a blank or
// single-colour frame has no spread).
struct Glance {
  vec3 mean{0};
  float spread = 0;  // standard deviation of the brightness, 0..1
};

Glance Look(const std::vector<uint8_t>& rgba) {
  Glance g;
  size_t n = rgba.size() / 4;
  if (n == 0) return g;
  double sum[3] = {0, 0, 0}, b = 0, b2 = 0;
  for (size_t i = 0; i < n; ++i) {
    double v = 0;
    for (int c = 0; c < 3; ++c) {
      sum[c] += rgba[i * 4 + c];
      v += rgba[i * 4 + c];
    }
    v /= 3 * 255.0;
    b += v;
    b2 += v * v;
  }
  g.mean = vec3(sum[0], sum[1], sum[2]) / static_cast<float>(n * 255.0);
  double m = b / n;
  g.spread = static_cast<float>(std::sqrt(std::max(0.0, b2 / n - m * m)));
  return g;
}

void ExpectAlike(const Glance& core, const Glance& es, const std::string& what) {
  EXPECT_GT(core.spread, 0.05f) << what << ": the core profile drew a blank picture";
  EXPECT_GT(es.spread, 0.05f) << what << ": ES 3.0 drew a blank picture";
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(core.mean[c], es.mean[c], 0.02f) << what << ", channel " << c;
  EXPECT_NEAR(core.spread, es.spread, 0.02f) << what;
}

// Share of pixels that differ by more than a step or two in any channel.
float ShareDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1.0f;
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a[i + c]) - int(b[i + c])) > 2) {
        ++differing;
        break;
      }
  return static_cast<float>(differing) / static_cast<float>(a.size() / 4);
}

bool HasErrors(const LogCapture& log) {
  for (const LogLine& line : log.Lines())
    if (line.level == LogLevel::Error) return true;
  return false;
}

// A hidden offscreen window with a context of the given flavour, a world and a way to draw it.
class FlavourWorld : public HeadlessWorld {
 protected:
  static constexpr int kW = 320, kH = 180;

  void SetUp() override {
    HeadlessWorld::SetUp();
    Report::Clear();
    content::RegisterGame();
  }
  void TearDown() override {
    world.reset();
    gl_.Close();
    HeadlessWorld::TearDown();
  }

  bool Open(gl::Api api) {
    gl_.Close();
    gl::SetApi(api);
    if (!gl_.Open("flavours", kW, kH, false, false)) return false;
    int w, h;
    gl_.DrawableSize(w, h);
    Screen::SetSize(w, h);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    bool es = version && std::string(version).find("OpenGL ES") != std::string::npos;
    EXPECT_EQ(es, api == gl::Api::Es) << version;
    // What the context offers, read afresh for each new one.
    const char* first = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0));
    EXPECT_TRUE(first && gl::HasExtension(first));
    EXPECT_FALSE(gl::HasExtension("GL_KM_no_such_extension"));
    return true;
  }

  std::vector<uint8_t> Draw() {
    glViewport(0, 0, Screen::Width(), Screen::Height());
    glClearColor(0.05f, 0.05f, 0.07f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world->Draw();
    std::vector<uint8_t> rgba(static_cast<size_t>(Screen::Width()) * Screen::Height() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Screen::Width(), Screen::Height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return rgba;
  }

  app::GlContext gl_;
};

using GlFlavours = FlavourWorld;

TEST_F(GlFlavours, ShowcaseScenesDrawAlikeUnderCoreAndEs) {
  struct Case {
    const char* scene;
    int frames;
  };
  for (const Case& c : {Case{"RenderLab", 90}, Case{"UiLab", 10}}) {
    SCOPED_TRACE(c.scene);
    Glance looks[2];
    for (gl::Api api : {gl::Api::Core, gl::Api::Es}) {
      ASSERT_TRUE(Open(api)) << "no offscreen " << gl::ApiName(api) << " context: the install is incomplete";
      world = std::make_unique<World>();
      LogCapture log;
      ASSERT_TRUE(world->LoadSceneNow(c.scene));
      Frames(c.frames);
      looks[api == gl::Api::Es] = Look(Draw());
      EXPECT_FALSE(HasErrors(log)) << "a shader or GL object failed under " << gl::ApiName(api);
      world.reset();
    }
    ExpectAlike(looks[0], looks[1], c.scene);
  }
}

// The race through the real command line, as the phone's path is asked for: --gl es. Both runs
// also go to the background on the way, as a phone's system sends it, and lose their context there.
TEST(GlFlavoursRun, RaceFrameDrawsAlikeUnderCoreAndEs) {
  auto dir = FreshDataDir("gl-flavours-race");
  auto run = [&](const char* api, int& status) {
    std::string base = (dir / api).string();
    std::string cmd = std::string(KM_KOTAMOTO_BIN) + " --headless --gl " + api +
                      " --scene GamePlay1 --autopilot --seed 3 --size 480x270 --background-at 200 --resume-after 10"
                      " --frames 421 --data-dir " + base +
                      "-data --screenshot " + base + ".png@420 > " + base + ".log 2>&1";
    status = std::system(cmd.c_str());
  };
  int coreStatus = -1, esStatus = -1;
  std::thread core([&] { run("core", coreStatus); });
  run("es", esStatus);
  core.join();
  ASSERT_EQ(coreStatus, 0) << "see " << (dir / "core.log");
  ASSERT_EQ(esStatus, 0) << "see " << (dir / "es.log");
  SetLogEcho(false);
  auto core_png = Texture::LoadPng((dir / "core.png").string());
  auto es_png = Texture::LoadPng((dir / "es.png").string());
  ASSERT_TRUE(core_png && es_png);
  ExpectAlike(Look(core_png->Rgba8()), Look(es_png->Rgba8()), "GamePlay1 frame 420");
  std::ifstream in(dir / "es.log");
  std::string esLog((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(esLog.find("GL OpenGL ES 3"), std::string::npos) << "not drawn through ES:\n" << esLog;
  EXPECT_EQ(esLog.find("error: "), std::string::npos) << esLog;
  EXPECT_NE(esLog.find("a new GL context replaced the lost one"), std::string::npos) << esLog;
  EXPECT_NE(esLog.find("race: resumed"), std::string::npos) << esLog;
  std::filesystem::remove_all(dir);
}

// A phone in the middle of a race: the player switches away, the system takes the GL context
// while the game is in the background, and the player comes back. The lifecycle events are pushed
// into a running headless host as the system would send them. Everything on the GPU went with the
// context and is made again from what the CPU side keeps; nothing moves between the last picture
// before and the first after (the race is paused), so they match pixel for pixel.
class ContextLoss : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Report::Clear();
    content::RegisterGame();
    App::Current().headless = true;
    App::Current().autopilot = true;
    App::Current().firstScene = "GamePlay1";
  }
  void TearDown() override {
    Input::ClearScripted();
    Input::SetAxisSmoothing(true);
    world.reset();
    HeadlessWorld::TearDown();
  }
  void Push(SDL_EventType type) {
    SDL_Event e{};
    e.type = type;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  std::vector<uint8_t> Draw() {
    glViewport(0, 0, Screen::Width(), Screen::Height());
    glClearColor(0.05f, 0.05f, 0.07f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world->Draw();
    std::vector<uint8_t> rgba(static_cast<size_t>(Screen::Width()) * Screen::Height() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Screen::Width(), Screen::Height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  app::HeadlessHost host;
};

TEST_F(ContextLoss, MidRaceAwayAndBackTheNextPictureMatchesTheLastOne) {
  gl::SetApi(gl::Api::Es);
  app::Options o;
  o.headless = true;
  o.width = 320;
  o.height = 180;
  o.screenshots.push_back({"never-written.png", 100000});  // the host opens its GL context
  ASSERT_TRUE(host.Open(o));
  ASSERT_TRUE(host.CanDraw()) << "no offscreen ES context: the install is incomplete";
  LogCapture log;
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  Frames(360);  // past "GO!"
  ASSERT_TRUE(RaceManager::Instance() && RaceManager::Instance()->RaceStarted());

  Push(SDL_APP_WILLENTERBACKGROUND);
  Push(SDL_APP_DIDENTERBACKGROUND);
  host.PollEvents();
  ASSERT_TRUE(RacePause::Instance() && RacePause::Instance()->IsPaused()) << "the race goes on in the background";
  Frame();
  std::vector<uint8_t> before = Draw();
  double raceTime = world->GetClock().gameTime;

  host.Gl().DropContext();  // the system takes it
  EXPECT_FALSE(gl::ContextAvailable());
  Frame();
  world->Draw();  // a frame asked for with no context draws nothing and breaks nothing
  int restorations = gpu::Restorations();
  Push(SDL_APP_WILLENTERFOREGROUND);
  Push(SDL_APP_DIDENTERFOREGROUND);
  host.PollEvents();
  ASSERT_TRUE(gl::ContextAvailable());
  EXPECT_EQ(gpu::Restorations(), restorations + 1);
  EXPECT_DOUBLE_EQ(world->GetClock().gameTime, raceTime) << "the paused race moved";

  std::vector<uint8_t> after = Draw();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_GT(Look(after).spread, 0.05f) << "the picture after the new context is blank";
  EXPECT_LT(ShareDiffering(before, after), 0.002f) << "textures, meshes, programs or the UI were not made again";
  EXPECT_FALSE(HasErrors(log));

  // The player resumes, and the race goes on drawing.
  ASSERT_TRUE(RacePause::Instance()->Resume());
  Frames(240);
  // Shoved about by the field, the standing player's bike may be down and being set back on the
  // path: the rescue's veil is a blank picture of its own.
  const Node* player = world->FindNode("PlayerBike");
  const RaceRescue* rescue = player ? player->Get<RaceRescue>() : nullptr;
  for (int i = 0; i < 240 && rescue && rescue->FadeAlpha() > 0; ++i) Frame();
  EXPECT_FALSE(RacePause::Instance()->IsPaused());
  EXPECT_GT(world->GetClock().gameTime, raceTime);
  EXPECT_GT(Look(Draw()).spread, 0.05f);
  EXPECT_GT(world->System<RenderSystem>().Stats().drawCalls, 20);
}

}  // namespace
}  // namespace km::test
