#pragma once
// The offscreen picture the cameras draw into, and the pass that puts it on the screen.
//
//   cameras ──► SceneTarget (render scale × screen, holding what the screen shows: the shaders
//               light in linear terms and encode; multisampled where the level asks and the
//               context offers)
//           ──► (multisampled: resolved into a texture)
//           ──► EdgeSmoothingPass: smooths stair-stepped edges and scales to the screen, once
//               per screen pixel
//           ──► the UI, drawn after at full resolution
//
// The scene's depth can be copied into a texture between the opaque and the transparent things,
// for particles that fade where they meet the world.
//
// Both keep to the contract of GpuObjects.h: after a context loss they are made again from their
// size and formats (and the shader source) on next use; names of a lost context are forgotten.
#include <cstdint>
#include <string>

#include "platform/render/GpuObjects.h"

namespace km {

class SceneTarget {
 public:
  struct Config {
    int width = 0, height = 0;
    bool srgb = false;  // linear light stored as sRGB (the framebuffer encodes, sampling decodes)
    int samples = 0;    // 0 or 1: one sample per pixel
    bool operator==(const Config&) const = default;
  };
  SceneTarget() = default;
  SceneTarget(const SceneTarget&) = delete;
  SceneTarget& operator=(const SceneTarget&) = delete;
  ~SceneTarget();

  // Makes the target (again) when the config changed. False, logged once per config, when the
  // driver refuses it; the renderer then draws straight to the screen.
  bool Ensure(const Config& config);
  const Config& Made() const { return made_; }
  int Samples() const { return samples_; }
  unsigned DrawFramebuffer() const { return fbo_; }  // where the cameras draw
  // Multisampled: resolves into the colour texture. Either way the texture then holds the picture.
  void Resolve();
  unsigned ColorTexture() const { return color_; }
  unsigned ColorFramebuffer() const { return resolveFbo_ ? resolveFbo_ : fbo_; }  // reads the texture
  // Copies the depth drawn so far into DepthTexture() and binds the draw framebuffer again.
  bool CopyDepth();
  unsigned DepthTexture() const { return depthTex_; }
  void Release();

  // Whether sRGB writes must be switched on by hand (desktop GL; OpenGL ES always encodes).
  static bool NeedsSrgbSwitch();

 private:
  bool Build(const Config& c);
  GpuGeneration gen_;
  Config made_, refused_;
  int samples_ = 0;
  unsigned fbo_ = 0, msColor_ = 0, depthRb_ = 0;  // drawn into
  unsigned color_ = 0, resolveFbo_ = 0;            // the picture as a texture
  unsigned depthTex_ = 0, depthFbo_ = 0;           // the copied depth
};

class EdgeSmoothingPass {
 public:
  EdgeSmoothingPass() = default;
  EdgeSmoothingPass(const EdgeSmoothingPass&) = delete;
  EdgeSmoothingPass& operator=(const EdgeSmoothingPass&) = delete;
  ~EdgeSmoothingPass();
  // Draws the picture in `sceneTexture` (sw × sh texels, as the screen shows it) over the whole
  // of framebuffer 0 (dw × dh pixels), smoothed. False when the program could not be built.
  bool Draw(unsigned sceneTexture, int sw, int sh, int dw, int dh);
  // The fragment stage without its version line, for the compile checks of both GL dialects.
  static const char* FragmentSource();
  // What goes between the version line and the fragment stage on the current context: the
  // gathering form where the context has it, else nothing.
  static std::string GatherLines();
  static const char* VertexSource();

 private:
  GpuGeneration gen_;
  bool failed_ = false;
  unsigned program_ = 0, vao_ = 0;
  int texelLoc_ = -1, sceneLoc_ = -1;
};

}  // namespace km
