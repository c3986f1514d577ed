#include <SDL_main.h>  // on a phone SDL's activity starts the game through SDL_main: this renames main

#include <string>
#include <vector>

#include "app/Runner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return km::app::Main(args);
}
