#include "platform/render/PostProcess.h"

#include <algorithm>
#include <string>

#include "platform/core/Log.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuObjects.h"
#include "platform/render/Shader.h"

#ifndef GL_FRAMEBUFFER_SRGB
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif

namespace km {

// --- the scene target ----------------------------------------------------------------------

SceneTarget::~SceneTarget() { Release(); }

bool SceneTarget::NeedsSrgbSwitch() { return !gl::IsEs(); }

void SceneTarget::Release() {
  if (gen_.Usable()) {
    unsigned fbos[] = {fbo_, resolveFbo_, depthFbo_};
    for (unsigned f : fbos)
      if (f) glDeleteFramebuffers(1, &f);
    unsigned rbs[] = {msColor_, depthRb_};
    for (unsigned r : rbs)
      if (r) glDeleteRenderbuffers(1, &r);
    unsigned texs[] = {color_, depthTex_};
    for (unsigned t : texs)
      if (t) glDeleteTextures(1, &t);
  }
  fbo_ = msColor_ = depthRb_ = color_ = resolveFbo_ = depthTex_ = depthFbo_ = 0;
  samples_ = 0;
  made_ = {};
}

bool SceneTarget::Ensure(const Config& c) {
  if (fbo_ && !gen_.Stale() && made_ == c) return true;
  if (gen_.Stale()) {  // names of a lost context: forget them, never delete
    fbo_ = msColor_ = depthRb_ = color_ = resolveFbo_ = depthTex_ = depthFbo_ = 0;
    made_ = {};
  }
  Release();
  gen_.Mark();
  if (refused_ == c && c.width > 0) return false;
  if (Build(c)) return true;
  Release();
  if (!(refused_ == c)) {
    LogWarning(Str("renderer: the scene framebuffer (", c.width, " x ", c.height, c.srgb ? ", sRGB" : "", ", ",
                   c.samples, " samples) is incomplete; drawing straight to the screen"));
    refused_ = c;
  }
  return false;
}

namespace {
unsigned MakeTexture(GLenum internal, GLenum format, GLenum type, int w, int h, GLenum filter) {
  unsigned t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

bool Complete(unsigned fbo) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
}  // namespace

bool SceneTarget::Build(const Config& c) {
  GLenum colorFormat = c.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
  int samples = 0;
  if (c.samples > 1) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    samples = std::min(c.samples, static_cast<int>(most));
    if (samples < 2) samples = 0;  // the context offers none: one sample it is
  }
  color_ = MakeTexture(colorFormat, GL_RGBA, GL_UNSIGNED_BYTE, c.width, c.height, GL_LINEAR);
  glGenRenderbuffers(1, &depthRb_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
  if (samples) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, c.width, c.height);
  else glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, c.width, c.height);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  if (samples) {
    glGenRenderbuffers(1, &msColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, msColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colorFormat, c.width, c.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
  } else {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
  bool ok = Complete(fbo_);
  if (ok && samples) {
    glGenFramebuffers(1, &resolveFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    ok = Complete(resolveFbo_);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!ok) return false;
  samples_ = samples;
  made_ = c;
  return true;
}

void SceneTarget::Resolve() {
  if (!resolveFbo_) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, made_.width, made_.height, 0, 0, made_.width, made_.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool SceneTarget::CopyDepth() {
  if (!fbo_) return false;
  if (!depthTex_) {
    // Nearest: a depth blended across an edge would be a depth no surface has.
    depthTex_ = MakeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, made_.width, made_.height, GL_NEAREST);
    glGenFramebuffers(1, &depthFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, depthFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTex_, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (!Complete(depthFbo_)) {
      LogWarning("renderer: the scene depth copy is incomplete; particles are drawn without fading into the world");
      glDeleteFramebuffers(1, &depthFbo_);
      glDeleteTextures(1, &depthTex_);
      depthFbo_ = depthTex_ = 0;
      glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
      return false;
    }
  }
  if (!depthFbo_) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depthFbo_);
  glBlitFramebuffer(0, 0, made_.width, made_.height, 0, 0, made_.width, made_.height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  return true;
}

// --- the edge-smoothing pass ---------------------------------------------------------------

namespace {
// One triangle over the whole screen, from the vertex number alone (no buffers).
const char* kPostVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Cheap enough for a software renderer, which runs both sides of a branch, so every pixel pays
// for every lookup. The picture arrives as the screen shows it (already sRGB), so brightness
// needs no decoding. Its edges are found from the brightness of the 3 × 3 texels around the
// pixel, taken as four overlapping 2 × 2 means (NW, NE, SW, SE): where their contrast is low the
// pixel is the plain filtered picture (flat areas and fine texture stay sharp). On an edge the
// picture is blended along the edge's direction (across the brightness gradient's normal), up to
// 1.4 texels each way for a long shallow step; a blend that brings in a brightness the
// neighbourhood does not have (a corner or a thin line) keeps the one side nearer the pixel's own.
// The two blend lookups are the pixel itself where there is no edge, so flat pixels cost nothing
// more than edges do.
//
// Where the context can gather (KM_GATHER), brightness is green alone and the 3 × 3 texels come
// from two 2 × 2 gathers and two single texels: a software renderer pays for a filtered lookup
// about what it pays for a gather of four, so this is four lookups where filtering costs five.
const char* kPostFragment = R"(
in vec2 vUv;
layout(location = 0) out vec4 fragColor;
uniform sampler2D uScene;
uniform vec4 uSceneTexel;  // 1 / scene width, 1 / scene height
#ifdef KM_GATHER
float Brightness(vec3 c) { return c.g; }
#else
float Brightness(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
#endif
void main() {
  vec2 t = uSceneTexel.xy;
#ifdef KM_GATHER
  // The texel under the pixel is (1, 1) of the 3 × 3; a gather's xyzw are its quad's upper left,
  // upper right, lower right and lower left.
  vec2 p = floor(vUv / t);
  ivec2 ip = ivec2(p), last = textureSize(uScene, 0) - 1;
  vec4 lower = textureGather(uScene, (p + 0.25) * t, 1);  // (0..1, 0..1)
  vec4 upper = textureGather(uScene, (p + 0.75) * t, 1);  // (1..2, 1..2)
  float l20 = texelFetch(uScene, clamp(ip + ivec2(1, -1), ivec2(0), last), 0).g;
  float l02 = texelFetch(uScene, clamp(ip + ivec2(-1, 1), ivec2(0), last), 0).g;
  float lM = lower.y;
  float lNW = 0.25 * (lower.x + lower.y + l02 + upper.x);
  float lNE = 0.25 * (upper.x + upper.y + upper.z + upper.w);
  float lSW = 0.25 * (lower.x + lower.y + lower.z + lower.w);
  float lSE = 0.25 * (lower.z + lower.y + l20 + upper.z);
#else
  // Read half a texel off the diagonals, each neighbour is already the mean of four texels.
  float lM = Brightness(texture(uScene, vUv).rgb);
  float lNW = Brightness(texture(uScene, vUv + vec2(-0.5, 0.5) * t).rgb);
  float lNE = Brightness(texture(uScene, vUv + vec2(0.5, 0.5) * t).rgb);
  float lSW = Brightness(texture(uScene, vUv + vec2(-0.5, -0.5) * t).rgb);
  float lSE = Brightness(texture(uScene, vUv + vec2(0.5, -0.5) * t).rgb);
#endif
  float lo = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
  float hi = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
  float along = hi - lo > max(0.03, hi * 0.1) ? 0.35 : 0.0;
  vec2 dir = vec2((lSW + lSE) - (lNW + lNE), (lNW + lSW) - (lNE + lSE));
  float reduce = max((lNW + lNE + lSW + lSE) * (0.25 / 8.0), 1.0 / 128.0);
  float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * scale, vec2(-4.0), vec2(4.0)) * t * along;
  vec3 a = texture(uScene, vUv - dir).rgb, b = texture(uScene, vUv + dir).rgb;
  vec3 c = 0.5 * (a + b);
  float lC = Brightness(c);
  if (lC < lo || lC > hi) c = abs(Brightness(a) - lM) < abs(Brightness(b) - lM) ? a : b;
  fragColor = vec4(c, 1.0);
}
)";
}  // namespace

const char* EdgeSmoothingPass::FragmentSource() { return kPostFragment; }

std::string EdgeSmoothingPass::GatherLines() {
  // GLSL ES 3.00 has no gather: phones take the filtered lookups.
  if (gl::IsEs() || !gl::HasExtension("GL_ARB_gpu_shader5")) return "";
  return "#extension GL_ARB_gpu_shader5 : require\n#define KM_GATHER 1\n";
}
const char* EdgeSmoothingPass::VertexSource() { return kPostVertex; }

EdgeSmoothingPass::~EdgeSmoothingPass() {
  if (!gen_.Usable()) return;
  if (program_) glDeleteProgram(program_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool EdgeSmoothingPass::Draw(unsigned sceneTexture, int sw, int sh, int dw, int dh) {
  if (gen_.Stale()) {  // a new context: the old names are gone with the old one
    program_ = vao_ = 0;
    failed_ = false;
    gen_.Mark();
  }
  if (!program_ && !failed_) {
    std::string head = std::string(Shader::VersionLine()) + "\nprecision highp float;\n";
    std::string fragmentHead = std::string(Shader::VersionLine()) + "\n" + GatherLines() + "precision highp float;\n";
    std::string error;
    program_ = Shader::CompileProgram(head + kPostVertex, fragmentHead + kPostFragment, &error);
    if (!program_) {
      failed_ = true;
      LogError(Str("renderer: the edge-smoothing program failed: ", error));
    } else {
      texelLoc_ = glGetUniformLocation(program_, "uSceneTexel");
      sceneLoc_ = glGetUniformLocation(program_, "uScene");
      glGenVertexArrays(1, &vao_);
    }
  }
  if (!program_) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, dw, dh);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(program_);
  glUniform4f(texelLoc_, 1.0f / static_cast<float>(std::max(sw, 1)), 1.0f / static_cast<float>(std::max(sh, 1)), 0, 0);
  glUniform1i(sceneLoc_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sceneTexture);
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

}  // namespace km
