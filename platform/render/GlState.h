#pragma once
// Whether a GL context is current on this thread, and which one. Hosts and test fixtures set
// it; everything that would call GL checks it first, so the engine runs with no context at all.
// GPU objects remember the generation they were made in: after a new context they are made
// again, and names from a context that is gone are never deleted in the new one.
#include <cstdint>

namespace km::gl {
// true: a new context is current (the generation moves on); false: the context is gone.
void SetContextAvailable(bool available);
bool ContextAvailable();
uint64_t ContextGeneration();
// Whether GPU objects made in `generation` may be used (and deleted) now.
inline bool IsCurrent(uint64_t generation) { return ContextAvailable() && generation == ContextGeneration(); }
}  // namespace km::gl
