#pragma once
// One run of the game: set-up, the frame loop over a host, the report.
#include <string>
#include <vector>

#include "app/Options.h"

namespace km::app {

// The exit status of a game that found its data folder in use by another game.
inline constexpr int kDataFolderBusy = 3;

// Everything main() does after parsing: returns the process exit status.
int RunGame(Options options);
// main() in a function, for tests: parses args (without the program name), runs, returns status.
int Main(const std::vector<std::string>& args);
bool DisplayAvailable();

}  // namespace km::app
