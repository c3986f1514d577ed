// The front-end screens: building each scene with its first frame, with and without drawing it,
// and the garage's per-frame work while the bike turns.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/GlContext.h"
#include "content/Game.h"
#include "content/frontend/FrontendScenes.h"
#include "frontend/IntroDialogUI.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/core/World.h"
#include "platform/render/Gl.h"
#include "profile/PlayerProfile.h"

namespace {
using namespace km;

// A returning player: no dialogs over the screens, nothing stored in the real data directory.
void ReturningPlayer() {
  SetLogEcho(false);
  static const auto dir = std::filesystem::temp_directory_path() / ("kotamoto-bench-frontend-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Paths::SetDataDir(dir);
  Prefs::Reload();
  PlayerProfile::SaveSkipped();
  IntroDialogUI::shownThisSession = true;
  content::RegisterGame();
  content::RegisterCharacterPicture();
}

const char* kScreens[] = {content::kGarageScene, content::kTrackSelectScene, content::kLoadingScene};

void BM_ScreenBuildAndFirstFrame(benchmark::State& state) {
  ReturningPlayer();
  const char* scene = kScreens[state.range(0)];
  World world;
  for (auto _ : state) {
    world.LoadSceneNow(scene);
    world.RunFrame(1.0 / 60);  // the screen builds before its first frame's ticks
  }
  state.SetLabel(Str("\"", scene, "\": scene build + first frame, no drawing"));
}
BENCHMARK(BM_ScreenBuildAndFirstFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ScreenBuildAndFirstFrameDrawn(benchmark::State& state) {
  ReturningPlayer();
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  app::GlContext gl;
  if (!gl.Open("frontend-bench", 1280, 720, false, false)) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  int w, h;
  gl.DrawableSize(w, h);
  Screen::SetSize(w, h);
  const char* scene = kScreens[state.range(0)];
  World world;
  for (auto _ : state) {
    world.LoadSceneNow(scene);
    world.RunFrame(1.0 / 60);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world.Draw();
    glFinish();
  }
  state.SetLabel(Str("\"", scene, "\": scene build + first frame drawn at 1280x720 (software GL), GPU finished"));
}
BENCHMARK(BM_ScreenBuildAndFirstFrameDrawn)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One garage frame without drawing: the turntable, the name pop, the badge, the UI's pointer pass.
void BM_GarageFrame(benchmark::State& state) {
  ReturningPlayer();
  World world;
  world.LoadSceneNow(content::kGarageScene);
  for (int i = 0; i < 5; ++i) world.RunFrame(1.0 / 60);
  for (auto _ : state) world.RunFrame(1.0 / 60);
  state.SetLabel("per frame in the garage with the bike turning, no drawing");
}
BENCHMARK(BM_GarageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
