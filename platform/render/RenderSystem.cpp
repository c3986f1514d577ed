#include "platform/render/RenderSystem.h"

// Sections: registration · visibility (after late ticks) · GPU resources · the draw step
// · particles and trails geometry · a camera's passes (shadow map, clear, gather, opaque, sky,
// soft particles' depth, transparent).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/ColorSpace.h"
#include "platform/render/DrawProfile.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/PostProcess.h"
#include "platform/render/Renderer.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/render/Sky.h"
#include "platform/render/SkyDome.h"
#include "platform/render/TrailRenderer.h"

namespace km {

// --- registration ----------------------------------------------------------------------

RenderSystem::RenderSystem(World& world) : world_(world) {}
RenderSystem::~RenderSystem() = default;

RenderSystem* RenderSystem::Current() {
  World* w = World::Current();
  return w ? &w->System<RenderSystem>() : nullptr;
}

namespace {
template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T>
void RemoveFrom(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

void RenderSystem::Add(Renderer* r) { AddOnce(renderers_, r); }
void RenderSystem::Remove(Renderer* r) { RemoveFrom(renderers_, r); }
void RenderSystem::Add(ParticleEmitter* e) { AddOnce(emitters_, e); }
void RenderSystem::Remove(ParticleEmitter* e) { RemoveFrom(emitters_, e); }
void RenderSystem::Add(TrailRenderer* t) { AddOnce(trails_, t); }
void RenderSystem::Remove(TrailRenderer* t) { RemoveFrom(trails_, t); }

void RenderSystem::OnSceneUnloading(World&) { environment_ = Environment(); }

int RenderSystem::ShadowMapSizeFor(float scale) const {
  int full = std::max(shadowMapSize, 64);
  if (!(scale < 1.0f)) return full;  // also when it is not a number
  int size = static_cast<int>(std::lround(static_cast<float>(full) * scale / 64.0f)) * 64;
  return std::clamp(size, std::max(64, full / 4), full);
}

// --- visibility --------------------------------------------------------------------------

// Only the views are taken after the late ticks; each renderer is tested when a frame is drawn
// or when someone asks whether it is visible.
void RenderSystem::OnAfterLateTick(World&) { TakeViews(); }

namespace {
// A camera that clears the whole screen hides every camera drawn before it: those would be
// drawn only to be painted over (the race's own camera under the intro's, a whole scene a frame).
bool ClearsWholeScreen(const Camera& c) {
  bool clearsColour = c.clearFlags == CameraClear::Sky || c.clearFlags == CameraClear::SolidColor;
  return clearsColour && c.viewport.x <= 0 && c.viewport.y <= 0 && c.viewport.x + c.viewport.z >= 1 &&
         c.viewport.y + c.viewport.w >= 1;
}

std::vector<Camera*> CamerasSeen() {
  std::vector<Camera*> cams = Camera::AllInDrawOrder();
  for (size_t i = cams.size(); i-- > 1;) {
    if (ClearsWholeScreen(*cams[i])) {
      cams.erase(cams.begin(), cams.begin() + static_cast<long>(i));
      break;
    }
  }
  return cams;
}
}  // namespace

bool RenderSystem::PaintsWholeScreen() const {
  std::vector<Camera*> cams = CamerasSeen();
  return !cams.empty() && ClearsWholeScreen(*cams.front());
}

void RenderSystem::TakeViews() {
  views_.clear();
  for (Camera* c : CamerasSeen()) views_.push_back(c->GetFrustum());
  ++cullGeneration_;
}

bool RenderSystem::SeenInLastFrame(const Bounds& b) const {
  for (const Frustum& f : views_)
    if (f.Intersects(b)) return true;
  return false;
}

void RenderSystem::Cull() {
  int visible = 0;
  for (Renderer* r : renderers_) {
    bool seen = r->IsLive() && SeenInLastFrame(r->WorldBounds());
    r->SetVisibleFromCulling(seen, cullGeneration_);
    visible += seen ? 1 : 0;
  }
  stats_.visibleRenderers = visible;
  stats_.culledRenderers = static_cast<int>(renderers_.size()) - visible;
}

// --- GPU resources -------------------------------------------------------------------------

namespace {
struct DynVertex {
  vec3 p;
  vec3 n;
  vec2 uv;
  vec4 c;
};

const char* kShadowFragment = R"(
void main() {}
)";

const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (uModel * vec4(aPos, 1.0)); }
)";

std::shared_ptr<Texture> MakeWhite() {
  auto t = std::make_shared<Texture>(2, 2, false, "White");
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) t->SetPixel(x, y, vec4(1));
  return t;
}

// A soft round puff for emitters that bring no material of their own.
std::shared_ptr<Texture> MakeSoftDisc() {
  const int n = 64;
  auto t = std::make_shared<Texture>(n, n, false, "SoftParticle");
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
      float a = Clamp01(1.0f - std::sqrt(dx * dx + dy * dy));
      t->SetPixel(x, y, vec4(1, 1, 1, a * a * (3 - 2 * a)));
    }
  return t;
}
}  // namespace

struct RenderSystem::Gpu {
  uint64_t context = gl::ContextGeneration();
  unsigned skyVao = 0, skyVbo = 0;
  unsigned dynVao = 0, dynVbo = 0;
  unsigned shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;
  // The 3D scene drawn offscreen: smaller than the screen (quality's render scale) and/or for
  // the edge-smoothing pass, which then puts it on the screen.
  SceneTarget scene;
  EdgeSmoothingPass edges;
  SkyDome skyDome;  // the sky of the cheapest level
  unsigned shadowProgram = 0;
  int shadowModelLoc = -1, shadowViewProjLoc = -1;
  bool shadowProgramsTried = false;
  unsigned skinShadowProgram = 0;  // shadow casters that are skinned meshes
  int skinShadowModelLoc = -1, skinShadowViewProjLoc = -1, skinShadowBonesLoc = -1;
  std::vector<mat4> skin;          // bone matrices of the skinned mesh being drawn
  std::shared_ptr<Texture> white = MakeWhite();
  std::shared_ptr<Texture> softDisc = MakeSoftDisc();
  std::shared_ptr<Texture> noise = Sky::Noise();
  std::shared_ptr<Material> defaultParticle;
  std::shared_ptr<Material> defaultTrail;
  std::vector<DynVertex> scratch;
  bool softwareRenderer = false;

  ~Gpu() {
    if (!gl::IsCurrent(context)) return;
    unsigned buffers[] = {skyVbo, dynVbo};
    glDeleteBuffers(2, buffers);
    unsigned arrays[] = {skyVao, dynVao};
    glDeleteVertexArrays(2, arrays);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    if (shadowProgram) glDeleteProgram(shadowProgram);
    if (skinShadowProgram) glDeleteProgram(skinShadowProgram);
  }

  void Create() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string name = renderer ? renderer : "";
    softwareRenderer = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
                       name.find("swrast") != std::string::npos;
    const float tri[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    glGenVertexArrays(1, &skyVao);
    glGenBuffers(1, &skyVbo);
    glBindVertexArray(skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(tri), tri, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);

    glGenVertexArrays(1, &dynVao);
    glGenBuffers(1, &dynVbo);
    glBindVertexArray(dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
    auto attrib = [](GLuint i, GLint size, size_t offset) {
      glEnableVertexAttribArray(i);
      glVertexAttribPointer(i, size, GL_FLOAT, GL_FALSE, sizeof(DynVertex), reinterpret_cast<void*>(offset));
    };
    attrib(0, 3, offsetof(DynVertex, p));
    attrib(1, 3, offsetof(DynVertex, n));
    attrib(2, 2, offsetof(DynVertex, uv));
    attrib(3, 4, offsetof(DynVertex, c));
    glBindVertexArray(0);

    defaultParticle = Material::WithShader("Particles/AlphaBlended");
    defaultParticle->mainTexture = softDisc;
    defaultTrail = Material::WithShader("Sprite/Default");
  }

  // The casters' programs, made the first time a shadow is drawn: a level without shadows never
  // pays the memory a compiled program keeps on a software renderer.
  bool EnsureShadowPrograms() {
    if (shadowProgramsTried) return shadowProgram != 0;
    shadowProgramsTried = true;
    std::string error;
    std::string head = std::string(Shader::VersionLine()) + "\nprecision highp float;\n";
    shadowProgram = Shader::CompileProgram(head + kShadowVertex, head + kShadowFragment, &error);
    if (!shadowProgram) LogError(Str("renderer: the shadow caster program failed: ", error));
    else {
      shadowModelLoc = glGetUniformLocation(shadowProgram, "uModel");
      shadowViewProjLoc = glGetUniformLocation(shadowProgram, "uViewProj");
    }
    skinShadowProgram =
        Shader::CompileProgram(head + SkinnedMeshRenderer::ShadowVertexSource(), head + kShadowFragment, &error);
    if (!skinShadowProgram) LogError(Str("renderer: the skinned shadow caster program failed: ", error));
    else {
      skinShadowModelLoc = glGetUniformLocation(skinShadowProgram, "uModel");
      skinShadowViewProjLoc = glGetUniformLocation(skinShadowProgram, "uViewProj");
      skinShadowBonesLoc = glGetUniformLocation(skinShadowProgram, "uBones");
    }
    return shadowProgram != 0;
  }

  bool EnsureShadowMap(int size) {
    if (shadowTex && shadowSize == size) return shadowFbo != 0;
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadowSize = size;
    if (!ok) {
      LogWarning("renderer: the shadow map framebuffer is incomplete; shadows are off");
      glDeleteFramebuffers(1, &shadowFbo);
      shadowFbo = 0;
    }
    return ok;
  }
};

// --- the draw step -------------------------------------------------------------------------

namespace {

struct FrameLight {
  bool present = false;
  vec3 direction{0, -1, 0};
  vec3 color{0};
  bool shadows = false;
  mat4 shadowMatrix{1};
  float shadowStrength = 0;
  float depthBias = 0;
  float shadowReach = 0;
  float texel = 0;
};

// One thing to draw in a camera's pass.
struct DrawItem {
  enum Kind { MeshPart, Particles, Trail } kind;
  Material* material;
  float sortDistance;
  int queue;
  Renderer* renderer = nullptr;
  int subMesh = 0;
  ParticleEmitter* emitter = nullptr;
  TrailRenderer* trail = nullptr;
  bool small = false;  // bounds within kSmallDrawRadius
};

// World units: the half-diagonal under which an opaque thing is drawn with others of its shader
// rather than strictly in distance order (a bike's part, a rider, a sign; not a building).
constexpr float kSmallDrawRadius = 2.5f;

bool Knows(const Shader& s, const char* keyword) {
  return std::find(s.Keywords().begin(), s.Keywords().end(), keyword) != s.Keywords().end();
}

std::vector<std::string> VariantFor(const Shader& s, bool fog, bool shadows, bool srgbTarget, bool soft) {
  std::vector<std::string> k;
  if (shadows && s.IsLit()) k.push_back("SHADOWS");
  if (fog) k.push_back("FOG");
  if (srgbTarget) k.push_back("SRGB_TARGET");
  if (soft) k.push_back("SOFT");
  if (Quality::Current().surfaceDetail && Knows(s, "DETAIL")) k.push_back("DETAIL");
  return k;
}

// The variant a material is drawn with under the scene's fog and lights.
std::vector<std::string> MaterialVariant(const Material& m, const Environment& env, bool shadows, bool softShadows,
                                         bool srgbTarget, bool soft) {
  const Shader& s = *m.shader;
  std::vector<std::string> variant = VariantFor(s, env.fog && Knows(s, "FOG"), shadows, srgbTarget, soft);
  // Windows lit after dark: only where the material has windows, and only at night.
  if (env.nightLights > 0 && Knows(s, "NIGHT") && m.GetColor("_Detail").w > 0) variant.push_back("NIGHT");
  // The four-tap filter and the film of water only where they show: a software renderer would
  // pay for them at every pixel whatever the shader's branches decide.
  if (softShadows && Knows(s, "SOFT_SHADOWS")) variant.push_back("SOFT_SHADOWS");
  if (env.wetness > 0 && Knows(s, "WET")) variant.push_back("WET");
  return variant;
}

// Casters whose bounds' half-diagonal is under this many shadow texels are left out of the map.
constexpr float kSmallestCasterTexels = 1.0f;

// World units below a caster's foot where its shadow may still land (a kerb, a dip in the road).
constexpr float kShadowDropBelowCaster = 20.0f;

// Whether a caster's shadow can fall where the camera sees, within the shadows' reach: its box
// swept along the light from its top to some way below its foot. The map's square is fitted round
// the whole view, so most of it lies beside and behind what is seen; what stands only there would
// be drawn into the map for nothing.
bool ShadowFallsInView(const Frustum& seen, const Bounds& caster, const vec3& lightDir) {
  if (seen.Intersects(caster)) return true;
  float drop = (caster.Size().y + kShadowDropBelowCaster) / std::max(-lightDir.y, 0.25f);
  Bounds swept = caster;
  swept.Encapsulate(Bounds(caster.center + lightDir * drop, caster.Size()));
  return seen.Intersects(swept);
}

// What the camera sees up to `reach`: the receivers of shadows.
Frustum ViewWithin(const Camera& cam, float reach) {
  float nearZ = std::max(cam.nearClip, 1e-4f);
  mat4 proj = glm::perspectiveLH_NO(Clamp(cam.fieldOfView, 1.0f, 179.0f) * kDeg2Rad, cam.Aspect(), nearZ,
                                    std::max(reach, nearZ + 1e-3f));
  return Frustum::FromMatrix(proj * cam.ViewMatrix());
}

// Fits an orthographic light box around the part of the camera's view within `reach`.
mat4 ShadowViewProjection(const Camera& cam, const vec3& lightDir, float reach, int mapSize, float& depthRange,
                          float& texelSize) {
  mat4 invView = glm::inverse(cam.ViewMatrix());
  float tanY = std::tan(cam.fieldOfView * kDeg2Rad * 0.5f), tanX = tanY * cam.Aspect();
  vec3 corners[8];
  int i = 0;
  for (float z : {cam.nearClip, reach})
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) corners[i++] = vec3(invView * vec4(sx * tanX * z, sy * tanY * z, z, 1));
  vec3 centre(0);
  for (const vec3& c : corners) centre += c / 8.0f;
  float radius = 0;
  for (const vec3& c : corners) radius = std::max(radius, glm::distance(c, centre));
  radius = std::ceil(radius);
  vec3 up = std::abs(lightDir.y) > 0.99f ? kForward : kUp;
  // Snap the centre to whole shadow texels in light space so the shadows do not crawl.
  mat4 lightRot = glm::lookAtLH(vec3(0), lightDir, up);
  vec3 ls = vec3(lightRot * vec4(centre, 1));
  float texel = 2.0f * radius / static_cast<float>(mapSize);
  texelSize = texel;
  ls.x = std::floor(ls.x / texel) * texel;
  ls.y = std::floor(ls.y / texel) * texel;
  centre = vec3(glm::inverse(lightRot) * vec4(ls, 1));
  // Casters up to 100 units towards the light beyond the view still throw their shadows in.
  float back = radius + 100.0f;
  mat4 view = glm::lookAtLH(centre - lightDir * back, centre, up);
  depthRange = back + radius;
  mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.0f, depthRange);
  return proj * view;
}

mat3 NormalMatrix(const mat4& model) { return glm::transpose(glm::inverse(mat3(model))); }

// A material without a name of its own is told by its shader, texture and what it is on.
std::string ProfileName(const Material& m, const Renderer& user) {
  std::string name = m.shader ? m.shader->Name() : "?";
  if (!m.name.empty() && m.name != name) return m.name;
  if (m.mainTexture && !m.mainTexture->Name().empty()) name += " " + m.mainTexture->Name();
  const Node* top = &user.GetNode();
  while (top->Parent()) top = top->Parent();
  return name + " (" + top->Name() + ")";
}

}  // namespace

void RenderSystem::OnDraw(World&) {
  stats_.cameras = stats_.drawCalls = stats_.shadowCasters = stats_.particles = stats_.trails = 0;
  stats_.triangles = 0;
  if (!gl::ContextAvailable()) return;
  if (gpu_ && gpu_->context != gl::ContextGeneration()) gpu_.reset();
  if (!gpu_) {
    gpu_ = std::make_unique<Gpu>();
    gpu_->Create();
  }
  Cull();
  std::vector<Camera*> cams = CamerasSeen();
  int sw = std::max(Screen::Width(), 1), sh = std::max(Screen::Height(), 1);
  RenderTarget target{0, sw, sh};
  Gpu& g = *gpu_;
  const Quality::Settings& q = Quality::Current();
  float scale = Clamp(q.renderScale, 0.25f, 1.0f);
  // One scene target serves both the render scale and the edge pass. The shaders encode to sRGB
  // themselves and the target stores what the screen shows: an sRGB target would make a software
  // renderer decode and filter in floating point at every lookup of the edge pass and encode at
  // every fragment written, for blending that only differs in the soft edges of smoke.
  bool smooth = q.edgeSmoothing;
  if (!cams.empty() && (smooth || scale < 0.999f)) {
    int tw = std::max(1, static_cast<int>(std::lround(sw * scale))), th = std::max(1, static_cast<int>(std::lround(sh * scale)));
    // Several samples a pixel multiply a software renderer's cost by as many: there the edge
    // pass alone smooths the picture.
    int samples = smooth && !g.softwareRenderer ? q.multisamples : 0;
    bool ok = g.scene.Ensure({tw, th, false, samples});
    if (!ok && smooth) {
      smooth = false;
      ok = scale < 0.999f && g.scene.Ensure({tw, th, false, 0});
    }
    if (ok) {
      // Start from what the host cleared the screen to (its clear colour is still set), as a
      // camera drawing over part of it would. A first camera that clears it all does so itself:
      // a second clear would be a whole picture written for nothing (the shadow map's wait makes
      // a software renderer carry out each one).
      target = {g.scene.DrawFramebuffer(), tw, th, false};
      glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
      glDisable(GL_SCISSOR_TEST);
      glViewport(0, 0, tw, th);
      glDepthMask(GL_TRUE);
      if (!ClearsWholeScreen(*cams.front())) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
      smooth = false;
    }
  }
  for (Camera* cam : cams) DrawCamera(*cam, target);
  if (target.fbo) {
    DrawProfile postTimer(profileMaterials, materialCosts_, stats_);
    g.scene.Resolve();
    if (!smooth || !g.edges.Draw(g.scene.ColorTexture(), target.width, target.height, sw, sh)) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, g.scene.ColorFramebuffer());
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glDisable(GL_SCISSOR_TEST);
      glBlitFramebuffer(0, 0, target.width, target.height, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    postTimer.Mark(smooth ? "edge pass" : "scene stretched to the screen");
  }
  // Leave GL as the overlays expect to find it.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, Screen::Width(), Screen::Height());
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

namespace {
struct PassState {
  mat4 viewProj;
  vec3 cameraPos;
  const Environment* env;
  FrameLight light;
  unsigned shadowTex = 0;
  unsigned detailTex = 0;  // the sky noise, on unit 2 for surfaces that vary by position
  unsigned currentProgram = 0;
  bool srgbTarget = false;  // the shaders write linear light; the target encodes
  // Linear light, decoded from the authored sRGB colours once per camera.
  vec3 ambientSky{0}, ambientEquator{0}, ambientGround{0};
  vec4 fogColor{0};
  vec3 particleLight{1};    // × particle colours: smoke and rain take the sky's light
  // Soft particles: the scene's depth copied after the opaque pass (0: none this camera).
  unsigned depthTex = 0;
  vec4 softParams{0};
  vec4 targetTexel{0};
};

// Shade under a blue sky keeps this much of the sky's hue: cool, but a white kerb stays white.
constexpr float kAmbientTint = 0.15f;
// World units over which a particle fades out in front of what is behind it.
constexpr float kSoftParticleDepth = 0.6f;

void SetVec3(int loc, const vec3& v) {
  if (loc >= 0) glUniform3f(loc, v.x, v.y, v.z);
}
void SetVec4(int loc, const vec4& v) {
  if (loc >= 0) glUniform4f(loc, v.x, v.y, v.z, v.w);
}

// Binds the material's program and values; false when nothing can be drawn with it.
bool BindMaterial(PassState& ps, Material& m, bool receiveShadows, Texture& white, const int*& loc,
                  bool particles = false) {
  if (!m.shader) return false;
  Shader& s = *m.shader;
  bool shadows = ps.light.shadows && receiveShadows && ps.shadowTex;
  bool soft = particles && ps.depthTex;
  const bool softShadows = shadows && ps.light.texel > 0;
  unsigned program = s.Program(MaterialVariant(m, *ps.env, shadows, softShadows, ps.srgbTarget, soft));
  if (!program) return false;
  loc = s.Locations(program);
  if (!loc) return false;
  glUseProgram(program);
  if (program != ps.currentProgram) {
    ps.currentProgram = program;
    const Environment& e = *ps.env;
    if (loc[Shader::kViewProj] >= 0) glUniformMatrix4fv(loc[Shader::kViewProj], 1, GL_FALSE, &ps.viewProj[0][0]);
    SetVec3(loc[Shader::kCameraPos], ps.cameraPos);
    SetVec3(loc[Shader::kLightDir], ps.light.direction);
    SetVec3(loc[Shader::kLightColor], ps.light.present ? ps.light.color : vec3(0));
    SetVec3(loc[Shader::kAmbientSky], ps.ambientSky);
    SetVec3(loc[Shader::kAmbientEquator], ps.ambientEquator);
    SetVec3(loc[Shader::kAmbientGround], ps.ambientGround);
    if (loc[Shader::kWetness] >= 0) glUniform1f(loc[Shader::kWetness], e.wetness);
    SetVec4(loc[Shader::kFogColor], ps.fogColor);
    if (soft) {
      if (loc[Shader::kDepthTex] >= 0) glUniform1i(loc[Shader::kDepthTex], 2);
      SetVec4(loc[Shader::kSoftParams], ps.softParams);
      SetVec4(loc[Shader::kTargetTexel], ps.targetTexel);
    }
    float mode = e.fogMode == FogMode::Linear ? 1.0f : (e.fogMode == FogMode::Exponential ? 2.0f : 3.0f);
    SetVec4(loc[Shader::kFogParams], vec4(mode, e.fogStart, e.fogEnd, e.fogDensity));
    if (shadows) {
      if (loc[Shader::kShadowMatrix] >= 0)
        glUniformMatrix4fv(loc[Shader::kShadowMatrix], 1, GL_FALSE, &ps.light.shadowMatrix[0][0]);
      SetVec4(loc[Shader::kShadowParams],
              vec4(ps.light.shadowStrength, ps.light.depthBias, ps.light.shadowReach, ps.light.texel));
      if (loc[Shader::kShadowMap] >= 0) glUniform1i(loc[Shader::kShadowMap], 1);
    }
    if (loc[Shader::kMainTex] >= 0) glUniform1i(loc[Shader::kMainTex], 0);
    if (loc[Shader::kNightLights] >= 0) glUniform1f(loc[Shader::kNightLights], e.nightLights);
    if (loc[Shader::kDetailTex] >= 0) {
      glUniform1i(loc[Shader::kDetailTex], 2);
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, ps.detailTex);
    }
  }
  if (loc[Shader::kDetailParams] >= 0) SetVec4(loc[Shader::kDetailParams], m.GetColor("_Detail", vec4(0, 0, 64, 0)));
  if (loc[Shader::kSkylineHaze] >= 0) SetVec4(loc[Shader::kSkylineHaze], m.GetColor("_Haze", vec4(0.001f, 60, 0, 0)));
  if (shadows) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, ps.shadowTex);
  }
  if (soft) {
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, ps.depthTex);
  }
  vec3 colour = color::SrgbToLinear(vec3(m.color));
  if (particles) colour *= ps.particleLight;
  SetVec4(loc[Shader::kColor], vec4(colour, m.color.a));
  SetVec4(loc[Shader::kMainTexST], vec4(m.mainTextureScale, m.mainTextureOffset));
  glActiveTexture(GL_TEXTURE0);
  unsigned tex = m.mainTexture ? m.mainTexture->GlHandle() : 0;
  glBindTexture(GL_TEXTURE_2D, tex ? tex : white.GlHandle());
  switch (s.Blend()) {
    case BlendMode::Opaque:
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
      break;
    case BlendMode::AlphaBlend:
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      break;
    case BlendMode::Additive:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glDepthMask(GL_FALSE);
      break;
  }
  return true;
}

// Only what this sky has: each part left out is a cost every sky pixel would pay.
std::vector<std::string> SkyVariant(const SkyGradient& sg, const Quality::Settings& q, bool srgbTarget) {
  std::vector<std::string> k;
  if (srgbTarget) k.push_back("SRGB_TARGET");
  if (!q.skyClouds) {
    k.push_back("DOME");  // clouds baked into the dome's vertex colours: nothing looked up a pixel
    return k;
  }
  if (sg.cloudCover > 0) {
    k.push_back("CLOUDS");
    if (q.cloudDetail) k.push_back("CLOUD_DETAIL");
  }
  if (sg.stars > 0) k.push_back("STARS");
  return k;
}

// The sky's values as its shader takes them: the sun measured by cosines, the clouds' drift
// by the clock.
void SetSkyUniforms(const int* loc, const SkyGradient& sg, double now) {
  SetVec4(loc[Shader::kSkyZenith], vec4(sg.zenith, 1));
  SetVec4(loc[Shader::kSkyHorizon], vec4(sg.horizon, 1));
  SetVec4(loc[Shader::kSkyGround], vec4(sg.ground, 1));
  SetVec4(loc[Shader::kSunDirection], vec4(SafeNormalize(sg.sunDirection, kUp), 0));
  SetVec4(loc[Shader::kSunColor], vec4(sg.sunColor, 1));
  float outer = std::cos(std::max(sg.sunSize, 0.0f)), inner = std::cos(std::max(sg.sunSize, 0.0f) * 0.8f);
  if (sg.sunSize <= 0) outer = inner = 2.0f;  // no disc: no cosine reaches it
  SetVec4(loc[Shader::kSunParams], vec4(outer, inner, sg.sunGlow, std::max(sg.exponent, 0.01f)));
  SetVec4(loc[Shader::kCloudParams], vec4(Clamp01(sg.cloudCover), std::max(sg.cloudSoftness, 0.01f), sg.cloudScale, 0));
  SetVec4(loc[Shader::kCloudColor], vec4(sg.cloudColor, sg.cloudShade));
  // The drift wraps with the noise's repeat, so the offset stays small however long a run lasts.
  float drift = static_cast<float>(std::fmod(now * sg.cloudSpeed, 1.0));
  SetVec4(loc[Shader::kSkyExtra], vec4(drift, drift * 0.37f, std::max(sg.stars, 0.0f), 0));
}

void SetModel(const int* loc, const mat4& model) {
  if (loc[Shader::kModel] >= 0) glUniformMatrix4fv(loc[Shader::kModel], 1, GL_FALSE, &model[0][0]);
  if (loc[Shader::kNormalMatrix] >= 0) {
    mat3 n = NormalMatrix(model);
    glUniformMatrix3fv(loc[Shader::kNormalMatrix], 1, GL_FALSE, &n[0][0]);
  }
}

// A skinned mesh's bone matrices for the program bound now (nothing for other renderers).
void SetBones(int location, Renderer& r, std::vector<mat4>& scratch) {
  auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(&r);
  if (!skinned || location < 0 || !skinned->SkinMatrices(scratch)) return;
  glUniformMatrix4fv(location, static_cast<GLsizei>(scratch.size()), GL_FALSE, &scratch[0][0][0]);
}

// `viewDirection` (world space, or none): which way the pass looks, for meshes whose triangles
// come in view orders.
void DrawMeshPart(Mesh& mesh, int subMesh, RenderStats& stats, const mat4* model = nullptr,
                  const vec3* viewDirection = nullptr) {
  size_t offset, count;
  if (model && viewDirection && mesh.ViewOrders() > 0)
    mesh.SubMeshRange(subMesh, glm::transpose(mat3(*model)) * *viewDirection, offset, count);
  else
    mesh.SubMeshRange(subMesh, offset, count);
  if (count == 0) return;
  glBindVertexArray(mesh.VertexArray());
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), mesh.UploadedAs32Bit() ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                 reinterpret_cast<void*>(offset));
  ++stats.drawCalls;
  stats.triangles += static_cast<long>(count / 3);
}

Material* MaterialFor(Renderer& r, int subMesh) {
  auto& mats = r.SharedMaterials();
  if (mats.empty()) return nullptr;
  return mats[static_cast<size_t>(std::min<int>(subMesh, static_cast<int>(mats.size()) - 1))].get();
}

// The part of a particle's quad its picture shows on (0..1 across and up): a puff drawn over its
// whole square pays for the transparent pixels round it, and smoke near the camera is half the
// screen. The whole quad where the material moves or repeats its picture.
vec4 ParticleArea(const Material& m) {
  bool plain = m.mainTextureScale == vec2(1) && m.mainTextureOffset == vec2(0);
  return plain && m.mainTexture ? m.mainTexture->VisibleArea() : vec4(0, 0, 1, 1);
}

// Billboards facing the camera (or stretched along their velocity), back to front, each over the
// part `area` of its quad.
void BuildParticles(const ParticleEmitter& e, const vec4& area, const vec3& camPos, const vec3& camRight,
                    const vec3& camUp, std::vector<DynVertex>& out) {
  out.clear();
  const auto& ps = e.Particles();
  std::vector<std::pair<float, size_t>> order;
  order.reserve(ps.size());
  for (size_t i = 0; i < ps.size(); ++i) order.emplace_back(glm::distance(e.WorldPosition(ps[i]), camPos), i);
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
  bool local = e.simulationSpace == SimulationSpace::Local;
  for (auto& [depth, i] : order) {
    const auto& p = ps[i];
    vec3 c = e.WorldPosition(p);
    float size = e.SizeOf(p);
    vec4 col = e.ColorOf(p);
    vec3 r, u;
    if (e.renderMode == ParticleRenderMode::StretchedBillboard) {
      vec3 v = local ? e.GetNode().TransformDirection(p.velocity) : p.velocity;
      float speed = glm::length(v);
      vec3 axis = speed > 1e-5f ? v / speed : camUp;
      vec3 side = SafeNormalize(glm::cross(axis, c - camPos), camRight);
      float len = size * e.lengthScale + speed * e.velocityScale;
      r = side * (size * 0.5f);
      u = axis * (len * 0.5f);
      c -= u;  // the head leads, the streak trails behind it
    } else {
      float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
      r = (camRight * cs + camUp * sn) * (size * 0.5f);
      u = (camUp * cs - camRight * sn) * (size * 0.5f);
    }
    // Slide the quad towards the camera by half its size, shrunk so it looks the same: puffs
    // near the road then cut into it far less.
    vec3 toCam = camPos - c;
    float dist = glm::length(toCam);
    vec3 n = dist > 1e-5f ? toCam / dist : kUp;
    float slide = std::min(size * 0.5f, dist * 0.5f);
    if (dist > 1e-5f) {
      float k = (dist - slide) / dist;
      c += n * slide;
      r *= k;
      u *= k;
    }
    auto corner = [&](float s, float t) { return DynVertex{c + r * (2 * s - 1) + u * (2 * t - 1), n, {s, t}, col}; };
    DynVertex v0 = corner(area.x, area.y), v1 = corner(area.z, area.y);
    DynVertex v2 = corner(area.z, area.w), v3 = corner(area.x, area.w);
    out.insert(out.end(), {v0, v1, v2, v0, v2, v3});
  }
}

// A flat ribbon through the trail's points, lying across alignUp, fading with age; one strip per
// piece (emission switched off and on again leaves a gap).
void BuildTrail(const TrailRenderer& t, double now, std::vector<DynVertex>& out) {
  out.clear();
  const auto& pts = t.Points();
  vec3 up = SafeNormalize(t.alignUp, kUp);
  size_t start = 0;
  while (start < pts.size()) {
    size_t end = start + 1;
    while (end < pts.size() && !pts[end].startsPiece) ++end;
    float along = 0;
    for (size_t i = start; i + 1 < end; ++i) {
      auto corner = [&](size_t k, vec3& left, vec3& right, vec4& colour) {
        vec3 prev = pts[k > start ? k - 1 : k].position, next = pts[k + 1 < end ? k + 1 : k].position;
        vec3 side = SafeNormalize(glm::cross(up, SafeNormalize(ProjectOnPlane(next - prev, up), kForward)), kRight);
        float age = t.time > 0 ? static_cast<float>((now - pts[k].born) / t.time) : 1.0f;
        float w = t.WidthAt(age) * 0.5f;
        colour = t.ColorAt(age);
        left = pts[k].position - side * w;
        right = pts[k].position + side * w;
      };
      vec3 l0, r0, l1, r1;
      vec4 c0, c1;
      corner(i, l0, r0, c0);
      corner(i + 1, l1, r1, c1);
      float seg = glm::distance(pts[i].position, pts[i + 1].position);
      DynVertex a{l0, up, {0, along}, c0}, b{r0, up, {1, along}, c0};
      DynVertex c{r1, up, {1, along + seg}, c1}, d{l1, up, {0, along + seg}, c1};
      out.insert(out.end(), {a, b, c, a, c, d});
      along += seg;
    }
    start = end;
  }
}

Bounds ParticleBounds(const ParticleEmitter& e) {
  const auto& ps = e.Particles();
  if (ps.empty()) return Bounds(e.GetNode().Position(), vec3(0));
  Bounds b(e.WorldPosition(ps[0]), vec3(0));
  float maxSize = 0;
  for (const auto& p : ps) {
    b.Encapsulate(e.WorldPosition(p));
    maxSize = std::max(maxSize, e.SizeOf(p) * std::max(1.0f, e.lengthScale));
  }
  b.extents += vec3(maxSize);
  return b;
}

Bounds TrailBounds(const TrailRenderer& t) {
  const auto& pts = t.Points();
  if (pts.empty()) return Bounds(t.GetNode().Position(), vec3(0));
  Bounds b(pts.front().position, vec3(0));
  for (const auto& p : pts) b.Encapsulate(p.position);
  b.extents += vec3(std::max(t.startWidth, t.endWidth));
  return b;
}
}  // namespace

// What one camera's passes share: where it draws, what it sees and how that is lit, and the
// draws gathered for it.
struct RenderSystem::CameraPass {
  Camera& cam;
  const RenderTarget& target;
  int sw = 1, sh = 1;              // the target's size
  int vx = 0, vy = 0, vw = 1, vh = 1;  // the camera's viewport in it
  bool full = true;                // the viewport is the whole target
  bool drawSky = false;
  PassState ps{};
  Frustum frustum{};
  std::vector<DrawItem> opaque{}, transparent{};
};

// A camera's passes in their order: each one leaves GL as the next expects it.
void RenderSystem::DrawCamera(Camera& cam, const RenderTarget& target) {
  ++stats_.cameras;
  CameraPass p{cam, target};
  BeginCamera(p);
  DrawShadowMap(p);
  ClearView(p);
  Gather(p);
  DrawProfile timer(profileMaterials, materialCosts_, stats_);
  DrawOpaque(p, timer);
  DrawSky(p, timer);
  CopyDepthForSoftParticles(p, timer);
  DrawTransparent(p, timer);
}

// The viewport, the camera's matrices and the scene's ambient light and fog in linear light.
void RenderSystem::BeginCamera(CameraPass& p) {
  Gpu& g = *gpu_;
  Camera& cam = p.cam;
  PassState& ps = p.ps;
  p.sw = p.target.width;
  p.sh = p.target.height;
  p.vx = static_cast<int>(cam.viewport.x * p.sw);
  p.vy = static_cast<int>(cam.viewport.y * p.sh);
  p.vw = std::max(static_cast<int>(cam.viewport.z * p.sw), 1);
  p.vh = std::max(static_cast<int>(cam.viewport.w * p.sh), 1);
  ps.env = &environment_;
  ps.detailTex = g.noise ? g.noise->GlHandle() : 0;
  ps.cameraPos = cam.GetNode().Position();
  mat4 view = cam.ViewMatrix(), proj = cam.ProjectionMatrix();
  ps.viewProj = proj * view;
  p.frustum = Frustum::FromMatrix(ps.viewProj);
  ps.srgbTarget = p.target.srgb;
  {
    const Environment& e = environment_;
    auto ambient = [&](const vec3& c) { return color::LimitAmbientTint(color::SrgbToLinear(c), kAmbientTint) * e.ambientIntensity; };
    ps.ambientSky = ambient(e.ambientSky);
    ps.ambientEquator = ambient(e.ambientEquator);
    ps.ambientGround = ambient(e.ambientGround);
    ps.fogColor = vec4(color::SrgbToLinear(vec3(e.fogColor)), e.fogColor.a);
  }
}

// The sun, and the shadow map drawn from it before the camera's own pass.
void RenderSystem::DrawShadowMap(CameraPass& p) {
  Gpu& g = *gpu_;
  const Quality::Settings& q = Quality::Current();
  Camera& cam = p.cam;
  PassState& ps = p.ps;
  const RenderTarget& target = p.target;
  Light* sun = Light::Sun();
  if (sun) {
    ps.light.present = true;
    ps.light.direction = SafeNormalize(sun->Direction(), -kUp);
    ps.light.color = color::SrgbToLinear(sun->color) * sun->intensity;
  }
  // Smoke and rain scatter the sky's light and the sun's from every side. Without a sun there
  // is nothing to light them by: they show as authored, as the unlit shaders do.
  if (ps.light.present)
    ps.particleLight = glm::min(vec3(1), (ps.ambientSky + ps.ambientEquator) * 0.5f + ps.light.color * 0.75f);
  float reach = std::min(q.shadowDistance, cam.farClip);
  if (sun && sun->shadows != LightShadows::None && q.shadows && reach > cam.nearClip && g.EnsureShadowPrograms() &&
      g.EnsureShadowMap(ShadowMapSizeFor(q.shadowMapScale))) {
    float depthRange = 1, texel = 1;
    mat4 lightVP = ShadowViewProjection(cam, ps.light.direction, reach, g.shadowSize, depthRange, texel);
    // The map must not stay bound for sampling while it is drawn into: drivers then flush or
    // copy on every draw call.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    if (finishBeforeShadowMap && g.softwareRenderer) glFinish();
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
    glViewport(0, 0, g.shadowSize, g.shadowSize);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Only faces turned to the light can cast; the software renderer pays for every triangle.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 4.0f);
    DrawProfile shadowTimer(profileMaterials, materialCosts_, stats_);
    DrawShadowCasters(lightVP, Frustum::FromMatrix(lightVP), ViewWithin(cam, reach), texel, ps.light.direction);
    glDisable(GL_POLYGON_OFFSET_FILL);
    shadowTimer.Mark("shadow map");
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    ps.light.shadows = true;
    ps.light.shadowMatrix = lightVP;
    ps.light.shadowStrength = Clamp01(sun->shadowStrength);
    ps.light.depthBias = sun->shadowBias / depthRange;
    ps.light.shadowReach = reach;
    bool soft = sun->shadows == LightShadows::Soft && q.softShadows;
    // Soft: the four filtered taps a whole texel either side, a penumbra about three texels wide.
    ps.light.texel = (soft ? 2.0f : 0.0f) / static_cast<float>(g.shadowSize);
    ps.shadowTex = g.shadowTex;
  }
}

// What faces the sun inside the light's view, into the map bound now: the plain meshes first,
// then the skinned ones under their own program.
void RenderSystem::DrawShadowCasters(const mat4& lightVP, const Frustum& lightFrustum, const Frustum& seen,
                                     float texel, const vec3& lightDirection) {
  Gpu& g = *gpu_;
  glUseProgram(g.shadowProgram);
  glUniformMatrix4fv(g.shadowViewProjLoc, 1, GL_FALSE, &lightVP[0][0]);
  std::vector<MeshRenderer*> skinnedCasters;
  // A caster smaller than a shadow texel leaves no shadow anyone could see, only its cost.
  const float smallest = kSmallestCasterTexels * texel;
  for (Renderer* r : renderers_) {
    auto* mr = dynamic_cast<MeshRenderer*>(r);
    if (!mr || !r->castShadows || !r->IsLive() || !mr->mesh || r->drawnWithOthers) continue;
    Bounds bounds = r->WorldBounds();
    if (glm::dot(bounds.extents, bounds.extents) < smallest * smallest) continue;
    if (!lightFrustum.Intersects(bounds) || !ShadowFallsInView(seen, bounds, lightDirection)) continue;
    if (dynamic_cast<SkinnedMeshRenderer*>(r)) {  // after the others, under their own program
      skinnedCasters.push_back(mr);
      continue;
    }
    Mesh* mesh = mr->shadowMesh && mr->shadowMesh->PrepareForDraw() ? mr->shadowMesh.get() : mr->mesh.get();
    if (!mesh->PrepareForDraw()) continue;
    const mat4& model = r->GetNode().LocalToWorld();
    glUniformMatrix4fv(g.shadowModelLoc, 1, GL_FALSE, &model[0][0]);
    ++stats_.shadowCasters;
    for (int s = 0; s < mesh->SubMeshCount(); ++s) {
      Material* m = MaterialFor(*r, s);
      if (m && m->IsTransparent()) continue;
      DrawMeshPart(*mesh, s, stats_, &model, &lightDirection);
    }
  }
  if (!skinnedCasters.empty() && g.skinShadowProgram) {
    glUseProgram(g.skinShadowProgram);
    glUniformMatrix4fv(g.skinShadowViewProjLoc, 1, GL_FALSE, &lightVP[0][0]);
    for (MeshRenderer* mr : skinnedCasters) {
      Mesh* mesh = mr->shadowMesh && mr->shadowMesh->PrepareForDraw() ? mr->shadowMesh.get() : mr->mesh.get();
      if (!mesh->PrepareForDraw()) continue;
      glUniformMatrix4fv(g.skinShadowModelLoc, 1, GL_FALSE, &mr->GetNode().LocalToWorld()[0][0]);
      SetBones(g.skinShadowBonesLoc, *mr, g.skin);
      ++stats_.shadowCasters;
      for (int s = 0; s < mesh->SubMeshCount(); ++s) {
        Material* m = MaterialFor(*mr, s);
        if (m && m->IsTransparent()) continue;
        DrawMeshPart(*mesh, s, stats_);
      }
    }
  }
}

// The camera's viewport cleared as its clear flags say; the sky is drawn later, behind the opaque.
void RenderSystem::ClearView(CameraPass& p) {
  Camera& cam = p.cam;
  const RenderTarget& target = p.target;
  const int vx = p.vx, vy = p.vy, vw = p.vw, vh = p.vh, sw = p.sw, sh = p.sh;
  glViewport(vx, vy, vw, vh);
  p.full = vx == 0 && vy == 0 && vw == sw && vh == sh;
  const bool full = p.full;
  if (full) glDisable(GL_SCISSOR_TEST);
  else {
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
  }
  glDepthMask(GL_TRUE);
  p.drawSky = cam.clearFlags == CameraClear::Sky && environment_.sky && environment_.sky->shader &&
                 environment_.sky->shader->IsSky();
  switch (cam.clearFlags) {
    case CameraClear::Sky:
    case CameraClear::SolidColor: {
      vec3 bg = target.srgb ? color::SrgbToLinear(vec3(cam.backgroundColor)) : vec3(cam.backgroundColor);
      glClearColor(bg.r, bg.g, bg.b, cam.backgroundColor.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    }
    case CameraClear::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClear::Nothing: break;
  }
}

// What the camera sees, sorted for drawing. Beyond its draw distance a renderer is left out (the
// fog has it by then).
void RenderSystem::Gather(CameraPass& p) {
  Gpu& g = *gpu_;
  const Quality::Settings& q = Quality::Current();
  PassState& ps = p.ps;
  std::vector<DrawItem>& opaque = p.opaque;
  std::vector<DrawItem>& transparent = p.transparent;
  opaque.clear();
  transparent.clear();
  float distanceScale = Clamp(q.drawDistanceScale, 0.1f, 1.0f);
  for (Renderer* r : renderers_) {
    auto* mr = dynamic_cast<MeshRenderer*>(r);
    if (!mr || !r->IsLive() || !mr->mesh || r->drawnWithOthers) continue;
    Bounds b = r->WorldBounds();
    if (!p.frustum.Intersects(b)) continue;
    float d = glm::distance(b.center, ps.cameraPos);
    bool small = glm::dot(b.extents, b.extents) < kSmallDrawRadius * kSmallDrawRadius;
    if (r->drawDistance > 0 && b.SqrDistance(ps.cameraPos) > (r->drawDistance * distanceScale) * (r->drawDistance * distanceScale)) continue;
    for (int s = 0; s < mr->mesh->SubMeshCount(); ++s) {
      Material* m = MaterialFor(*r, s);
      if (!m || !m->shader) continue;
      DrawItem it{DrawItem::MeshPart, m, d + r->sortingFudge, m->Queue(), r, s};
      it.small = small;
      (m->IsTransparent() ? transparent : opaque).push_back(it);
    }
  }
  for (ParticleEmitter* e : emitters_) {
    if (!q.effects) break;
    if (!e->IsLive() || e->ParticleCount() == 0) continue;
    Bounds b = ParticleBounds(*e);
    if (!p.frustum.Intersects(b)) continue;
    Material* m = e->material ? e->material.get() : g.defaultParticle.get();
    if (!m || !m->shader) continue;
    DrawItem it{DrawItem::Particles, m, glm::distance(b.center, ps.cameraPos) + e->sortingFudge, m->Queue()};
    it.emitter = e;
    transparent.push_back(it);
  }
  for (TrailRenderer* t : trails_) {
    if (!q.effects) break;
    if (!t->IsLive() || t->Points().size() < 2) continue;
    Bounds b = TrailBounds(*t);
    if (!p.frustum.Intersects(b)) continue;
    Material* m = t->material ? t->material.get() : g.defaultTrail.get();
    if (!m || !m->shader) continue;
    DrawItem it{DrawItem::Trail, m, glm::distance(b.center, ps.cameraPos), m->Queue()};
    it.trail = t;
    transparent.push_back(it);
  }
  // Front to back: on a renderer that pays per pixel, what is hidden behind nearer things is
  // then rejected by the depth test before it is shaded.
  // Small things (bikes, riders, props) come first, a shader at a time: switching shaders costs
  // a software renderer more than their few pixels' overdraw, and they hide some of the road.
  // The big ones follow front to back, where the hidden pixels are.
  std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.small != b.small) return a.small;
    if (a.small && a.material->shader != b.material->shader) return a.material->shader < b.material->shader;
    if (a.small && a.material != b.material) return a.material < b.material;
    return a.sortDistance < b.sortDistance;
  });
  std::stable_sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    return a.sortDistance > b.sortDistance;
  });
}

// Opaque, front to back.
void RenderSystem::DrawOpaque(CameraPass& p, DrawProfile& timer) {
  Gpu& g = *gpu_;
  Camera& cam = p.cam;
  PassState& ps = p.ps;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  const vec3 cameraForward = cam.GetNode().Forward();
  for (const DrawItem& it : p.opaque) {
    const int* loc = nullptr;
    auto* mr = static_cast<MeshRenderer*>(it.renderer);
    if (mr->mesh->PrepareForDraw() && BindMaterial(ps, *it.material, it.renderer->receiveShadows, *g.white, loc)) {
      glEnable(GL_CULL_FACE);
      const mat4& model = it.renderer->GetNode().LocalToWorld();
      SetModel(loc, model);
      SetBones(loc[Shader::kBones], *it.renderer, g.skin);
      DrawMeshPart(*mr->mesh, it.subMesh, stats_, &model, &cameraForward);
    }
    // Each draw on its own, in the order of play: what is hidden depends on what came before.
    if (profileMaterials) timer.Mark(ProfileName(*it.material, *it.renderer));
  }
}

// Sky, behind everything drawn so far: only the pixels still at the far plane.
void RenderSystem::DrawSky(CameraPass& p, DrawProfile& timer) {
  Gpu& g = *gpu_;
  const Quality::Settings& q = Quality::Current();
  PassState& ps = p.ps;
  const RenderTarget& target = p.target;
  if (p.drawSky) {
    Material& sky = *environment_.sky;
    const SkyGradient sg = SkyGradient::ReadFrom(sky);
    unsigned program = sky.shader->Program(SkyVariant(sg, q, target.srgb));
    const int* loc = program ? sky.shader->Locations(program) : nullptr;
    if (loc) {
      glUseProgram(program);
      ps.currentProgram = program;
      const bool dome = !q.skyClouds;
      mat4 inv = glm::inverse(ps.viewProj);
      if (loc[Shader::kInvViewProj] >= 0) glUniformMatrix4fv(loc[Shader::kInvViewProj], 1, GL_FALSE, &inv[0][0]);
      if (loc[Shader::kViewProj] >= 0) glUniformMatrix4fv(loc[Shader::kViewProj], 1, GL_FALSE, &ps.viewProj[0][0]);
      SetVec3(loc[Shader::kCameraPos], ps.cameraPos);
      SetSkyUniforms(loc, sg, Time::NowPrecise());
      glActiveTexture(GL_TEXTURE0);
      unsigned noise = sky.mainTexture ? sky.mainTexture->GlHandle() : 0;
      glBindTexture(GL_TEXTURE_2D, noise ? noise : g.white->GlHandle());
      if (loc[Shader::kMainTex] >= 0) glUniform1i(loc[Shader::kMainTex], 0);
      glDisable(GL_CULL_FACE);
      glDisable(GL_BLEND);
      glDepthMask(GL_FALSE);
      if (dome) {
        g.skyDome.Draw(sg, ps.viewProj, ps.cameraPos);
      } else {
        glBindVertexArray(g.skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
      }
      glDepthMask(GL_TRUE);
      ++stats_.drawCalls;
      timer.Mark("sky");
    }
  }
}

// Soft particles read the depth of everything opaque: copied once, when particles are drawn.
void RenderSystem::CopyDepthForSoftParticles(CameraPass& p, DrawProfile& timer) {
  Gpu& g = *gpu_;
  const Quality::Settings& q = Quality::Current();
  Camera& cam = p.cam;
  PassState& ps = p.ps;
  const RenderTarget& target = p.target;
  const int sw = p.sw, sh = p.sh;
  if (q.softParticles && target.fbo && target.fbo == g.scene.DrawFramebuffer() &&
      std::any_of(p.transparent.begin(), p.transparent.end(), [](const DrawItem& it) { return it.kind == DrawItem::Particles; })) {
    glDisable(GL_SCISSOR_TEST);
    if (g.scene.CopyDepth()) {
      ps.depthTex = g.scene.DepthTexture();
      float n = std::max(cam.nearClip, 1e-4f), f = std::max(cam.farClip, n + 1e-3f);
      ps.softParams = vec4(n, f, 1.0f / kSoftParticleDepth, 0);
      ps.targetTexel = vec4(1.0f / static_cast<float>(sw), 1.0f / static_cast<float>(sh), 0, 0);
    }
    if (!p.full) glEnable(GL_SCISSOR_TEST);
    timer.Mark("scene depth copy");
  }
}

// Transparent, back to front.
void RenderSystem::DrawTransparent(CameraPass& p, DrawProfile& timer) {
  Gpu& g = *gpu_;
  Camera& cam = p.cam;
  PassState& ps = p.ps;
  glDisable(GL_CULL_FACE);
  vec3 camRight = cam.GetNode().Right(), camUp = cam.GetNode().Up();
  double now = Time::NowPrecise();
  for (const DrawItem& it : p.transparent) {
    const int* loc = nullptr;
    if (it.kind == DrawItem::MeshPart) {
      auto* mr = static_cast<MeshRenderer*>(it.renderer);
      if (!mr->mesh->PrepareForDraw()) continue;
      if (!BindMaterial(ps, *it.material, it.renderer->receiveShadows, *g.white, loc)) continue;
      SetModel(loc, it.renderer->GetNode().LocalToWorld());
      DrawMeshPart(*mr->mesh, it.subMesh, stats_);
      continue;
    }
    if (it.kind == DrawItem::Particles) {
      BuildParticles(*it.emitter, ParticleArea(*it.material), ps.cameraPos, camRight, camUp, g.scratch);
      stats_.particles += it.emitter->ParticleCount();
    } else {
      BuildTrail(*it.trail, now, g.scratch);
      ++stats_.trails;
    }
    if (g.scratch.empty()) continue;
    if (!BindMaterial(ps, *it.material, false, *g.white, loc, it.kind == DrawItem::Particles)) continue;
    SetModel(loc, mat4(1));
    bool trail = it.kind == DrawItem::Trail;
    if (trail) {  // marks lie on the road: pull them towards the camera instead of lifting them
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1.0f, -2.0f);
    }
    glBindVertexArray(g.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.dynVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.scratch.size() * sizeof(DynVertex)), g.scratch.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.scratch.size()));
    ++stats_.drawCalls;
    stats_.triangles += static_cast<long>(g.scratch.size() / 3);
    if (trail) glDisable(GL_POLYGON_OFFSET_FILL);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  if (ps.depthTex) {  // the next camera may copy into it again: it must not stay bound for sampling
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  timer.Mark("transparent (particles, trails, glass)");
}

std::vector<ShaderVariant> RenderSystem::VariantsInUse(const Quality::Settings& q) const {
  std::vector<ShaderVariant> out;
  auto add = [&](const std::shared_ptr<Shader>& shader, std::vector<std::string> keywords) {
    if (!shader) return;
    ShaderVariant v{shader->Name(), std::move(keywords)};
    if (std::none_of(out.begin(), out.end(), [&](const ShaderVariant& o) { return o.shader == v.shader && o.keywords == v.keywords; }))
      out.push_back(std::move(v));
  };
  const Light* sun = Light::Sun();
  const bool shadows = sun && sun->shadows != LightShadows::None && q.shadows;
  const bool softShadows = shadows && sun->shadows == LightShadows::Soft && q.softShadows;
  const bool soft = q.softParticles && q.edgeSmoothing;
  for (Renderer* r : renderers_)
    for (const auto& m : r->SharedMaterials())
      if (m && m->shader) add(m->shader, MaterialVariant(*m, environment_, shadows && r->receiveShadows,
                                                            softShadows && r->receiveShadows, false, false));
  auto addEffect = [&](std::shared_ptr<Material> m, const char* fallback, bool particles) {
    if (!m) m = Material::WithShader(fallback);  // what Gather draws an effect without its own with
    if (m && m->shader) add(m->shader, MaterialVariant(*m, environment_, false, false, false, particles && soft));
  };
  if (q.effects) {
    for (ParticleEmitter* e : emitters_) addEffect(e->material, "Particles/AlphaBlended", true);
    for (TrailRenderer* t : trails_) addEffect(t->material, "Sprite/Default", false);
  }
  if (environment_.sky && environment_.sky->shader)
    add(environment_.sky->shader, SkyVariant(SkyGradient::ReadFrom(*environment_.sky), q, false));
  return out;
}

}  // namespace km
