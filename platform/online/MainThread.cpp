/*
 * Keeps one process-wide queue of callbacks behind a mutex, with an atomic count beside it so that
 * a frame can pass an empty queue without locking. Posting appends under the lock; the drain swaps
 * the whole list out and then runs it unlocked. Worker warnings travel the same way unless direct
 * writing is switched on.
 */
#include "platform/online/MainThread.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/World.h"

namespace km::online {
namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> items;
  std::atomic<int> size{0};
};

// Never destroyed: a worker that finishes during shutdown may still post here.
Queue& Q() {
  static Queue* queue = new Queue;
  return *queue;
}

class CompletionPump final : public WorldSystem {
 public:
  explicit CompletionPump(World&) {}
  int Order() const override { return -100; }
  void OnFrameBegin(World&) override {
    // A stale zero here only puts the work off to a later frame; the mutex, not this count, guards
    // the items.
    if (Q().size.load(std::memory_order_relaxed) > 0) RunMainThreadCompletions();
  }
};

}  // namespace

void PostToMainThread(std::function<void()> completion) {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.items.push_back(std::move(completion));
  q.size.store(static_cast<int>(q.items.size()), std::memory_order_relaxed);
}

int RunMainThreadCompletions() {
  Queue& q = Q();
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    batch.swap(q.items);
    q.size.store(0, std::memory_order_relaxed);
  }
  // The lock is released by now, so a completion may post again; the new one waits for the next
  // drain.
  for (auto& completion : batch) completion();
  return static_cast<int>(batch.size());
}

void EnsureCompletionPump() {
  if (World* world = World::Current()) world->System<CompletionPump>();
}

int PendingCompletions() { return Q().size.load(std::memory_order_relaxed); }

namespace {
std::atomic<bool> g_directWarnings{false};
}

void WorkerWarning(const std::string& text) {
  if (g_directWarnings.load()) {
    LogWarning(text);
    return;
  }
  PostToMainThread([text] { LogWarning(text); });
}

void SetWorkerWarningsDirect(bool direct) { g_directWarnings.store(direct); }

}  // namespace km::online
