#pragma once
// SIGINT and SIGTERM end a run at the end of the frame they arrive in, the way closing the window
// does: the loop stops, the preferences are flushed and the report is written. A run under a
// time limit or CI can then be stopped without losing what the player stored.
//
// A stop asked for by a signal is also a promise of time: the game is gone within a second of it,
// whatever it is doing. A frame that does not end in time (a scene still being built) or a
// teardown that takes long is cut short by a watcher thread, which ends the process at
// kStopGraceSeconds after the signal. Everything the game stores is written whole when it is
// changed (a temporary file renamed over the old one), so what is on disk is never half of
// anything; what is cut is the frame under way and the freeing of memory the system takes back.
namespace km::app {
inline constexpr double kStopGraceSeconds = 0.8;
// Once the run has left its frame loop and is writing what it stores and its report, a loaded
// machine (an fsync behind other writers) may need longer than the grace: the watcher then waits
// up to this much more for the writing to end, so a stopped run still says what it did.
inline constexpr double kStopSavingSeconds = 3.0;
// Installs the handlers and starts the watcher; before any SDL start-up, so SDL keeps ours
// instead of its own.
void CatchStopSignals();
// The signal that asked the run to stop, or 0.
int StopSignal();
void ResetStopSignal();
// Brackets the run's last writes (preferences, report) after a stop: see kStopSavingSeconds.
void SetSavingAfterStop(bool saving);
}  // namespace km::app
