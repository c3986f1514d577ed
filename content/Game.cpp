#include "content/Game.h"

#include "content/proving/ProvingScene.h"
#include "content/renderlab/RenderLabScene.h"
#include "content/sandbox/SandboxScene.h"
#include "content/uilab/UiLabScene.h"
#include "frontend/PerfBootstrap.h"
#include "frontend/ScreenOrientationFix.h"
#include "platform/core/Scenes.h"

namespace km::content {

void RegisterGame() {
  StartupHooks::Register("PerfBootstrap", &PerfBootstrap::Init);
  StartupHooks::Register("ScreenOrientationFix", &ScreenOrientationFix::Init);

  Scenes::Register("Sandbox", &BuildSandboxScene);
  Scenes::Register("RenderLab", &BuildRenderLabScene);
  Scenes::Register("UiLab", &BuildUiLabScene);
  Scenes::Register("Proving", &BuildProvingScene);
}

std::string FirstScene() {
  auto names = Scenes::Names();
  return names.empty() ? std::string() : names.front();
}

DemoPlan HeadlessDemo() {
  DemoPlan plan;
  plan.scene = "Sandbox";
  plan.seconds = 10;
  return plan;
}

}  // namespace km::content
