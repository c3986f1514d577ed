#include "content/Game.h"

#include "content/audio/GeneratedSounds.h"
#include "content/proving/ProvingScene.h"
#include "content/renderlab/RenderLabScene.h"
#include "content/sandbox/SandboxScene.h"
#include "content/tracks/TrackScene.h"
#include "content/uilab/UiLabScene.h"
#include "frontend/LoadingScreen.h"
#include "frontend/PerfBootstrap.h"
#include "frontend/ScreenOrientationFix.h"
#include "fx/BgmManager.h"
#include "fx/SpeedLinesFX.h"
#include "platform/core/Resources.h"
#include "platform/core/Scenes.h"
#include "profile/GameProgress.h"

namespace km::content {

void RegisterGame() {
  StartupHooks::Register("PerfBootstrap", &PerfBootstrap::Init);
  StartupHooks::Register("ScreenOrientationFix", &ScreenOrientationFix::Init);
  RegisterSounds();
  StartupHooks::Register("BgmManager", &BgmManager::Bootstrap);
  StartupHooks::Register("SpeedLinesFX", &SpeedLinesFX::AutoBootstrap);

  Scenes::Register("Sandbox", &BuildSandboxScene);
  Scenes::Register("RenderLab", &BuildRenderLabScene);
  Scenes::Register("UiLab", &BuildUiLabScene);
  Scenes::Register("Proving", &BuildProvingScene);
  Scenes::Register("Loading", &BuildLoadingScene);
  // One race scene per packaged track file: "GamePlay1" for tracks/track01.json, and so on.
  for (int n = 1; n <= GameProgress::TotalLevels; ++n)
    if (Resources::FindFile(TrackResourceName(n)))
      Scenes::Register(GameProgress::SceneForLevel(n), [n](World& world) { BuildTrackSceneFromFile(world, n); });
}

std::string FirstScene() {
  // The garage is the hub once it exists; until then the game opens straight on a race.
  for (const char* hub : {"Garage", "GamePlay1"})
    if (Scenes::Has(hub)) return hub;
  auto names = Scenes::Names();
  return names.empty() ? std::string() : names.front();
}

DemoPlan HeadlessDemo() {
  // A whole race of track 1 on autopilot; the race ends the run a few seconds after the finish,
  // and `seconds` only caps a race that would never end.
  DemoPlan plan;
  plan.scene = "GamePlay1";
  plan.autopilot = true;
  plan.seconds = 1200;
  plan.screenshotDir = "kotamoto-shots";
  plan.screenshotFrames = {30, 200, 600, 2400};
  return plan;
}

}  // namespace km::content
