#include "platform/render/Shader.h"

#include <algorithm>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/render/ColorSpace.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuObjects.h"
#include "platform/render/MeshVertexInputs.h"
#include "platform/render/SkyShaders.h"

namespace km {

// The vertex layout every mesh, particle and trail shares: position, normal, uv, colour.
namespace {

// Fog by vertex: the software renderer would otherwise pay for it at every pixel. Goes before a
// vertex stage, which finds the camera's position declared here.
const char* kVertexFog = R"(
uniform vec3 uCameraPos;
#ifdef FOG
uniform vec4 uFogParams;  // mode (1 linear, 2 exponential, 3 exponential squared), start, end, density
out float vFog;
float FogAmount(vec3 worldPos) {
  float d = length(worldPos - uCameraPos);
  if (uFogParams.x < 1.5) return clamp((d - uFogParams.y) / max(uFogParams.z - uFogParams.y, 0.0001), 0.0, 1.0);
  if (uFogParams.x < 2.5) return 1.0 - exp(-uFogParams.w * d);
  float k = uFogParams.w * d;
  return 1.0 - exp(-k * k);
}
#endif
)";

const char* kStandardVertexStage = R"(out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
  vWorldPos = world.xyz;
#ifdef FOG
  vFog = FogAmount(world.xyz);
#endif
  vNormal = uNormalMatrix * aNormal;
  vUv = aUv * uMainTexST.xy + uMainTexST.zw;
  vColor = vec4(DecodeSrgb(aColor.rgb), aColor.a);
  gl_Position = uViewProj * world;
}
)";

const char* StandardVertex() {
  static const std::string source = std::string(kVertexFog) + kMeshVertexInputs + kStandardVertexStage;
  return source.c_str();
}

// The lit surfaces' vertex stage. What does not change across a face is worked out here, once a
// corner, and interpolated: the light from the sky and the sun (exact on the flat faces that
// make up most of a frame: walls, road, kerbs; within a shade on curved ones), where the point
// falls in the shadow map (the light's view is orthographic, so a corner's coordinates
// interpolate exactly) and how far into the shadow's fade it is (the camera's depth, which is
// linear over a triangle too). The software renderer pays for every operation at every pixel.
const char* kLitVertexStage = R"(uniform vec4 uColor;
uniform vec3 uLightDir;    // the way the light travels
uniform vec3 uLightColor;  // colour × intensity
uniform vec3 uAmbientSky;
uniform vec3 uAmbientEquator;
uniform vec3 uAmbientGround;
out vec2 vUv;
out vec4 vAmbient;  // tint × the sky's light; alpha: the tint's
out vec3 vSun;      // tint × the sun's light, before shadows
#ifdef SHADOWS
uniform mat4 uShadowMatrix;
uniform vec4 uShadowParams;  // strength, depth bias, reach from the camera, texel size
out vec4 vShadow;            // the map's coordinates with the bias taken off; w: > 1 in reach, < 0 past it
#endif
#ifdef SURFACE_DETAIL
uniform vec4 uDetailParams;  // broad variation, fine grain, world units per variation repeat, window glow
out vec3 vDetail;            // the noise's coordinates; z: the wall's plane, which tells one window from another
#endif
#ifdef WET
out vec3 vWorldPos;
out vec3 vNormal;
#endif
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
  vec3 n = normalize(uNormalMatrix * aNormal);
  vec4 tint = vec4(DecodeSrgb(aColor.rgb), aColor.a) * uColor;
  vec3 ambient = n.y >= 0.0 ? mix(uAmbientEquator, uAmbientSky, n.y) : mix(uAmbientEquator, uAmbientGround, -n.y);
  vAmbient = vec4(tint.rgb * ambient, tint.a);
  vSun = tint.rgb * uLightColor * max(dot(n, -uLightDir), 0.0);
  vUv = aUv * uMainTexST.xy + uMainTexST.zw;
  gl_Position = uViewProj * world;
#ifdef SHADOWS
  // Past the reach the map holds nothing of this view: the shadow fades out over its last tenth.
  vec3 s = (uShadowMatrix * world).xyz * 0.5 + 0.5;
  vShadow = vec4(s.xy, s.z - uShadowParams.y, (uShadowParams.z - gl_Position.w) / (uShadowParams.z * 0.1));
#endif
#ifdef SURFACE_DETAIL
  vDetail = vec3((world.xz + vec2(0.61, 1.0) * world.y) / uDetailParams.z, dot(n, world.xyz) * 0.5);
#endif
#ifdef WET
  vWorldPos = world.xyz;
  vNormal = n;
#endif
#ifdef FOG
  vFog = FogAmount(world.xyz);
#endif
}
)";

const char* LitVertex() {
  static const std::string source = std::string(kVertexFog) + kMeshVertexInputs + kLitVertexStage;
  return source.c_str();
}

// "Lit" with the surface detail: the same stage, and the detail's coordinates.
const char* DetailLitVertex() {
  static const std::string source = std::string("#define SURFACE_DETAIL 1\n") + LitVertex();
  return source.c_str();
}

// The lit vertex stage with the position and normal blended from two bones (GPU skinning): two
// are enough for a joint, and each further bone is a gather per vertex that a software renderer
// feels. uBones holds each bone's pose × inverse bind pose in the mesh's own space, so uModel
// still places the whole figure. Made from the lit stage by three substitutions, so the two
// never drift apart.
const char* SkinnedVertex() {
  static const std::string source = [] {
    std::string v = LitVertex();
    auto swap = [&](const std::string& from, const std::string& to) {
      size_t at = v.find(from);
      if (at == std::string::npos) {
        LogError(Str("shader \"Skinned/Lit\": the lit vertex stage has no \"", from, "\""));
        return;
      }
      v.replace(at, from.size(), to);
    };
    swap("uniform mat4 uModel;",
         "layout(location = 4) in vec4 aBoneIndices;\nlayout(location = 5) in vec4 aBoneWeights;\n"
         "uniform mat4 uBones[32];\nuniform mat4 uModel;");
    swap("vec4 world = uModel * vec4(aPos, 1.0);",
         "ivec2 b = ivec2(aBoneIndices.xy + 0.5);\n"
         "  mat4 skin = uBones[b.x] * aBoneWeights.x + uBones[b.y] * aBoneWeights.y;\n"
         "  vec4 world = uModel * (skin * vec4(aPos, 1.0));");
    swap("uNormalMatrix * aNormal", "uNormalMatrix * (mat3(skin) * aNormal)");
    return v;
  }();
  return source.c_str();
}

// How a scene shader's colour leaves it. Into an sRGB target the framebuffer encodes; straight to
// the screen the shader does it. The sky computes authored (sRGB) colours and is left as it is
// when nothing after it would encode. Only lit surfaces go through the tone curve (they can be
// brighter than white); unlit things show exactly as authored.
const char* kSceneOutput = R"(
#ifdef SRGB_TARGET
vec4 SceneOutput(vec3 linear, float a) { return vec4(linear, a); }
vec4 SkyOutput(vec3 authored) { return vec4(DecodeSrgb(authored), 1.0); }
#else
vec4 SceneOutput(vec3 linear, float a) { return vec4(EncodeSrgbFast(linear), a); }
vec4 SkyOutput(vec3 authored) { return vec4(authored, 1.0); }
#endif
)";

// Shared by every fragment stage: inputs, output and fog. A stage shaded by vertex (the lit
// surfaces, the skyline) takes its light from its own vertex stage instead of a colour, a normal
// and a position.
const char* kFragmentCommon = R"(
in vec2 vUv;
#ifdef SHADED_BY_VERTEX
#ifdef WET
in vec3 vWorldPos;
in vec3 vNormal;
#endif
#else
in vec3 vWorldPos;
in vec3 vNormal;
in vec4 vColor;
#endif
layout(location = 0) out vec4 fragColor;
uniform vec3 uCameraPos;
uniform vec4 uColor;
uniform vec4 uFogColor;
#ifdef FOG
in float vFog;
#endif
vec3 ApplyFog(vec3 c) {
#ifdef FOG
  return mix(c, uFogColor.rgb, vFog);
#else
  return c;
#endif
}
#ifndef SHADED_BY_VERTEX
vec4 Albedo(sampler2D tex, vec2 uv) {
  vec4 t = texture(tex, uv);
  return vec4(DecodeSrgb(t.rgb), t.a) * uColor * vColor;
}
#endif
#ifdef SOFT
// Particles fade out where they come near what is behind them instead of ending in a line cut
// into it: the scene's depth, copied after the opaque pass, against the fragment's own.
uniform highp sampler2D uDepthTex;
uniform vec4 uSoftParams;   // near plane, far plane, 1 / fade depth (world units)
uniform vec4 uTargetTexel;  // 1 / target width, 1 / target height
float EyeDepth(float windowDepth) {
  float n = uSoftParams.x, f = uSoftParams.y;
  return 2.0 * n * f / (f + n - (windowDepth * 2.0 - 1.0) * (f - n));
}
float SoftFade() {
  float scene = EyeDepth(texture(uDepthTex, gl_FragCoord.xy * uTargetTexel.xy).r);
  return clamp((scene - EyeDepth(gl_FragCoord.z)) * uSoftParams.z, 0.0, 1.0);
}
#else
float SoftFade() { return 1.0; }
#endif
)";

const char* kLitFragment = R"(
uniform sampler2D uMainTex;
in vec4 vAmbient;
in vec3 vSun;
#ifdef SHADOWS
uniform highp sampler2DShadow uShadowMap;
uniform vec4 uShadowParams;  // strength, depth bias, reach from the camera, texel size
in vec4 vShadow;
// How much of the sun reaches the pixel. Four filtered taps half a texel apart give soft edges
// for the price of four lookups (the software renderer pays per tap); hard shadows take one.
// Within the reach every point of the view lies inside the map, so nothing needs testing.
float DirectLight() {
#ifdef SOFT_SHADOWS
  float h = 0.5 * uShadowParams.w;
  float lit = 0.25 * (texture(uShadowMap, vShadow.xyz + vec3(-h, -h, 0.0)) + texture(uShadowMap, vShadow.xyz + vec3(h, -h, 0.0)) +
                      texture(uShadowMap, vShadow.xyz + vec3(-h, h, 0.0)) + texture(uShadowMap, vShadow.xyz + vec3(h, h, 0.0)));
#else
  float lit = texture(uShadowMap, vShadow.xyz);
#endif
  return mix(1.0, lit, uShadowParams.x * clamp(vShadow.w, 0.0, 1.0));
}
#else
float DirectLight() { return 1.0; }
#endif
#ifdef SURFACE_DETAIL
// Surfaces that repeat one small picture over a whole track (asphalt, kerbs, pavements,
// facades) vary it by world position, and facades light their windows after dark: the main
// picture's alpha is 0 on window glass.
uniform sampler2D uDetailTex;  // the sky noise
uniform vec4 uDetailParams;    // broad variation, fine grain, world units per variation repeat, window glow
uniform float uNightLights;    // 0 day .. 1 night
in vec3 vDetail;
#ifdef NIGHT
vec3 WindowGlow(float glass) {
  // One hash per window: cell of the picture's repeat, and the wall's own plane.
  vec3 id = vec3(floor(vUv), floor(vDetail.z));
  float h = fract(sin(dot(id, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
  float lit = step(1.0 - 0.7 * uNightLights, h);
  return vec3(1.0, 0.80, 0.52) * (glass * lit * uDetailParams.w * (0.65 + 0.35 * fract(h * 7.0)));
}
#endif
#endif
#ifdef WET
uniform vec3 uLightDir;    // the way the light travels
uniform vec3 uLightColor;  // colour × intensity
uniform vec3 uAmbientSky;
uniform float uWetness;    // 0 dry .. 1 soaked: surfaces facing up darken and catch highlights
// A film of water: darker, with the sun's glint and the sky mirrored at grazing angles. Only
// wet scenes are built with it: a software renderer would run it at every dry pixel too.
vec3 WetFilm(vec3 c, float shadow) {
  vec3 n = normalize(vNormal);
  float wet = uWetness * clamp(n.y, 0.0, 1.0);
  c *= 1.0 - 0.4 * wet;
  vec3 v = normalize(uCameraPos - vWorldPos);
  vec3 h = normalize(v - uLightDir);
  float glint = pow(max(dot(n, h), 0.0), 40.0) * max(dot(n, -uLightDir), 0.0) * shadow;
  float mirror = pow(1.0 - max(dot(n, v), 0.0), 5.0);
  return c + wet * (uLightColor * glint * 0.8 + uAmbientSky * mirror * 0.6);
}
#endif
void main() {
  vec4 t = texture(uMainTex, vUv);
  vec3 albedo = DecodeSrgb(t.rgb);
  float alpha = t.a * vAmbient.a;
#ifdef SURFACE_DETAIL
  float glass = 1.0 - t.a;
  alpha = 1.0;
#ifdef DETAIL
  // One lookup, two scales: broad patches from the noise's blue, and a fine grain from its alpha,
  // one noise texel a few hands wide (it fades to nothing with distance as the mip levels
  // average it, so it cannot shimmer).
  vec4 noise = texture(uDetailTex, vDetail.xy);
  albedo *= (1.0 + uDetailParams.x * (noise.b - 0.5) * 2.0) * (1.0 + uDetailParams.y * (noise.a - 0.5) * 2.0);
#endif
#endif
  float shadow = DirectLight();
  vec3 c = albedo * (vAmbient.rgb + vSun * shadow);
#ifdef WET
  c = WetFilm(c, shadow);
#endif
#ifdef NIGHT
  c += WindowGlow(glass);
#endif
  fragColor = SceneOutput(ApplyFog(ToneCurve(c)), alpha);
}
)";

// "Lit" with the surface detail above.
const char* DetailLitFragment() {
  // The define sits in front of the lit source alone, so the version line that Source writes still
  // comes first and the common fragment code before it does not see SURFACE_DETAIL.
  static const std::string source = std::string("#define SURFACE_DETAIL 1\n") + kLitFragment;
  return source.c_str();
}

// uColor is used without decoding, so it must already be linear; the vertex colour was decoded in
// the vertex stage.
const char* kUnlitColorFragment = R"(
void main() {
  vec4 c = uColor * vColor;
  fragColor = SceneOutput(ApplyFog(c.rgb), c.a);
}
)";

// Textured unlit surfaces, sprites, particles and trails: texture × colour × vertex colour.
const char* kTexturedFragment = R"(
uniform sampler2D uMainTex;
void main() {
  vec4 c = Albedo(uMainTex, vUv);
  fragColor = SceneOutput(ApplyFog(c.rgb), c.a * SoftFade());
}
)";

}  // namespace

struct Shader::Definition {
  const char* name;
  BlendMode blend;
  int queue;
  bool lit, sky;
  std::vector<std::string> properties;
  std::vector<std::string> keywords;
  const char* vertex;
  const char* fragment;
  bool shadedByVertex = false;  // its vertex stage brings the light: no colour, normal or position per pixel
};

namespace {
const std::vector<std::string> kSkyProperties = {"_SkyZenith", "_SkyHorizon", "_SkyGround", "_SunDirection",
                                                 "_SunColor", "_SunSize", "_SunGlow", "_Exponent",
                                                 "_Clouds", "_CloudColor", "_Stars", "_LightColor", "_MainTex"};

const std::vector<Shader::Definition>& Definitions() {
  static const std::vector<Shader::Definition> defs = {
      {"Lit", BlendMode::Opaque, kQueueGeometry, true, false, {"_MainTex", "_Color"},
       {"SHADOWS", "FOG", "SRGB_TARGET", "SOFT_SHADOWS", "WET"}, LitVertex(), kLitFragment, true},
      {"Unlit/Color", BlendMode::Opaque, kQueueGeometry, false, false, {"_Color"}, {"FOG", "SRGB_TARGET"}, StandardVertex(),
       kUnlitColorFragment},
      {"Unlit/Texture", BlendMode::Opaque, kQueueGeometry, false, false, {"_MainTex", "_Color"}, {"FOG", "SRGB_TARGET"},
       StandardVertex(), kTexturedFragment},
      {"Sprite/Default", BlendMode::AlphaBlend, kQueueTransparent, false, false, {"_MainTex", "_Color"},
       {"SRGB_TARGET", "SOFT"},
       StandardVertex(), kTexturedFragment},
      {"Particles/AlphaBlended", BlendMode::AlphaBlend, kQueueTransparent, false, false, {"_MainTex", "_Color"},
       {"FOG", "SRGB_TARGET", "SOFT"}, StandardVertex(), kTexturedFragment},
      {"Particles/AlphaBlendedMobile", BlendMode::AlphaBlend, kQueueTransparent, false, false,
       {"_MainTex", "_Color"}, {"SRGB_TARGET", "SOFT"}, StandardVertex(), kTexturedFragment},
      {"Skinned/Lit", BlendMode::Opaque, kQueueGeometry, true, false, {"_MainTex", "_Color"},
       {"SHADOWS", "FOG", "SRGB_TARGET", "SOFT_SHADOWS", "WET"}, SkinnedVertex(), kLitFragment, true},
      {"Lit/Detail", BlendMode::Opaque, kQueueGeometry, true, false, {"_MainTex", "_Color", "_Detail"},
       {"SHADOWS", "FOG", "SRGB_TARGET", "DETAIL", "NIGHT", "SOFT_SHADOWS", "WET"}, DetailLitVertex(),
       DetailLitFragment(), true},
      {"Sky/Gradient", BlendMode::Opaque, kQueueBackground, false, true, kSkyProperties,
       {"SRGB_TARGET", "CLOUDS", "STARS", "CLOUD_DETAIL", "DOME"}, skyshaders::SkyVertex(), skyshaders::SkyFragment()},
      {"Sky/Skyline", BlendMode::Opaque, kQueueGeometry, false, false, {"_Color"}, {"SRGB_TARGET", "NIGHT"},
       skyshaders::SkylineVertex(), skyshaders::SkylineFragment(), true},
  };
  return defs;
}

// The order must match the Uniform enum, because UniformName and the location tables index this
// array by it. A new uniform needs its enum value and its name at the same position.
const char* kUniformNames[Shader::kUniformCount] = {
    "uModel", "uViewProj", "uNormalMatrix", "uCameraPos", "uColor", "uMainTex", "uMainTexST",
    "uLightDir", "uLightColor", "uAmbientSky", "uAmbientEquator", "uAmbientGround",
    "uShadowMatrix", "uShadowMap", "uShadowParams", "uFogColor", "uFogParams",
    "uInvViewProj", "uSkyZenith", "uSkyHorizon", "uSkyGround", "uSunDirection", "uSunColor", "uSunParams",
    "uWetness", "uBones", "uDepthTex", "uSoftParams", "uTargetTexel", "uCloudParams", "uCloudColor", "uSkyExtra",
    "uDetailTex", "uDetailParams", "uNightLights", "uSkylineHaze"};

// Returns 0 when the stage does not compile, with the shader object already deleted and the log,
// cut to the buffer's size, in error if the caller passed one.
unsigned CompileStage(GLenum type, const std::string& source, std::string* error) {
  GLuint s = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
    if (error) *error = Str(type == GL_VERTEX_SHADER ? "vertex: " : "fragment: ", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

Shader::Shader(const Definition& d)
    : name_(d.name), blend_(d.blend), queue_(d.queue), lit_(d.lit), sky_(d.sky), properties_(d.properties),
      keywords_(d.keywords), vertex_(d.vertex), fragment_(d.fragment), shadedByVertex_(d.shadedByVertex) {}

Shader::~Shader() {
  // A program's number means something only in the context that made it. In a later one the same
  // number may belong to another object, which deleting it here would destroy.
  if (!gl::IsCurrent(context_)) return;
  for (auto& [key, program] : programs_)
    if (program) glDeleteProgram(program);
}

namespace {
std::map<std::string, std::shared_ptr<Shader>>& Found() {
  static std::map<std::string, std::shared_ptr<Shader>> found;
  return found;
}

std::vector<std::string> KeywordsOf(const std::string& key) {
  std::vector<std::string> keywords;
  for (size_t start = 0, end; (end = key.find(';', start)) != std::string::npos; start = end + 1)
    keywords.push_back(key.substr(start, end - start));
  return keywords;
}
}  // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
  auto& cache = Found();
  // After a lost context the variants that were in use are built again at once, not in the middle
  // of the first frame back.
  static const int restoreHandler = gpu::OnContextRestored([] {
    for (auto& [shaderName, shader] : Found()) shader->Rebuild();
  });
  (void)restoreHandler;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  for (const Definition& d : Definitions())
    if (name == d.name) return cache[name] = std::make_shared<Shader>(d);
  return nullptr;
}

std::vector<std::string> Shader::BuiltInNames() {
  std::vector<std::string> names;
  for (const Definition& d : Definitions()) names.push_back(d.name);
  return names;
}

// GLSL ES 3.00 and GLSL 3.30 both accept the layout(location) inputs and outputs used above, which
// lets one source serve both.
const char* Shader::VersionLine() { return gl::IsEs() ? "#version 300 es" : "#version 330 core"; }

const char* Shader::UniformName(Uniform u) { return kUniformNames[u]; }

bool Shader::HasProperty(const std::string& property) const {
  return std::find(properties_.begin(), properties_.end(), property) != properties_.end();
}

// Each enabled keyword is followed by a semicolon, and keywords the shader does not list are left
// out: "Lit" asked for FOG, NIGHT and SHADOWS gives "SHADOWS;FOG;". Rebuild splits the key at
// those semicolons, so a keyword must not contain one.
std::string Shader::VariantKey(const std::vector<std::string>& keywords) const {
  std::string key;
  for (const std::string& k : keywords_)  // the shader's own order, so {"FOG","SHADOWS"} == {"SHADOWS","FOG"}
    if (std::find(keywords.begin(), keywords.end(), k) != keywords.end()) key += k + ";";
  return key;
}

std::string Shader::Source(bool fragment, const std::vector<std::string>& keywords, const char* versionLine) const {
  std::string s = std::string(versionLine) + "\nprecision highp float;\n";
  std::string key = VariantKey(keywords);
  for (const std::string& k : keywords_)
    if (key.find(k + ";") != std::string::npos) s += "#define " + k + " 1\n";
  s += color::GlslFunctions();
  s += kSceneOutput;
  if (fragment) {
    if (shadedByVertex_) s += "#define SHADED_BY_VERTEX 1\n";
    if (!sky_) s += kFragmentCommon;
    s += fragment_;
  } else {
    s += vertex_;
  }
  return s;
}

// Returns the linked program, or 0 with the reason in error, prefixed by the step that failed.
// Each failing path deletes the GL objects made so far, so the caller has nothing to release.
unsigned Shader::CompileProgram(const std::string& vertex, const std::string& fragment, std::string* error) {
  GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Deleting the attached stages only marks them; GL frees them together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
    if (error) *error = Str("link: ", log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

unsigned Shader::Program(const std::vector<std::string>& keywords) {
  // Leaving before the stores are touched keeps the old keys, which Rebuild needs once a context
  // is back.
  if (!gl::ContextAvailable()) return 0;
  // The old programs are not deleted, as they went with their context. The locations must go as
  // well: they are keyed by program number, and the new context may hand out the same numbers
  // again.
  if (context_ != gl::ContextGeneration()) {  // made for a context that is gone: start again
    programs_.clear();
    locations_.clear();
    context_ = gl::ContextGeneration();
  }
  std::string key = VariantKey(keywords);
  auto it = programs_.find(key);
  // This may be a stored 0: a variant that failed to build is logged once and not tried again in
  // this context.
  if (it != programs_.end()) return it->second;
  std::string error;
  // Both stages get the same keywords, because vFog and vShadowPos are written by one and read by
  // the other under the same defines.
  unsigned p = CompileProgram(Source(false, keywords), Source(true, keywords), &error);
  if (!p) LogError(Str("shader \"", name_, "\" [", key, "] failed to build: ", error));
  programs_[key] = p;
  if (p) {
    std::vector<int> loc(kUniformCount);
    // A uniform the variant does not use gets location -1, which the glUniform calls ignore, so
    // callers can set it regardless.
    for (int u = 0; u < kUniformCount; ++u) loc[u] = glGetUniformLocation(p, kUniformNames[u]);
    locations_[p] = std::move(loc);
  }
  return p;
}

void Shader::Rebuild() {
  if (!gl::ContextAvailable() || context_ == gl::ContextGeneration()) return;
  std::vector<std::string> keys;
  for (auto& [key, program] : programs_) keys.push_back(key);
  for (const std::string& key : keys) Program(KeywordsOf(key));
}

int Shader::LetGoOfVariants(const VariantFilter& wanted) {
  int gone = 0;
  for (auto& [name, shader] : Found()) gone += shader->LetGo(wanted);
  return gone;
}

int Shader::LetGo(const VariantFilter& wanted) {
  if (!gl::IsCurrent(context_)) return 0;  // a lost context took them already
  int gone = 0;
  for (auto it = programs_.begin(); it != programs_.end();) {
    if (wanted(*this, KeywordsOf(it->first))) {
      ++it;
      continue;
    }
    if (it->second) glDeleteProgram(it->second);
    locations_.erase(it->second);
    it = programs_.erase(it);
    ++gone;
  }
  return gone;
}

// Only looks and never builds; false as well for a variant that failed or was made for an earlier
// context.
bool Shader::IsCompiled(const std::vector<std::string>& keywords) const {
  if (!gl::IsCurrent(context_)) return false;
  auto it = programs_.find(VariantKey(keywords));
  return it != programs_.end() && it->second != 0;
}

// The array has kUniformCount entries in enum order and stays valid until the stores are emptied
// for a new context. Program's failure value 0 has no entry and gives nullptr.
const int* Shader::Locations(unsigned program) const {
  auto it = locations_.find(program);
  return it == locations_.end() ? nullptr : it->second.data();
}

}  // namespace km
