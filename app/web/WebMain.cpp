// The browser build's entry. The page (app/web/page/) has mounted the stored data at /kotamoto
// from the page's store before it calls main; main starts the run and returns, and the page's
// animation frames run the frame loop, one step each, so the page never waits on the game.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/Runner.h"
#include "platform/core/Paths.h"

namespace {

km::app::GameRun& Run() {
  static km::app::GameRun run;
  return run;
}

void Frame() {
  if (Run().Step()) return;
  emscripten_cancel_main_loop();
  int status = Run().Finish();
  km::Paths::DataWritten();
  EM_ASM({ if (Module.kmOver) Module.kmOver($0); }, status);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  km::app::ParseResult parsed = km::app::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "kotamoto: %s\n", parsed.error.c_str());
    return 2;
  }
  km::app::Options options = parsed.options;
  if (options.dataDir.empty()) options.dataDir = "/kotamoto";
  km::Paths::SetAssetDir("/assets");
  if (int status = Run().Start(options); status != km::app::GameRun::kStarted) return status;
  emscripten_set_main_loop(Frame, 0, false);
  return 0;
}
