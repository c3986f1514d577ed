#pragma once
// Whether a GL context is current on this thread, which one, and which flavour of GL it speaks.
// Hosts and test fixtures set it; everything that would call GL checks it first, so the engine
// runs with no context at all. GPU objects remember the generation they were made in: after a new
// context they are made again, and names from a context that is gone are never deleted in the new
// one (platform/render/GpuObjects.h has the whole contract for code that owns GPU objects).
#include <cstdint>
#include <string>

namespace km::gl {
// true: a new context is current (the generation moves on); false: the context is gone.
void SetContextAvailable(bool available);
bool ContextAvailable();
uint64_t ContextGeneration();
// Whether GPU objects made in `generation` may be used (and deleted) now.
inline bool IsCurrent(uint64_t generation) { return ContextAvailable() && generation == ContextGeneration(); }

// The flavour of GL the next context is made with: the desktop's 3.3 core profile, or the phones'
// ES 3.0. Only ES 3.0 calls and formats are used under either, so the choice changes the context
// and the shaders' version line, nothing else. Chosen before a context is made (--gl, KM_GL).
enum class Api { Core, Es };
void SetApi(Api api);
Api CurrentApi();
inline bool IsEs() { return CurrentApi() == Api::Es; }
// Whether the current context offers an extension ("GL_EXT_texture_filter_anisotropic"): what the
// core profile has built in an ES 3.0 context may only have as an extension, so ask before using
// it. Read once per context; false without one.
bool HasExtension(const char* name);
// "core" or "es" (the names of --gl and KM_GL); false for anything else.
bool ParseApi(const std::string& name, Api& out);
const char* ApiName(Api api);
// KM_GL from the environment when it names an API, else the platform's own (core on the desktop,
// ES on a phone). A value it cannot read is logged and ignored.
Api ApiFromEnvironment();
// Back to KM_GL's API, else the platform's own (for tests; a context that is open stays open).
void ResetForTests();
}  // namespace km::gl
