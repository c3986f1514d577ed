/*
 * Holds three variables for the whole process: whether a context is current, how many have been
 * announced, and which API to ask for. SetContextAvailable drives the first two, and HasExtension
 * uses the count to tell when its cached names belong to an earlier context.
 */
#include "platform/render/GlState.h"

#include <cstdlib>
#include <set>
#include <string>

#include "platform/core/Log.h"
#include "platform/render/Gl.h"

namespace km::gl {
namespace {
constexpr Api kPlatformApi =
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__)
    Api::Es;
#else
    Api::Core;
#endif
bool available = false;
uint64_t generation = 0;
Api api = kPlatformApi;
}  // namespace

void SetContextAvailable(bool a) {
  available = a;
  // A loss leaves the count alone, so objects made before it still carry the present number; that
  // is why IsCurrent tests availability as well.
  if (a) ++generation;
}
bool ContextAvailable() { return available; }
uint64_t ContextGeneration() { return generation; }

void SetApi(Api a) {
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__)
  a = Api::Es;  // a phone has nothing else
#endif
  api = a;
}
Api CurrentApi() { return api; }

bool HasExtension(const char* name) {
  static std::set<std::string> extensions;
  static uint64_t readIn = 0;
  if (!available || !name) return false;
  // The count is at least 1 once a context was announced, so the initial 0 forces a first read.
  if (readIn != generation) {
    extensions.clear();
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
      if (const GLubyte* e = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
        extensions.insert(reinterpret_cast<const char*>(e));
    readIn = generation;
  }
  return extensions.count(name) > 0;
}

bool ParseApi(const std::string& name, Api& out) {
  if (name == "core") out = Api::Core;
  else if (name == "es") out = Api::Es;
  else return false;
  return true;
}

const char* ApiName(Api a) { return a == Api::Es ? "es" : "core"; }

Api ApiFromEnvironment() {
  const char* env = std::getenv("KM_GL");
  if (!env || !*env) return kPlatformApi;
  Api parsed;
  if (ParseApi(env, parsed)) return parsed;
  LogWarning(Str("KM_GL=\"", env, "\" is neither \"core\" nor \"es\"; drawing with ", ApiName(kPlatformApi)));
  return kPlatformApi;
}

void ResetForTests() { SetApi(ApiFromEnvironment()); }
}  // namespace km::gl
