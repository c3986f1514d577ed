// The showcase scene through the real command line: a headless run writes a screenshot, and the
// scene's pieces are all drawn on the way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <filesystem>

#include "content/renderlab/RenderLabScene.h"
#include "platform/core/Scenes.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/render/TrailRenderer.h"
#include "tests/platform/render/RenderFixture.h"

namespace km::test {

namespace {
// Clouds drift over it (and a single row can lie under a long cloud), so the sky is told by the
// share of blue along a few rows near the top; a picture with nothing drawn has none.
float BlueShareNearTop(const Texture& png) {
  int blue = 0, n = 0;
  for (int row : {png.Height() - 10, png.Height() - 40, png.Height() - 70})  // rows count from the bottom
    for (int i = 0; i < 32; ++i, ++n) {
      vec4 c = png.GetPixel(png.Width() * (2 * i + 1) / 64, row);
      blue += c.b > c.r + 0.1f;
    }
  return static_cast<float>(blue) / static_cast<float>(n);
}
}  // namespace

TEST(RenderLabRun, HeadlessRunWritesTheScreenshot) {
  auto dir = std::filesystem::temp_directory_path() / ("km_renderlab_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto shot = dir / "lab.png";
  std::filesystem::remove(shot);
  std::string cmd = std::string(KM_KOTAMOTO_BIN) + " --headless --scene RenderLab --frames 120 --data-dir " +
                    dir.string() + " --screenshot " + shot.string() + "@119 > " + (dir / "log.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  SetLogEcho(false);
  auto png = Texture::LoadPng(shot.string());
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->Width(), 1280);
  EXPECT_EQ(png->Height(), 720);
  EXPECT_GT(BlueShareNearTop(*png), 0.25f) << "a blue sky at the top";
  std::filesystem::remove_all(dir);
}

// The window host draws the same scene on screen; a virtual X display stands in for a screen.
TEST(RenderLabRun, WindowHostDrawsTheScene) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) FAIL() << "xvfb-run is not installed (scripts/install-deps brings it)";
  auto dir = std::filesystem::temp_directory_path() / ("km_renderlab_window_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto shot = dir / "window.png";
  std::filesystem::remove(shot);
  std::string cmd = "env -u SDL_VIDEODRIVER xvfb-run -a -s '-screen 0 1280x720x24' " + std::string(KM_KOTAMOTO_BIN) +
                    " --scene RenderLab --frames 30 --data-dir " + dir.string() + " --screenshot " + shot.string() +
                    "@29 > " + (dir / "log.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  SetLogEcho(false);
  auto png = Texture::LoadPng(shot.string());
  ASSERT_NE(png, nullptr) << "see " << (dir / "log.txt").string();
  EXPECT_GT(BlueShareNearTop(*png), 0.25f) << "a blue sky at the top";
  std::filesystem::remove_all(dir);
}

class RenderLabScene : public RenderTest {};

TEST_F(RenderLabScene, EveryFeatureIsDrawn) {
  Scenes::Register("RenderLab", &content::BuildRenderLabScene);
  ASSERT_TRUE(W().LoadSceneNow("RenderLab"));
  Steps(119);
  Frame();
  const RenderStats& s = W().System<RenderSystem>().Stats();
  EXPECT_GE(s.cameras, 1);
  EXPECT_GT(s.shadowCasters, 5);
  EXPECT_GT(s.particles, 20) << "chimney and tyre smoke";
  EXPECT_EQ(s.trails, 1);
  EXPECT_GT(s.visibleRenderers, 5);
  EXPECT_TRUE(W().FindNode("Road")->Get<MeshRenderer>()->IsVisible());
  EXPECT_GT(W().FindFirst<TrailRenderer>()->Points().size(), 20u);
}

}  // namespace km::test
