#pragma once
// Completions from worker threads wait here until the main thread runs them, once per frame
// (the pump is a world system that drains the queue at the start of each frame), so that game
// state is only ever touched on the main thread.
#include <functional>
#include <string>

namespace km::online {

// Any thread.
void PostToMainThread(std::function<void()> completion);
// Main thread: runs every completion posted so far, in order. Returns how many ran.
int RunMainThreadCompletions();
// Main thread: makes sure the current world drains the queue each frame.
void EnsureCompletionPump();
// How many completions wait (any thread).
int PendingCompletions();

// A warning from a worker thread. The log is the main thread's, so by default the line waits
// in the queue like a completion; a program without a main-thread loop (the server) writes
// such lines at once.
void WorkerWarning(const std::string& text);
void SetWorkerWarningsDirect(bool direct);

}  // namespace km::online
