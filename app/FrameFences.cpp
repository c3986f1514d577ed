#include "app/FrameFences.h"

#include <chrono>

#include "platform/core/Log.h"
#include "platform/render/Gl.h"

namespace km::app {

namespace {
// Long enough for any frame a software renderer draws; a driver that never signals must not
// hang the game, so after this the fence is given up with a log line.
constexpr GLuint64 kGiveUpNanoseconds = 2'000'000'000ull;
}  // namespace

FrameFences::~FrameFences() {
  if (!gen_.Usable()) return;
  for (GLsync s : pending_) glDeleteSync(s);
}

void FrameFences::WaitOldest() {
  GLsync s = pending_.front();
  pending_.pop_front();
  GLenum r = glClientWaitSync(s, GL_SYNC_FLUSH_COMMANDS_BIT, kGiveUpNanoseconds);
  if ((r == GL_WAIT_FAILED || r == GL_TIMEOUT_EXPIRED) && !warned_) {
    warned_ = true;
    LogWarning(Str("frame fences: the driver ", r == GL_WAIT_FAILED ? "failed a wait" : "did not finish a frame in 2 s",
                   "; going on without waiting for it"));
  }
  glDeleteSync(s);
}

double FrameFences::EndFrame() {
  if (!gl::ContextAvailable()) return 0;
  if (gen_.Stale()) {
    pending_.clear();  // names of a context that is gone
    gen_.Mark();
  }
  auto start = std::chrono::steady_clock::now();
  GLsync s = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // The flush is what starts the drawing: without it the driver may hold the frame until the
  // next one fills its queue.
  glFlush();
  if (s) pending_.push_back(s);
  while (static_cast<int>(pending_.size()) > inFlight_) WaitOldest();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FrameFences::WaitAll() {
  if (!gl::ContextAvailable() || gen_.Stale()) {
    pending_.clear();
    return;
  }
  while (!pending_.empty()) WaitOldest();
}

}  // namespace km::app
