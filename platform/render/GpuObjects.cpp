/*
 * Keeps the process's context-restored handlers in one registry, which a host triggers through
 * ContextRestored so that owners can rebuild their GPU objects.
 */
#include "platform/render/GpuObjects.h"

#include <map>

#include "platform/core/Log.h"

namespace km::gpu {
namespace {
struct Registry {
  std::map<int, std::function<void()>> handlers;
  int next = 1;
  int restorations = 0;
};
Registry& Handlers() {
  static Registry r;
  return r;
}
}  // namespace

int OnContextRestored(std::function<void()> handler) {
  Registry& r = Handlers();
  r.handlers[r.next] = std::move(handler);
  return r.next++;
}

void RemoveHandler(int handle) { Handlers().handlers.erase(handle); }

void ContextRestored() {
  Registry& r = Handlers();
  ++r.restorations;
  // A handler may add or remove handlers: run over a copy.
  auto handlers = r.handlers;
  // A handler that an earlier one removes still runs in this pass; one added now waits for the
  // next restoration.
  for (auto& [handle, handler] : handlers) handler();
  Log(Str("renderer: a new GL context replaced the lost one; GPU objects are made again"));
}

int Restorations() { return Handlers().restorations; }

}  // namespace km::gpu
