#pragma once
// GPU objects and the loss of the GL context.
//
// A phone takes the GL context away when the game goes to the background (and a driver may lose
// it at any time): every texture, buffer, vertex array, program and framebuffer name is gone at
// once, and the new context starts with none. The renderer therefore treats everything on the
// GPU as a copy of something the CPU side keeps, and makes it again when it is next needed.
//
// The contract for code that owns a GPU object (a texture, a buffer, a program, a render target):
//   1. Keep on the CPU what it takes to make the object again: pixels (Texture), vertex streams
//      and indices (Mesh), shader source (Shader), a render target's size and formats.
//   2. Remember the context generation the names were made in (a GpuGeneration below). Before
//      using them, ask Stale(): if so, forget the names WITHOUT deleting them (they belong to a
//      context that is gone; in the new one the same numbers may already name something else)
//      and make the object again from the CPU copy.
//   3. Delete names only while Usable() (their own context is current); a destructor that runs
//      without it just forgets them.
//   4. Code that would rather rebuild at once than on first use (shader programs, so the first
//      frame back does not stall on compiling) adds a handler with OnContextRestored. Handlers run
//      right after a host has made the new context current, before the next frame.
// Nothing else is needed: a context made by a host or a test fixture moves the generation on, so
// objects of the old one are remade whether the loss was announced or not.
//
//   struct MyTarget {
//     GpuGeneration gen;
//     unsigned fbo = 0, colour = 0;
//     void Ensure(int w, int h) {
//       if (gen.Stale()) fbo = colour = 0;          // names of a lost context: forget, never delete
//       if (!fbo) { ... glGenFramebuffers ...; gen.Mark(); }
//     }
//     ~MyTarget() { if (gen.Usable()) glDeleteFramebuffers(1, &fbo); }
//   };
#include <cstdint>
#include <functional>

#include "platform/render/GlState.h"

namespace km {

// The context generation a set of GPU names was made in.
struct GpuGeneration {
  uint64_t made = 0;  // 0: nothing made yet (generations start at 1)
  // The names are from a context that is gone (or were never made): make them again before use.
  bool Stale() const { return made != gl::ContextGeneration(); }
  // The names may be used and deleted now.
  bool Usable() const { return made != 0 && gl::IsCurrent(made); }
  void Mark() { made = gl::ContextGeneration(); }
};

namespace gpu {
// A handler run after a new context replaced a lost one. Returns a handle for RemoveHandler.
int OnContextRestored(std::function<void()> handler);
void RemoveHandler(int handle);
// Hosts call this once a new context is current after the old one was lost.
void ContextRestored();
// How many times a lost context was replaced in this process (logs and tests).
int Restorations();
}  // namespace gpu

}  // namespace km
