#pragma once
// The build's content: every scene, every start-up hook, and what the headless demo runs.
#include <string>
#include <vector>

namespace km::content {

// Registers all scenes (in build order: the first is where the game opens) and start-up hooks.
// Safe to call more than once.
void RegisterGame();
std::string FirstScene();

struct DemoPlan {
  std::string scene;
  bool autopilot = false;
  double seconds = 10;
  std::string screenshotDir = "kotamoto-shots";
  std::vector<long> screenshotFrames;
  bool tour = false;  ///< the menus are played by taps (empty scene: from the first scene)
};
DemoPlan HeadlessDemo();

}  // namespace km::content
