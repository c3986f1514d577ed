#include "content/frontend/FrontendScenes.h"

#include "frontend/LevelSelectManager.h"
#include "frontend/LoadingScreen.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"

namespace km::content {

namespace {
// Screens without a 3D view still need a camera to clear the frame behind the overlay.
void PlainCamera(World& world) {
  auto* camera = world.CreateNode("ScreenCamera")->Add<Camera>();
  camera->isMain = true;
  camera->backgroundColor = vec4(0.05f, 0.06f, 0.08f, 1);
}
}  // namespace

void BuildTrackSelectScene(World& world) {
  PlainCamera(world);
  auto* select = world.CreateNode("LevelSelectManager")->Add<LevelSelectManager>();
  select->garageScene = kGarageScene;
}

void BuildFrontendLoadingScene(World& world) {
  PlainCamera(world);
  BuildLoadingScene(world);
}

}  // namespace km::content
