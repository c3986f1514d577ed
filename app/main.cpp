#include <SDL_main.h>  // on a phone SDL's activity starts the game through SDL_main: this renames main

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <string>
#include <vector>

#include "app/Runner.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Large buffers (pictures being painted, sounds being made, loading scratch) come from and go
  // back to the system at once. Left to itself the allocator raises this limit after the first
  // large free, and later large buffers then stay in the heap for good, counted in the peak.
  mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  return km::app::Main(args);
}
