#pragma once
// How this run was started, as game code may need to know it, and the way to end it.
// Also the app's own events (focus, background, the back key) as the host sees them.
#include <functional>
#include <string>

namespace km::App {
struct Launch {
  bool headless = false;
  bool autopilot = false;  // the player's bike is driven by the computer driver
  bool raceToEnd = false;  // a headless race runs on until every rider has finished (or a cap)
  int laps = 0;            // a race of this many laps instead of the track's own (0: the track's)
  std::string sky;         // every race under this sky preset instead of the track's own ("": the track's)
  std::string difficulty;  // the computer riders' difficulty by name for every race ("": the player's setting)
  std::string firstScene;
};
Launch& Current();
// Ends the run after the current frame (the headless demo ends itself when its race is over).
void Quit();
bool QuitRequested();

enum class AppEvent {
  FocusLost,
  FocusGained,
  WillEnterBackground,
  DidEnterBackground,
  WillEnterForeground,
  DidEnterForeground,
  LowMemory,
  BackPressed
};
const char* Name(AppEvent e);
// Hosts call this from their event loops; every subscriber hears it at once, in the order they subscribed.
void Post(AppEvent e);
// Returns a handle for Unsubscribe (0 only for an empty handler, which is not kept). A handler may subscribe or unsubscribe others while it runs;
// one unsubscribed during a Post is not called for the rest of it.
int Subscribe(std::function<void(AppEvent)> handler);
void Unsubscribe(int handle);

void ResetForTests();
}  // namespace km::App
