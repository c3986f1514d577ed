// What the edge-smoothing pass costs on its own: a scene picture (flat patches, a fine texture and
// leaning bars, so edges and flat areas both take their share) smoothed onto a 1280 × 720 screen
// from the render scales of Medium and High. Median and worst of 120 passes; run with
// LP_NUM_THREADS=2 for a phone-like figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/GlContext.h"
#include "bench/OffscreenGl.h"
#include "platform/render/Gl.h"
#include "platform/render/PostProcess.h"

using namespace km;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

unsigned MakeScene(int w, int h) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // Patches of flat colour, a grain over the lower half (a road), and bars leaning 25 degrees.
      int patch = ((x / 96) + (y / 80)) % 3;
      float v = 0.25f + 0.2f * patch;
      if (y > h / 2) v += ((x * 7 + y * 13) % 5) * 0.01f;
      bool bar = static_cast<int>(std::floor((x + y * 0.466f) / 40.0f)) % 4 == 0;
      if (bar) v = 0.95f;
      p[0] = static_cast<unsigned char>(v * 255);
      p[1] = static_cast<unsigned char>(v * 0.9f * 255);
      p[2] = static_cast<unsigned char>(v * 0.8f * 255);
      p[3] = 255;
    }
  unsigned t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

void EdgePass(benchmark::State& state, float renderScale) {
  app::GlContext gl;
  if (!bench::OpenOffscreenGl(gl, "edge pass bench", kWidth, kHeight)) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  const int sw = static_cast<int>(std::lround(kWidth * renderScale)), sh = static_cast<int>(std::lround(kHeight * renderScale));
  unsigned scene = MakeScene(sw, sh);
  std::vector<double> ms;
  for (auto _ : state) {
    EdgeSmoothingPass pass;
    if (!pass.Draw(scene, sw, sh, kWidth, kHeight)) {  // builds the program outside the timing
      state.SkipWithError("the edge pass did not build");
      break;
    }
    glFinish();
    ms.clear();
    for (int i = 0; i < 120; ++i) {
      auto start = std::chrono::steady_clock::now();
      pass.Draw(scene, sw, sh, kWidth, kHeight);
      glFinish();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  glDeleteTextures(1, &scene);
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.SetLabel("ms of one edge pass onto 1280x720");
}

}  // namespace

namespace {
// What the cheapest levels pay instead of the edge pass: the scene stretched to the screen.
void Stretch(benchmark::State& state, float renderScale) {
  app::GlContext gl;
  if (!bench::OpenOffscreenGl(gl, "stretch bench", kWidth, kHeight)) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  const int sw = static_cast<int>(std::lround(kWidth * renderScale)), sh = static_cast<int>(std::lround(kHeight * renderScale));
  unsigned scene = MakeScene(sw, sh), fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 121; ++i) {
      auto start = std::chrono::steady_clock::now();
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, sw, sh, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      glFinish();
      if (i > 0) ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &scene);
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.SetLabel("ms of one stretch onto 1280x720");
}
}  // namespace

BENCHMARK_CAPTURE(Stretch, Low_Scale070, 0.7f)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EdgePass, Low_Scale070, 0.7f)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EdgePass, Medium_Scale085, 0.85f)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EdgePass, High_Scale100, 1.0f)->Iterations(1)->Unit(benchmark::kMillisecond);
