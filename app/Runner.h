#pragma once
// One run of the game: set-up, the frame loop over a host, the report.
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"

namespace km::app {

// A run in three calls, so that a host that owns the loop (a browser's animation frames) can call
// the frame itself: Start opens the host and the first scene, Step runs one frame, Finish flushes
// what is stored and writes the report.
class GameRun {
 public:
  static constexpr int kStarted = -1;
  GameRun();
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;
  // kStarted, or the exit status of a run that cannot start.
  int Start(Options options);
  // One frame; false once the run is over (the player quit, the frames or seconds ran out).
  bool Step();
  // The exit status.
  int Finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The exit status of a game that found its data folder in use by another game.
inline constexpr int kDataFolderBusy = 3;

// Everything main() does after parsing: returns the process exit status.
int RunGame(Options options);
// main() in a function, for tests: parses args (without the program name), runs, returns status.
int Main(const std::vector<std::string>& args);
bool DisplayAvailable();

}  // namespace km::app
