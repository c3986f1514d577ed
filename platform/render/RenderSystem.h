#pragma once
// The renderer: a world system that, after all late ticks, works out what each camera sees
// (frustum culling, which sets Renderer::IsVisible), and in the draw step draws every live camera
// in depth order: clear (or sky), opaque things front to back, particles, trails and other
// transparent things back to front (with their sorting bias), lit by one directional light with
// a shadow map limited by the quality settings' shadow distance, under the scene's fog.
// Creating it, or anything it draws, never calls GL; only OnDraw does, with a context current.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawProfile.h"
#include "platform/render/Environment.h"
#include "platform/render/ShaderWarmup.h"

namespace km {

class Renderer;
class Camera;
class ParticleEmitter;
class TrailRenderer;

struct RenderStats {
  int cameras = 0;
  int drawCalls = 0;
  long triangles = 0;
  int visibleRenderers = 0;
  int culledRenderers = 0;
  int shadowCasters = 0;
  int particles = 0;
  int trails = 0;
};

class RenderSystem final : public WorldSystem {
 public:
  explicit RenderSystem(World& world);
  ~RenderSystem() override;
  int Order() const override { return 0; }
  void OnAfterLateTick(World& world) override;
  void OnDraw(World& world) override;
  void OnSceneUnloading(World& world) override;

  // The system of the current world, created on first use; nullptr without a world.
  static RenderSystem* Current();

  // Whether the next draw paints every pixel of the screen before anything is laid over it (the
  // first camera drawn clears the whole screen, or the scene stretched over it does): a host's
  // own clear would then be work for nothing, and a software renderer pays for every pixel.
  bool PaintsWholeScreen() const;

  Environment& GetEnvironment() { return environment_; }
  const RenderStats& Stats() const { return stats_; }
  // On a software renderer, finish queued drawing before the shadow map pass. It once halved
  // the shadowed frame there (the host's clear of the screen was redone under the camera's pass:
  // 88 ms a frame without the wait, 47 with it, 200,000 triangles at 1280 × 720). With the
  // scene drawn offscreen and no clear left for nothing, the wait gains nothing on that scene and
  // costs a race at Medium about 4 % of its frame rate: the map's casters can no longer be sent
  // while the last frame is still being drawn. Off unless a host finds it worth it again.
  bool finishBeforeShadowMap = false;
  int shadowMapSize = 1024;  // texels along each side (a phone's budget; 2048 costs four times the fill)
  // The map's size at the quality's shadow map scale: whole blocks of 64 texels, at least a
  // quarter of shadowMapSize and at most all of it.
  int ShadowMapSizeFor(float scale) const;
  // Profiling: the renderer is made to finish after each opaque draw (in the frame's own order,
  // so what is hidden stays hidden), and the time and pixels are charged to its material (the
  // shadow map and the sky count as "shadow map" and "sky"). Slows every frame.
  bool profileMaterials = false;
  // Cost per material (name, else the shader's and texture's): time, draws, triangles and pixels
  // shaded, summed over the frames drawn while profiling.
  const std::map<std::string, DrawCost>& MaterialCosts() const { return materialCosts_; }

  // Registration, by the drawn behaviours themselves when they are switched on and off.
  void Add(Renderer* r);
  void Remove(Renderer* r);
  void Add(ParticleEmitter* e);
  void Remove(ParticleEmitter* e);
  void Add(TrailRenderer* t);
  void Remove(TrailRenderer* t);
  size_t RendererCount() const { return renderers_.size(); }
  // The shader variants the scene's renderers, effects and sky draw with under `quality`, each
  // once: what a warm-up needs to build and no more (on a software renderer a program costs
  // about a megabyte for the rest of the run). Walks every renderer: for a scene's start only.
  std::vector<ShaderVariant> VariantsInUse(const Quality::Settings& quality) const;
  // The views of the last frame, taken after its late ticks: Renderer::IsVisible asks these.
  uint64_t CullGeneration() const { return cullGeneration_; }
  bool SeenInLastFrame(const Bounds& worldBounds) const;

  struct Gpu;

 private:
  struct RenderTarget {
    unsigned fbo;  // 0: the screen
    int width, height;
    bool srgb = false;  // stores linear light as sRGB: the scene target before the edge pass
  };
  void TakeViews();
  void Cull();
  void DrawCamera(Camera& camera, const RenderTarget& target);
  // The passes of one camera, in the order DrawCamera runs them.
  struct CameraPass;
  void BeginCamera(CameraPass& pass);
  void DrawShadowMap(CameraPass& pass);
  void DrawShadowCasters(const mat4& lightViewProjection, const Frustum& lightFrustum, const Frustum& seen,
                         float texel, const vec3& lightDirection);
  void ClearView(CameraPass& pass);
  void Gather(CameraPass& pass);
  void DrawOpaque(CameraPass& pass, DrawProfile& timer);
  void DrawSky(CameraPass& pass, DrawProfile& timer);
  void CopyDepthForSoftParticles(CameraPass& pass, DrawProfile& timer);
  void DrawTransparent(CameraPass& pass, DrawProfile& timer);

  World& world_;
  Environment environment_;
  RenderStats stats_;
  std::map<std::string, DrawCost> materialCosts_;
  std::vector<Frustum> views_;
  uint64_t cullGeneration_ = 1;
  std::vector<Renderer*> renderers_;
  std::vector<ParticleEmitter*> emitters_;
  std::vector<TrailRenderer*> trails_;
  std::unique_ptr<Gpu> gpu_;
};

}  // namespace km
