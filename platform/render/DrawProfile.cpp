/*
 * Charges time, draw calls, triangles and, where they can be counted, passed samples to named
 * groups. The constructor opens the first group; Mark closes the open one, adds its differences to
 * the caller's map and opens the next through Start. Draws after the last Mark are charged to no
 * group.
 */
#include "platform/render/DrawProfile.h"

#include <cstring>

#include "platform/render/Gl.h"
#include "platform/render/RenderSystem.h"

namespace km {

#if defined(GL_SAMPLES_PASSED)
namespace {
// Counting samples is desktop GL only; an ES context (phones, or ES on the desktop) times alone.
bool CanCountPixels() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return version && std::strstr(version, "OpenGL ES") == nullptr;
}
}  // namespace
#endif

DrawProfile::DrawProfile(bool on, std::map<std::string, DrawCost>& totals, const RenderStats& stats)
    : on_(on), totals_(totals), stats_(stats) {
  if (!on_) return;
#if defined(GL_SAMPLES_PASSED)
  if (CanCountPixels()) glGenQueries(1, &query_);
#endif
  glFinish();
  Start();
}

DrawProfile::~DrawProfile() {
#if defined(GL_SAMPLES_PASSED)
  // Start left a query running, and it has to end before its name is deleted.
  if (query_) {
    glEndQuery(GL_SAMPLES_PASSED);
    glDeleteQueries(1, &query_);
  }
#endif
}

void DrawProfile::Start() {
  draws_ = stats_.drawCalls;
  triangles_ = stats_.triangles;
#if defined(GL_SAMPLES_PASSED)
  if (query_) glBeginQuery(GL_SAMPLES_PASSED, query_);
#endif
  // Read last, so that setting up the query is not charged to the group.
  start_ = std::chrono::steady_clock::now();
}

void DrawProfile::Mark(const std::string& name) {
  if (!on_) return;
  DrawCost& c = totals_[name];
#if defined(GL_SAMPLES_PASSED)
  if (query_) {
    glEndQuery(GL_SAMPLES_PASSED);
    glFinish();
    unsigned passed = 0;
    glGetQueryObjectuiv(query_, GL_QUERY_RESULT, &passed);
    c.pixels += static_cast<long>(passed);
  } else {
    glFinish();
    c.pixels = -1;
  }
#else
  glFinish();
  c.pixels = -1;
#endif
  c.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  c.draws += stats_.drawCalls - draws_;
  c.triangles += stats_.triangles - triangles_;
  Start();
}

}  // namespace km
