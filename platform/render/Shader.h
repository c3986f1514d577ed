#pragma once
// Built-in shaders, found by name. Each name returns the same shared shader; an unknown name
// returns nullptr.
//
//   "Lit"                          main texture × colour × vertex colour, one directional light,
//                                  ambient from the sky, distance fog, cast and received shadows
//   "Unlit/Color"                  one flat colour (× vertex colour), fog; no light, no texture
//   "Unlit/Texture"                main texture × colour, fog; no light
//   "Sprite/Default"               main texture × colour × vertex colour, alpha-blended, no depth
//                                  writes; also what particles and trails use by default
//   "Particles/AlphaBlended"       soft particles: main texture × colour × particle colour, alpha-blended
//   "Particles/AlphaBlendedMobile" the same, cheaper (no fog)
//   "Skinned/Lit"                  "Lit" on a skinned mesh: the vertices follow two bones each
//                                  (the first two of their four), at most 32 bones a mesh
//   "Lit/Detail"                   "Lit" for surfaces repeated over a whole track: varied by world
//                                  position ("_Detail": broad, grain, world units per repeat, window
//                                  glow; the DETAIL variant, where quality allows) and, on facades,
//                                  windows (alpha 0 in the main picture) lit after dark
//   "Sky/Gradient"                 a gradient sky with a sun, clouds and stars, drawn behind everything
//                                  (CLOUD_DETAIL: a second, finer noise lookup for the clouds)
//   "Sky/Skyline"                  distant silhouettes: vertex colour, hazed into the fog colour,
//                                  windows lit after dark (see SkyShaders.cpp)
//
// GLSL is written once, "#version 330 core" on the desktop and "#version 300 es" on phones (and
// under --gl es): only the first line differs, so it keeps to what both accept (no implicit int
// to float, precision on shadow samplers, nothing past GLSL ES 3.00). Variants are selected by keywords, e.g. {"SHADOWS", "FOG"}.
// Every scene shader knows "SRGB_TARGET" (it writes linear light for an sRGB scene target
// instead of encoding itself, see ColorSpace.h); the particle shaders know "SOFT" (they fade
// where they meet the scene's depth). Colours are authored in sRGB: a scene fragment shader
// works in linear light and ends with SceneOutput(linear, alpha); the sky ends with
// SkyOutput(authored colour). The lit shaders know "SOFT_SHADOWS" (four filtered shadow taps
// instead of one) and "WET" (the film of water of a wet scene): the software renderer runs both
// sides of every branch, so what a scene does not show is left out of its variant instead.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace km {

enum class BlendMode { Opaque, AlphaBlend, Additive };

// Render queues: opaque things first (front to back), then transparent (back to front).
inline constexpr int kQueueBackground = 1000;
inline constexpr int kQueueGeometry = 2000;
inline constexpr int kQueueTransparent = 3000;

class Shader {
 public:
  static std::shared_ptr<Shader> Find(const std::string& name);
  static std::vector<std::string> BuiltInNames();
  // The version line for the GL in use (gl::CurrentApi(): "#version 330 core" or "#version 300 es").
  static const char* VersionLine();

  const std::string& Name() const { return name_; }
  BlendMode Blend() const { return blend_; }
  bool IsTransparent() const { return blend_ != BlendMode::Opaque; }
  int RenderQueue() const { return queue_; }
  bool IsLit() const { return lit_; }
  bool IsSky() const { return sky_; }
  bool WritesDepth() const { return !IsTransparent(); }
  // Named material slots the shader reads ("_MainTex", "_Color", ...).
  bool HasProperty(const std::string& property) const;
  const std::vector<std::string>& Keywords() const { return keywords_; }  // the variants it knows

  // GL side: compiles and links the variant on first use. 0 when it failed (logged once).
  // Keywords the shader does not know are ignored.
  unsigned Program(const std::vector<std::string>& keywords = {});
  bool IsCompiled(const std::vector<std::string>& keywords) const;
  // Builds again, in the current context, every variant that was built in a context now lost.
  void Rebuild();
  // Deletes, in every shader found so far, the built variants `wanted` turns down: their programs
  // and whatever the driver made for them (on a software renderer about a megabyte each). A
  // variant let go is built again should it be asked for after all. Returns how many went.
  using VariantFilter = std::function<bool(const Shader&, const std::vector<std::string>& keywords)>;
  static int LetGoOfVariants(const VariantFilter& wanted);
  // Source of one stage with the variant's defines, for tests and tools.
  std::string Source(bool fragment, const std::vector<std::string>& keywords,
                     const char* versionLine = VersionLine()) const;
  // Compiles and links the given sources; 0 on failure with the compiler's log in `error`.
  static unsigned CompileProgram(const std::string& vertex, const std::string& fragment, std::string* error);

  // Uniforms every program may have, located once per program (-1: not used by it).
  enum Uniform {
    kModel, kViewProj, kNormalMatrix, kCameraPos, kColor, kMainTex, kMainTexST,
    kLightDir, kLightColor, kAmbientSky, kAmbientEquator, kAmbientGround,
    kShadowMatrix, kShadowMap, kShadowParams, kFogColor, kFogParams,
    kInvViewProj, kSkyZenith, kSkyHorizon, kSkyGround, kSunDirection, kSunColor, kSunParams,
    kWetness,
    kBones,
    kDepthTex, kSoftParams, kTargetTexel,
    kCloudParams, kCloudColor, kSkyExtra, kDetailTex, kDetailParams, kNightLights, kSkylineHaze,
    kUniformCount
  };
  static const char* UniformName(Uniform u);
  const int* Locations(unsigned program) const;  // kUniformCount entries; nullptr for an unknown program

  struct Definition;
  explicit Shader(const Definition& def);
  ~Shader();

 private:
  std::string VariantKey(const std::vector<std::string>& keywords) const;
  int LetGo(const VariantFilter& wanted);
  std::string name_;
  BlendMode blend_;
  int queue_;
  bool lit_, sky_;
  std::vector<std::string> properties_;
  std::vector<std::string> keywords_;
  const char* vertex_;
  const char* fragment_;
  bool shadedByVertex_;
  std::map<std::string, unsigned> programs_;  // variant key → program (0: failed)
  std::map<unsigned, std::vector<int>> locations_;
  uint64_t context_ = 0;  // the GL context the programs belong to
};

}  // namespace km
