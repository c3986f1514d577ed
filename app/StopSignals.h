#pragma once
// SIGINT and SIGTERM end a run at the end of the frame they arrive in, the way closing the window
// does: the loop stops, the preferences are flushed and the report is written. A run under a
// time limit or CI can then be stopped without losing what the player stored.
namespace km::app {
// Installs the handlers; before any SDL start-up, so SDL keeps ours instead of its own.
void CatchStopSignals();
// The signal that asked the run to stop, or 0.
int StopSignal();
void ResetStopSignal();
}  // namespace km::app
