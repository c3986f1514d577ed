/*
 * The handler only stores the signal's number in one flag, which ordinary code polls and clears
 * outside signal context.
 */
#include "app/StopSignals.h"

#include <csignal>

namespace km::app {
namespace {
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) { g_stopSignal = signal; }
}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Restartable system calls resume after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return g_stopSignal; }
void ResetStopSignal() { g_stopSignal = 0; }

}  // namespace km::app
