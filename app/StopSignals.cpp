#include "app/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

namespace km::app {
namespace {
volatile std::sig_atomic_t g_stopSignal = 0;
std::atomic<bool> g_saving{false};
int g_wake[2] = {-1, -1};  // the handler writes one byte; the watcher reads it

extern "C" void OnStopSignal(int signal) {
  if (!g_stopSignal) g_stopSignal = signal;
  const int saved = errno;
  const char byte = 1;
  if (g_wake[1] >= 0) {
    ssize_t n = ::write(g_wake[1], &byte, 1);
    (void)n;
  }
  errno = saved;
}

// Waits for a stop signal, then gives the run its grace and ends the process if it is still here.
void Watch() {
  char byte;
  while (::read(g_wake[0], &byte, 1) < 0 && errno == EINTR) {}
  pollfd never{-1, 0, 0};
  ::poll(&never, 0, static_cast<int>(kStopGraceSeconds * 1000));
  for (int waited = 0; g_saving.load() && waited < static_cast<int>(kStopSavingSeconds * 1000); waited += 10)
    ::poll(&never, 0, 10);
  const int signal = g_stopSignal;
  char line[160];
  const int length = std::snprintf(line, sizeof line,
                                   "warning: stopped by signal %d: the game did not end within %.1f s of it; it ends now "
                                   "(everything stored was written whole when it changed)\n",
                                   signal, kStopGraceSeconds);
  if (length > 0) {
    ssize_t n = ::write(2, line, static_cast<size_t>(length));
    (void)n;
  }
  ::_exit(128 + signal);
}
}  // namespace

void CatchStopSignals() {
#ifdef __EMSCRIPTEN__
  return;  // a page gets no signals: closing it is the page's hidden event (app/web/PageWatch.h)
#endif
  if (g_wake[0] < 0) {
    if (::pipe2(g_wake, O_CLOEXEC) == 0) {
      ::fcntl(g_wake[1], F_SETFL, O_NONBLOCK);  // the handler never waits on a full pipe
      std::thread(Watch).detach();
    } else {
      g_wake[0] = g_wake[1] = -1;
    }
  }
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return g_stopSignal; }
void ResetStopSignal() { g_stopSignal = 0; }
void SetSavingAfterStop(bool saving) { g_saving = saving; }

}  // namespace km::app
