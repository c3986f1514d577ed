#include "content/Game.h"

#include "content/GameHooks.h"
#include "content/ads/AdsBootstrap.h"
#include "content/ads/HouseAds.h"
#include "content/audio/GeneratedSounds.h"
#include "content/bikelab/BikeLabScene.h"
#include "content/frontend/FrontendScenes.h"
#include "content/proving/ProvingScene.h"
#include "content/renderlab/RenderLabScene.h"
#include "content/sandbox/SandboxScene.h"
#include "content/tracks/TrackScene.h"
#include "content/uilab/UiLabScene.h"
#include "frontend/LoadingScreen.h"
#include "frontend/PerfBootstrap.h"
#include "frontend/ScreenOrientationFix.h"
#include "frontend/SettingsApply.h"
#include "fx/BgmManager.h"
#include "fx/SpeedLinesFX.h"
#include "platform/core/Resources.h"
#include "platform/core/Scenes.h"
#include "profile/GameProgress.h"
#include "profile/PlayerProfile.h"

namespace km::content {

void RegisterGame() {
  ConnectGameHooks();
  StartupHooks::Register("PerfBootstrap", &PerfBootstrap::Init);
  StartupHooks::Register("ScreenOrientationFix", &ScreenOrientationFix::Init);
  RegisterSounds();
  StartupHooks::Register("BgmManager", &BgmManager::Bootstrap);
  StartupHooks::Register("SpeedLinesFX", &SpeedLinesFX::AutoBootstrap);
  StartupHooks::Register("CharacterPicture", &RegisterCharacterPicture);
  RegisterHouseAds();
  StartupHooks::Register("AdsBootstrap", &AdsBootstrap);
  StartupHooks::Register("Settings", &SettingsApply::Bootstrap);
  StartupHooks::Register("RacingName", [] { PlayerProfile::CheckStoredName(); });

  // The garage comes first: the game opens on it.
  Scenes::Register(kGarageScene, &BuildGarageScene);
  Scenes::Register(kTrackSelectScene, &BuildTrackSelectScene);
  Scenes::Register(kLoadingScene, &BuildFrontendLoadingScene);
  Scenes::Register("Sandbox", &BuildSandboxScene);
  Scenes::Register("RenderLab", &BuildRenderLabScene);
  Scenes::Register("UiLab", &BuildUiLabScene);
  Scenes::Register("Proving", &BuildProvingScene);
  Scenes::Register("BikeLab", &BuildBikeLabScene);
  // One race scene per packaged track file: "GamePlay1" for tracks/track01.json, and so on.
  for (int n = 1; n <= GameProgress::TotalLevels; ++n)
    RegisterTrackScene(n);
}

std::string FirstScene() {
  // The garage is the hub; a build without it opens straight on a race.
  for (const char* hub : {kGarageScene, "GamePlay1"})
    if (Scenes::Has(hub)) return hub;
  auto names = Scenes::Names();
  return names.empty() ? std::string() : names.front();
}

DemoPlan HeadlessDemo() {
  // The whole loop from the garage, by taps: two races on autopilot and back to the garage.
  // The tour ends the run itself; `seconds` only caps one that would never end.
  DemoPlan plan;
  plan.autopilot = true;
  plan.tour = true;
  plan.seconds = 2400;
  plan.screenshotDir = "kotamoto-shots";
  return plan;
}

}  // namespace km::content
