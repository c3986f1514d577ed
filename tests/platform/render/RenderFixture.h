#pragma once
// A hidden offscreen GL window (256 × 256 by default) with a fresh World, for renders that
// are checked pixel by pixel. Frames run with a fixed step; Draw() clears, draws the world and
// reads the picture back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/GlContext.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/core/Node.h"
#include "platform/render/Camera.h"
#include "platform/render/Gl.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"

namespace km::test {

class RenderTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 256;

  void SetUp() override {
    SetLogEcho(false);
    if (!gl_.Open("render test", kSize, kSize, false, false)) FAIL() << "no offscreen GL context: the install is incomplete";
    int w, h;
    gl_.DrawableSize(w, h);
    Screen::SetSize(w, h);
    world_ = std::make_unique<World>();
  }
  void TearDown() override {
    world_.reset();
    gl_.Close();
  }

  World& W() { return *world_; }

  void Steps(int frames, double dt = 1.0 / 60.0) {
    for (int i = 0; i < frames; ++i) world_->RunFrame(dt);
  }

  // One frame of simulation and a draw, then the picture is read back.
  void Frame() {
    world_->RunFrame(1.0 / 60.0);
    Draw();
  }
  void Draw() {
    glViewport(0, 0, Screen::Width(), Screen::Height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world_->Draw();
    pixels_.assign(static_cast<size_t>(Screen::Width()) * Screen::Height() * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Screen::Width(), Screen::Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }

  // Colour 0..1 at a pixel, x from the left, y from the bottom.
  vec3 Pixel(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * Screen::Width() + x) * 4;
    return vec3(pixels_[i], pixels_[i + 1], pixels_[i + 2]) / 255.0f;
  }
  float Brightness(int x, int y) const {
    vec3 c = Pixel(x, y);
    return (c.r + c.g + c.b) / 3.0f;
  }
  // Mean colour of a square of pixels around (x, y).
  vec3 Mean(int x, int y, int radius = 2) const {
    vec3 sum(0);
    int n = 0;
    for (int yy = y - radius; yy <= y + radius; ++yy)
      for (int xx = x - radius; xx <= x + radius; ++xx) {
        sum += Pixel(xx, yy);
        ++n;
      }
    return sum / static_cast<float>(n);
  }

  app::GlContext gl_;
  std::unique_ptr<World> world_;
  std::vector<unsigned char> pixels_;
};

// A RenderTest that builds its scene from a camera, shapes and a sun, and reads the colour where
// a world point lands.
class RenderSceneTest : public RenderTest {
 protected:
  Camera* AddCamera(const vec3& at, const vec3& lookAt, vec4 background = vec4(0, 0, 0, 1)) {
    Node* n = W().CreateNode("Camera");
    n->SetPosition(at);
    n->LookAt(lookAt);
    cam_ = n->Add<Camera>();
    cam_->clearFlags = CameraClear::SolidColor;
    cam_->backgroundColor = background;
    cam_->farClip = 200;
    return cam_;
  }
  MeshRenderer* AddShape(std::shared_ptr<Mesh> mesh, const vec3& at, std::shared_ptr<Material> m) {
    Node* n = W().CreateNode("Shape");
    n->SetPosition(at);
    auto* r = n->Add<MeshRenderer>();
    r->mesh = std::move(mesh);
    r->SetSharedMaterial(std::move(m));
    return r;
  }
  Light* AddSun(const vec3& direction) {
    Node* n = W().CreateNode("Sun");
    n->SetRotation(LookRotation(glm::normalize(direction), std::abs(direction.y) > 0.99f ? kForward : kUp));
    return n->Add<Light>();
  }
  Environment& Env() { return W().System<RenderSystem>().GetEnvironment(); }
  // The colour where a world point lands through the test camera (mean of 3 × 3 pixels).
  vec3 ColourAt(const vec3& world) const {
    vec3 s = cam_->WorldToScreenPoint(world);
    return Mean(static_cast<int>(s.x), static_cast<int>(s.y), 1);
  }

  Camera* cam_ = nullptr;
};

}  // namespace km::test
