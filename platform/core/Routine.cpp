/*
 * Turns what a routine awaits into a RoutineWait stored in its promise, which the World tests on
 * later frames before resuming. Time waits become absolute deadlines, and waiting for a child
 * becomes a condition on the child's done flag.
 */
#include "platform/core/Routine.h"

#include <exception>

#include "platform/core/Log.h"
#include "platform/core/World.h"

namespace km {

namespace {
RoutineWait MakeWait(RoutineWait::Kind kind, double until) {
  RoutineWait w;
  w.kind = kind;
  w.until = until;
  World* world = World::Current();
  w.frame = world ? world->GetClock().frame : 0;
  return w;
}
}  // namespace

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    // The frame held so far is freed first; then other is emptied so that one Routine owns the
    // handle.
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  // Does nothing after Release(), when the World has taken over the frame.
  if (handle_) handle_.destroy();
}

// Rethrows to learn the type. Once this returns, the coroutine goes on to final_suspend, which
// sets done, so a parent waiting on it continues.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    LogError(Str("routine stopped by an exception: ", e.what()));
  } catch (...) {
    LogError("routine stopped by an unknown exception");
  }
}

Routine::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
  return {this, MakeWait(RoutineWait::Kind::Frame, 0)};
}

Routine::WaitAwaiter Routine::promise_type::await_transform(WaitSeconds w) {
  World* world = World::Current();
  double now = world ? world->GetClock().gameTime : 0;
  // The deadline is fixed here: 2 seconds asked for at game time 12.5 end at 14.5.
  return {this, MakeWait(RoutineWait::Kind::GameTime, now + w.seconds)};
}

Routine::WaitAwaiter Routine::promise_type::await_transform(WaitRealSeconds w) {
  World* world = World::Current();
  double now = world ? world->GetClock().realTime : 0;
  return {this, MakeWait(RoutineWait::Kind::RealTime, now + w.seconds)};
}

Routine::WaitAwaiter Routine::promise_type::await_transform(WaitUntil w) {
  RoutineWait wait = MakeWait(RoutineWait::Kind::Condition, 0);
  wait.condition = std::move(w.condition);
  return {this, std::move(wait)};
}

Routine::ChildAwaiter Routine::promise_type::await_transform(Routine child) {
  World* world = World::Current();
  if (!world || !child.Valid()) return {this, nullptr};
  // Taken before the child is moved away, since starting it may run it to its end and free its
  // promise. In that case the flag is already true and the parent does not suspend.
  std::shared_ptr<bool> childDone = child.handle_.promise().done;
  auto* owner = static_cast<Behaviour*>(detail::LookupHandle(ownerIndex, ownerGeneration));
  // The child gets the parent's owner, so it stops when that behaviour's routines are stopped.
  if (ownerIndex != 0xffffffffu && owner) world->StartRoutineFor(owner, std::move(child));
  else world->StartRoutine(std::move(child));
  return {this, childDone};
}

void Routine::ChildAwaiter::await_suspend(std::coroutine_handle<>) noexcept {
  RoutineWait wait = MakeWait(RoutineWait::Kind::Condition, 0);
  std::shared_ptr<bool> done = childDone;
  wait.condition = [done] { return *done; };
  promise->wait = std::move(wait);
}

}  // namespace km
