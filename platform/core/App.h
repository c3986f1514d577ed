#pragma once
// How this run was started, as game code may need to know it, and the way to end it.
#include <string>

namespace km::App {
struct Launch {
  bool headless = false;
  bool autopilot = false;  // the player's bike is driven by the computer driver
  bool raceToEnd = false;  // a headless race runs on until every rider has finished (or a cap)
  int laps = 0;            // a race of this many laps instead of the track's own (0: the track's)
  std::string sky;         // every race under this sky preset instead of the track's own ("": the track's)
  std::string firstScene;
};
Launch& Current();
// Ends the run after the current frame (the headless demo ends itself when its race is over).
void Quit();
bool QuitRequested();
void ResetForTests();
}  // namespace km::App
