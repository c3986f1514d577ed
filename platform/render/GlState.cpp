#include "platform/render/GlState.h"

namespace km::gl {
namespace {
bool available = false;
uint64_t generation = 0;
}  // namespace
void SetContextAvailable(bool a) {
  available = a;
  if (a) ++generation;
}
bool ContextAvailable() { return available; }
uint64_t ContextGeneration() { return generation; }
}  // namespace km::gl
