#pragma once
// Routines: code that waits across frames, written as C++ coroutines.
//
//   Routine Countdown() {
//     for (int i = 5; i > 0; --i) { Show(i); co_await WaitSeconds(1); }
//     co_await WaitUntil([&] { return ready; });
//     co_await OtherRoutine();   // waits until the child routine finishes
//   }
//
// A routine runs at once up to its first wait when started, then resumes in step 4 of the first
// frame (after all Ticks) whose condition holds. Every wait lasts at least until the next frame.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace km {

using RoutineId = uint64_t;

struct NextFrame {};
struct WaitSeconds { double seconds; };      // game time: stretched by the time scale
struct WaitRealSeconds { double seconds; };  // real time: ignores the time scale
struct WaitUntil { std::function<bool()> condition; };

struct RoutineWait {
  enum class Kind { None, Frame, GameTime, RealTime, Condition } kind = Kind::None;
  double until = 0;
  int64_t frame = 0;  // the frame in which the wait began
  std::function<bool()> condition;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct WaitAwaiter {
    promise_type* promise;
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) noexcept { promise->wait = std::move(wait); }
    void await_resume() const noexcept {}
  };

  struct ChildAwaiter {
    promise_type* promise;
    std::shared_ptr<bool> childDone;
    bool await_ready() const noexcept { return !childDone || *childDone; }
    void await_suspend(std::coroutine_handle<>) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    RoutineWait wait;
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    uint32_t ownerIndex = 0xffffffffu, ownerGeneration = 0;  // the owning behaviour, if any

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      *done = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception();

    WaitAwaiter await_transform(NextFrame);
    WaitAwaiter await_transform(WaitSeconds w);
    WaitAwaiter await_transform(WaitRealSeconds w);
    WaitAwaiter await_transform(WaitUntil w);
    ChildAwaiter await_transform(Routine child);
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }
  bool Valid() const { return static_cast<bool>(handle_); }

 private:
  Handle handle_;
};

}  // namespace km
